#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// How long one slice of a wait for input lasts; the wait's check is asked
// before each slice.
constexpr uint32_t kInputStreamWaitSliceMs = 20;

// A file read once, from its start to its end, as a stream of bytes: a
// regular file, a device, a pipe or a FIFO. Opening never blocks (a FIFO
// without a writer opens at once), and every wait for input (a FIFO's first
// writer, a pipe's next bytes) is cut into slices, with the caller asked
// before each one whether to go on waiting.
class CInputStream {
public:
    // Asked when a wait starts and before each of its slices; false ends
    // the wait as cancelled.
    using KeepWaiting = std::function<bool()>;

    CInputStream() = default;
    // Closes the file.
    ~CInputStream();
    CInputStream(const CInputStream&) = delete;
    CInputStream& operator=(const CInputStream&) = delete;

    // Opens path for reading. Gives 0, or the error number: the system's for
    // a file that cannot be opened, EISDIR for a directory.
    [[nodiscard]] int Open(const std::string& path);
    // Reads up to size bytes into buffer: got is 0 at the end of the stream
    // (for a FIFO: once the writers it waited for have all gone). Waits for
    // input as long as keepWaiting allows. Gives 0, ECANCELED when
    // keepWaiting ended the wait, or the system's error number.
    [[nodiscard]] int Read(char* buffer, std::size_t size, std::size_t& got, const KeepWaiting& keepWaiting);
    // Whether the file opened is a regular file (its end is known: it never
    // waits and never goes on for ever).
    bool IsRegularFile() const { return m_bRegular; }
    // Whether the last Read waited for input (a FIFO or a pipe between writes).
    bool LastReadWaited() const { return m_bWaited; }

private:
    // Waits until input (or the end) can be read; 0, ECANCELED or the error.
    int WaitForInput(const KeepWaiting& keepWaiting);

    int m_fd = -1;
    // A FIFO that has not yet had a writer: reading it now would give its
    // end at once, so its first read waits for a writer first.
    bool m_bAwaitingWriter = false;
    bool m_bWaited = false;
    bool m_bRegular = false;
};
