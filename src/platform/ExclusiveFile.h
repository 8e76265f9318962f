#pragma once

#include <string>

#include "platform/FileError.h"
#include "platform/RecordFile.h"

// A file opened for appending and held exclusively while it is open. It is
// created when missing and never truncated by opening; every write goes to
// its end straight through to the system (no buffer of our own that a kill
// could lose), one whole record at a time as CRecordFile writes them. While
// it is open, every other opener is refused, in this process or another,
// through any path to the same file; a failed write closes it, and the
// lock goes with it.
class CExclusiveFile : public CRecordFile {
public:
    // Opens (or creates) the file at path. Throws CFileError when it cannot:
    // cause 3 for a missing directory, 5 for no permission, 6 for a directory
    // or anything that is not a regular file, 11 when another opener holds it,
    // and the other causes of FileCauseFromErrno.
    explicit CExclusiveFile(const std::string& path);
};
