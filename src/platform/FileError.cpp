#include "platform/FileError.h"

#include <cerrno>
#include <system_error>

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

std::string SystemErrorText(int osError)
{
    return std::error_code(osError, std::generic_category()).message();
}
