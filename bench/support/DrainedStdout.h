#pragma once

#include <unistd.h>

#include <cstdio>
#include <thread>

// Standard output turned into a pipe that a thread reads and throws away,
// for as long as the object lives (as a terminal or a script takes the
// console echo, without its cost).
class DrainedStdout {
public:
    DrainedStdout()
    {
        int ends[2];
        if (pipe(ends) != 0) return;
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        close(ends[1]);
        m_readEnd = ends[0];
        m_reader = std::thread([this] {
            char chunk[65536];
            while (read(m_readEnd, chunk, sizeof chunk) > 0) {
            }
        });
    }
    ~DrainedStdout()
    {
        if (m_saved < 0) return;
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO); // the last write end closes: the reader ends
        close(m_saved);
        m_reader.join();
        close(m_readEnd);
    }
    DrainedStdout(const DrainedStdout&) = delete;
    DrainedStdout& operator=(const DrainedStdout&) = delete;

private:
    int m_saved = -1;
    int m_readEnd = -1;
    std::thread m_reader;
};
