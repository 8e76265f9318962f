#pragma once

// A whole console run of the program (CClientApp) against the simulator of
// DialogFixture, on its fixed clock, in a folder of its own: for the tests
// of what a run writes (its recordings, its inventory).
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ClientApp.h"
#include "app/DialogFixture.h"
#include "support/CapturedStdout.h"

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

class ConsoleAppFixture : public DialogFixture {
protected:
    // The folder of the test's files (removed at the end).
    void StartFolder() { folder = TempPath("").parent_path(); }
    void TearDown() override
    {
        DialogFixture::TearDown();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    std::string WriteRequestFile(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        const std::filesystem::path path = folder / "requests.txt";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // A whole console run with these arguments; the end of input is its
    // final key. Gives the exit status and leaves the output in output.
    int RunConsole(std::vector<std::string> arguments)
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[1]);
        const int status = RunConsoleWithKeys(std::move(arguments), ends[0]);
        ::close(ends[0]);
        return status;
    }

    // The same run with its keys read from keys (the reading end of a pipe
    // the test writes to; the caller closes it).
    int RunConsoleWithKeys(std::vector<std::string> arguments, int keys)
    {
        arguments.insert(arguments.begin(), "udptalvane");
        CapturedStdout captured(folder / "stdout.txt");
        CapturedStdout capturedErrors(folder / "stderr.txt", STDERR_FILENO);
        ClientAppOptions options;
        options.keyDescriptor = keys;
        options.dialog.client.sendTimeoutMs = 300;
        options.dialog.client.receiveTimeoutMs = receiveTimeoutMs;
        options.dialog.clock = &clock;
        CClientApp app(std::move(options));
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        app.InitInstance(static_cast<int>(arguments.size()), argv.data());
        const int status = app.ExitInstance();
        output = captured.Take();
        errors = capturedErrors.Take();
        return status;
    }

    std::filesystem::path folder;
    // The client's receive time-out in RunConsole.
    uint32_t receiveTimeoutMs = 300;
    std::string output;
    std::string errors; // standard error
};
