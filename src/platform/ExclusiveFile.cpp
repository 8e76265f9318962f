#include "platform/ExclusiveFile.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ReasonText(int osError)
{
    return std::error_code(osError, std::generic_category()).message();
}

[[noreturn]] void ThrowOpenError(const std::string& path, int osError)
{
    throw CFileError(FileCauseFromErrno(osError), osError,
                     "Failed opening the file " + path + ": " + ReasonText(osError));
}

} // namespace

int FileCauseFromErrno(int osError) noexcept
{
    switch (osError) {
    case 0:
        return kFileCauseNone;
    // With O_CREAT a missing name is created, so ENOENT means a directory of
    // the path is missing.
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kFileCauseBadPath;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return kFileCauseAccessDenied;
    case EMFILE:
    case ENFILE:
        return kFileCauseTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kFileCauseDiskFull;
    case EISDIR:
    case ENXIO:
    case ENODEV:
        return kFileCauseInvalidFile;
    case EIO:
        return kFileCauseHardIo;
    case EWOULDBLOCK:
        return kFileCauseSharingViolation;
    case ENOLCK:
        return kFileCauseLockViolation;
    default:
        return kFileCauseGeneric;
    }
}

CExclusiveFile::CExclusiveFile(const std::string& path) : m_path(path)
{
    // O_NONBLOCK keeps the open of a FIFO without a reader from hanging; such
    // a name is refused below anyway.
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowOpenError(path, errno);

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        ThrowOpenError(path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw CFileError(kFileCauseInvalidFile, 0,
                         "Failed opening the file " + path + ": not a regular file");
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    // flock belongs to this open file description, not to the process: a
    // second open in this very process is refused too, and closing some other
    // descriptor of the same file keeps the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        ThrowOpenError(path, error);
    }
    m_fd = fd;
}

CExclusiveFile::~CExclusiveFile()
{
    if (m_fd >= 0) ::close(m_fd);
}

void CExclusiveFile::Write(std::string_view bytes)
{
    Write(bytes.data(), bytes.size());
}

void CExclusiveFile::Write(const void* data, std::size_t size)
{
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(m_fd, next, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            throw CFileError(FileCauseFromErrno(error), error,
                             "Failed writing the file " + m_path + ": " + ReasonText(error));
        }
        if (written == 0) {
            throw CFileError(kFileCauseDiskFull, ENOSPC,
                             "Failed writing the file " + m_path + ": " + ReasonText(ENOSPC));
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
}
