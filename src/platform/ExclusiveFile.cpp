#include "platform/ExclusiveFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/FileDescriptor.h"

namespace {

// The descriptor of path, open for appending and locked.
int OpenExclusively(const std::string& path)
{
    const int fd = OpenRegularFileForWriting(path, O_APPEND);

    // flock belongs to this open file description, not to the process: a
    // second open in this very process is refused too, and closing some other
    // descriptor of the same file keeps the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        ThrowFileOpenError(path, error);
    }
    return fd;
}

} // namespace

CExclusiveFile::CExclusiveFile(const std::string& path) : CRecordFile(OpenExclusively(path), path) {}
