#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <thread>

// Makes a FIFO at path; false when it cannot.
inline bool MakeFifo(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

// A writer of a FIFO on a thread of its own: once a reader has opened the
// FIFO, it writes the text again and again until budget bytes are written,
// the reader goes, 20 s have passed, or the object goes. Writing to a reader
// that went does not end the process (SIGPIPE is ignored from then on).
class FifoFeeder {
public:
    FifoFeeder(std::string path, std::string text, std::size_t budget)
        : m_path(std::move(path)), m_text(std::move(text)), m_budget(budget)
    {
        std::signal(SIGPIPE, SIG_IGN);
        m_thread = std::thread([this] { Feed(); });
    }
    ~FifoFeeder()
    {
        m_stop = true;
        m_thread.join();
    }
    FifoFeeder(const FifoFeeder&) = delete;
    FifoFeeder& operator=(const FifoFeeder&) = delete;

    std::size_t Written() const { return m_written.load(); }

private:
    void Feed()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto going = [&] { return !m_stop && std::chrono::steady_clock::now() < end; };
        // Without a reader a non-blocking open fails with ENXIO: try again.
        int fd = -1;
        while (going() && fd < 0) {
            fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno != ENXIO) return;
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (fd < 0) return;
        std::size_t at = 0;
        while (going() && m_written < m_budget) {
            const std::size_t size = std::min(m_text.size() - at, m_budget - m_written);
            ssize_t count = ::write(fd, m_text.data() + at, size);
            if (count < 0 && errno == EAGAIN) {
                pollfd watched{fd, POLLOUT, 0};
                ::poll(&watched, 1, 10);
                continue;
            }
            if (count <= 0) break;
            m_written += static_cast<std::size_t>(count);
            at = (at + static_cast<std::size_t>(count)) % m_text.size();
        }
        ::close(fd);
    }

    std::string m_path;
    std::string m_text;
    std::size_t m_budget;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_written{0};
    std::thread m_thread;
};
