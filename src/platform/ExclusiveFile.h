#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/FileError.h"

// A file opened for appending and held exclusively while this object lives.
// It is created when missing and never truncated; every write goes to its end
// straight through to the system (no buffer of our own that a kill could
// lose). While it is open, every other opener is refused, in this process or
// another, through any path to the same file.
class CExclusiveFile {
public:
    // Opens (or creates) the file at path. Throws CFileError when it cannot:
    // cause 3 for a missing directory, 5 for no permission, 6 for a directory
    // or anything that is not a regular file, 11 when another opener holds it,
    // and the other causes of FileCauseFromErrno.
    explicit CExclusiveFile(const std::string& path);
    // Closes the file; the lock goes with it.
    virtual ~CExclusiveFile();
    CExclusiveFile(const CExclusiveFile&) = delete;
    CExclusiveFile& operator=(const CExclusiveFile&) = delete;

    // Appends all bytes in one system write (repeated only for a short write
    // or an interrupt). Throws CFileError naming the file and the system's
    // reason when the bytes cannot all be written; the file stays open.
    void Write(std::string_view bytes);
    void Write(const void* data, std::size_t size);

    // The path the file was opened with.
    const std::string& GetPath() const noexcept { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};
