#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/RedirectedStdout.h"

// Sends standard output (or standard error) into a file while it lives, so the console echo and
// the prompts can be read back; Take() restores it and gives what was written.
class CapturedStdout {
public:
    explicit CapturedStdout(std::filesystem::path path, int stream = STDOUT_FILENO)
        : m_path(std::move(path)), m_stdout(stream)
    {
        m_stdout.PointAt(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    }

    std::string Take()
    {
        m_stdout.Restore();
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_path; // before m_stdout: the file is opened once standard output is saved
    RedirectedStdout m_stdout;
};
