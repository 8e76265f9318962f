#pragma once

#include <unistd.h>

#include <cstdio>

#include "DrainedPipe.h"

// Standard output turned into a pipe that a thread reads and throws away,
// for as long as the object lives (as a terminal or a script takes the
// console echo, without its cost).
class DrainedStdout {
public:
    DrainedStdout()
    {
        if (!m_pipe.IsOpen()) return;
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        dup2(m_pipe.WriteEnd(), STDOUT_FILENO);
        m_pipe.CloseWriteEnd();
    }
    ~DrainedStdout()
    {
        if (m_saved < 0) return;
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO); // the last write end closes: the reader ends
        close(m_saved);
        m_pipe.Join();
    }
    DrainedStdout(const DrainedStdout&) = delete;
    DrainedStdout& operator=(const DrainedStdout&) = delete;

private:
    DrainedPipe m_pipe;
    int m_saved = -1;
};
