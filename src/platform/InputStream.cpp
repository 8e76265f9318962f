#include "platform/InputStream.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

CInputStream::~CInputStream()
{
    if (m_fd >= 0) ::close(m_fd);
}

int CInputStream::Open(const std::string& path)
{
    // O_NONBLOCK: a FIFO opens at once even without a writer; its reads then
    // never block either, and each wait is made in slices by WaitForInput.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        return error;
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
    m_bAwaitingWriter = S_ISFIFO(info.st_mode);
    m_bRegular = S_ISREG(info.st_mode);
    return 0;
}

int CInputStream::WaitForInput(const KeepWaiting& keepWaiting)
{
    m_bWaited = true;
    for (;;) {
        if (keepWaiting && !keepWaiting()) return ECANCELED;
        // A FIFO read end without a writer yet reports nothing (no hang-up)
        // until a writer has come: the wait ends with its first bytes, or
        // with the hang-up when it leaves without writing.
        pollfd watched{m_fd, POLLIN, 0};
        int ready = ::poll(&watched, 1, static_cast<int>(kInputStreamWaitSliceMs));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (ready > 0) return 0;
    }
}

int CInputStream::Read(char* buffer, std::size_t size, std::size_t& got, const KeepWaiting& keepWaiting)
{
    got = 0;
    m_bWaited = false;
    if (m_fd < 0) return EBADF;
    if (m_bAwaitingWriter) {
        if (int error = WaitForInput(keepWaiting)) return error;
        m_bAwaitingWriter = false;
    }
    for (;;) {
        ssize_t count = ::read(m_fd, buffer, size);
        if (count >= 0) {
            got = static_cast<std::size_t>(count);
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        if (int error = WaitForInput(keepWaiting)) return error;
    }
}
