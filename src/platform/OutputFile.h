#pragma once

#include <string>
#include <string_view>

#include "platform/FileError.h"

// A file written from its start: created when missing, an existing one
// replaced (emptied) when opened. Every write goes straight through to the
// system (no buffer of our own that a kill could lose).
class COutputFile {
public:
    // Creates or empties the file at path. Throws CFileError "Failed opening
    // the file <path>: <reason>" when it cannot (causes as FileCauseFromErrno
    // gives them; a directory or anything not a regular file: cause 6).
    explicit COutputFile(const std::string& path);
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Writes all bytes after what was written before. Throws CFileError
    // "Failed writing the file <path>: <reason>" when they cannot all be
    // written; the file stays open.
    void Write(std::string_view bytes);

    const std::string& GetPath() const noexcept { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};
