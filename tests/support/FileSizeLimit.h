#pragma once

#include <sys/resource.h>

#include <csignal>

// Caps the size of every file this process writes, for as long as the object
// lives: a write past the cap fails with EFBIG (the signal it would raise is
// ignored meanwhile). Tests use it to make a file write fail on demand.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_active = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        if (m_active) {
            rlimit capped = m_previous;
            capped.rlim_cur = bytes;
            m_active = setrlimit(RLIMIT_FSIZE, &capped) == 0;
        }
    }
    ~FileSizeLimit()
    {
        if (m_active) setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the cap is in force.
    bool Active() const { return m_active; }

private:
    rlimit m_previous{};
    bool m_active = false;
    void (*m_previousHandler)(int) = SIG_DFL;
};
