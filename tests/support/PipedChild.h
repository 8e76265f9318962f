#pragma once

// A program run by a test with its standard input and output (standard error
// joined to it) on pipes: the test writes to it, reads what it printed
// until a pattern shows or a deadline passes, and the child is killed when
// the object goes. No shell.
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

class PipedChild {
public:
    explicit PipedChild(std::vector<std::string> arguments)
    {
        std::signal(SIGPIPE, SIG_IGN);
        int input[2] = {-1, -1};
        int output[2] = {-1, -1};
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            ::dup2(output[1], 2);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
    }
    ~PipedChild()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_input >= 0) ::close(m_input);
        if (m_output >= 0) ::close(m_output);
    }
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    bool Write(const std::string& bytes)
    {
        return m_input >= 0 && ::write(m_input, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Collects output until done(output) holds; false when the time passed
    // first or the child closed its output.
    bool ReadUntil(const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done(m_collected)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || m_output < 0) return false;
            pollfd entry{m_output, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left)) <= 0) continue;
            char buffer[4096];
            const ssize_t count = ::read(m_output, buffer, sizeof buffer);
            if (count <= 0) return done(m_collected);
            m_collected.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }
    bool ReadUntilContains(const std::string& part, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return ReadUntil([&](const std::string& text) { return text.find(part) != std::string::npos; }, limit);
    }
    const std::string& Output() const { return m_collected; }

    void Signal(int signalNumber)
    {
        if (m_pid > 0) ::kill(m_pid, signalNumber);
    }
    // Reads until the child ends, then reaps it: its exit status, 128 plus
    // the signal that ended it, or -1 when it outlived the limit (it is
    // killed when the object goes).
    int WaitForExit(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        if (m_pid <= 0) return -1;
        const auto end = std::chrono::steady_clock::now() + limit;
        ReadUntil([](const std::string&) { return false; }, limit);
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_collected;
};
