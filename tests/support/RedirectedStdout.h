#pragma once

#include <unistd.h>

#include <cstdio>

// Standard output (or standard error, when given its descriptor) saved while
// this lives, so that it can be pointed at a file or a pipe and put back;
// what stdio holds is flushed before each change.
class RedirectedStdout {
public:
    explicit RedirectedStdout(int stream = STDOUT_FILENO) : m_stream(stream)
    {
        std::fflush(nullptr);
        m_saved = ::dup(m_stream);
    }
    ~RedirectedStdout() { Restore(); }
    RedirectedStdout(const RedirectedStdout&) = delete;
    RedirectedStdout& operator=(const RedirectedStdout&) = delete;

    // Standard output goes to descriptor from now on; the descriptor itself is
    // closed. A negative one (a failed open) leaves standard output as it is.
    void PointAt(int descriptor)
    {
        if (descriptor < 0) return;
        ::dup2(descriptor, m_stream);
        ::close(descriptor);
    }

    // Puts the saved standard output back; harmless when done already.
    void Restore()
    {
        if (m_saved < 0) return;
        std::fflush(nullptr);
        ::dup2(m_saved, m_stream);
        ::close(m_saved);
        m_saved = -1;
    }

private:
    int m_stream;
    int m_saved = -1;
};
