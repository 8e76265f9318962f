#include "platform/FileDescriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileError.h"

void ThrowFileOpenError(const std::string& path, int osError)
{
    throw CFileError(FileCauseFromErrno(osError), osError,
                     "Failed opening the file " + path + ": " + SystemErrorText(osError));
}

int OpenRegularFileForWriting(const std::string& path, int extraFlags)
{
    // O_NONBLOCK keeps the open of a FIFO without a reader from hanging; such
    // a name is refused below anyway.
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extraFlags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowFileOpenError(path, errno);

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        ThrowFileOpenError(path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw CFileError(kFileCauseInvalidFile, 0,
                         "Failed opening the file " + path + ": not a regular file");
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int OpenFileOrFifoForWriting(const std::string& path)
{
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || !S_ISFIFO(named.st_mode)) return OpenRegularFileForWriting(path, O_TRUNC);
    // Linux opens a FIFO for reading and writing at once without a reader;
    // holding the read end also keeps a reader that goes from making the
    // next write raise SIGPIPE.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowFileOpenError(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
        // Replaced between the two looks: take it as what it is now.
        ::close(fd);
        return OpenRegularFileForWriting(path, O_TRUNC);
    }
    // A bigger buffer is a reader's head start; without it the default stays.
    static_cast<void>(::fcntl(fd, F_SETPIPE_SZ, 1 << 20));
    return fd;
}

int WriteAllToDescriptor(int fd, const void* data, std::size_t size) noexcept
{
    std::size_t written = 0;
    return WriteAllToDescriptor(fd, data, size, written);
}

int WriteAllToDescriptor(int fd, const void* data, std::size_t size, std::size_t& written) noexcept
{
    const char* next = static_cast<const char*>(data);
    written = 0;
    while (size > 0) {
        const ssize_t count = ::write(fd, next, size);
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (count == 0) return ENOSPC;
        next += count;
        written += static_cast<std::size_t>(count);
        size -= static_cast<std::size_t>(count);
    }
    return 0;
}
