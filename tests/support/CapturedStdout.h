#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Sends standard output into a file while it lives, so the console echo and
// the prompts can be read back; Take() restores it and gives what was written.
class CapturedStdout {
public:
    explicit CapturedStdout(std::filesystem::path path) : m_path(std::move(path))
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        int file = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file >= 0) {
            ::dup2(file, STDOUT_FILENO);
            ::close(file);
        }
    }
    ~CapturedStdout() { Restore(); }
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;

    std::string Take()
    {
        Restore();
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    void Restore()
    {
        if (m_saved < 0) return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    std::filesystem::path m_path;
    int m_saved = -1;
};
