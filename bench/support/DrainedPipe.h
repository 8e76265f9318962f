#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <thread>

// A pipe whose read end a thread reads into a buffer until every write end
// is closed, as a terminal or a script takes a program's output: it counts
// the bytes that came and keeps the first keepLimit of them as text. The
// descriptors are closed on exec, so a child gets the write end only where
// it is handed to it (as its output).
class DrainedPipe {
public:
    explicit DrainedPipe(std::size_t keepLimit = 0) : m_keepLimit(keepLimit)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        m_readEnd = ends[0];
        m_writeEnd = ends[1];
        m_reader = std::thread([this] {
            ssize_t got = 0;
            while ((got = read(m_readEnd, m_chunk.data(), m_chunk.size())) > 0) {
                const std::size_t count = static_cast<std::size_t>(got);
                if (m_text.size() < m_keepLimit) {
                    m_text.append(m_chunk.data(), std::min(count, m_keepLimit - m_text.size()));
                }
                m_byteCount += count;
            }
        });
    }
    ~DrainedPipe()
    {
        CloseWriteEnd();
        Join();
        if (m_readEnd >= 0) close(m_readEnd);
    }
    DrainedPipe(const DrainedPipe&) = delete;
    DrainedPipe& operator=(const DrainedPipe&) = delete;

    // False when the pipe could not be made.
    bool IsOpen() const { return m_readEnd >= 0; }
    // This process's write end; -1 once closed.
    int WriteEnd() const { return m_writeEnd; }
    // Closes this process's write end: the reader ends once every other one
    // (a child's, a dup) is closed too.
    void CloseWriteEnd()
    {
        if (m_writeEnd >= 0) close(m_writeEnd);
        m_writeEnd = -1;
    }
    // Waits for the reader to reach the end of the pipe (every write end
    // closed); the count and the text are whole from then on.
    void Join()
    {
        if (m_reader.joinable()) m_reader.join();
    }
    std::size_t ByteCount() const { return m_byteCount; }
    const std::string& Text() const { return m_text; }

private:
    std::size_t m_keepLimit = 0;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::array<char, 65536> m_chunk{};
    std::size_t m_byteCount = 0;
    std::string m_text;
    std::thread m_reader;
};
