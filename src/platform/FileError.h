#pragma once

#include <stdexcept>
#include <string>
#include <utility>

// Cause codes of a failed file operation, as the program reports them (the
// numbers are the ones the log's "Exception: %d" has always shown).
enum FileErrorCause : int {
    kFileCauseNone = 0,
    kFileCauseGeneric = 1,
    kFileCauseFileNotFound = 2,
    kFileCauseBadPath = 3,
    kFileCauseTooManyOpenFiles = 4,
    kFileCauseAccessDenied = 5,
    kFileCauseInvalidFile = 6,
    kFileCauseHardIo = 10,
    kFileCauseSharingViolation = 11,
    kFileCauseLockViolation = 12,
    kFileCauseDiskFull = 13,
};

// The error a file operation raises: its text names the file and the
// system's reason; the cause code and the system error number travel with it.
class CFileError : public std::runtime_error {
public:
    CFileError(int cause, int osError, const std::string& text)
        : std::runtime_error(text), m_cause(cause), m_osError(osError)
    {
    }
    // One of the FileErrorCause codes.
    int GetCause() const noexcept { return m_cause; }
    // The system's error number (errno), 0 when the failure has none.
    int GetOsError() const noexcept { return m_osError; }

private:
    int m_cause;
    int m_osError;
};

// A failed file operation as a value: its cause code and the system's error
// number (0 when it has none).
struct FileFailure {
    int cause = kFileCauseGeneric;
    int osError = 0;
};

// What opening a file sink (a log, a capture, a CSV recording) gave: success,
// or the text to show and the failure it was made from.
struct SinkOpenResult {
    bool opened = false;
    std::string errorText;
    FileFailure failure;
    explicit operator bool() const { return opened; }
    static SinkOpenResult Opened() { return SinkOpenResult{true, {}, {}}; }
    static SinkOpenResult Failed(std::string text, const FileFailure& failure)
    {
        return SinkOpenResult{false, std::move(text), failure};
    }
};

// Maps a system error number (errno) of an open or write onto a cause code:
// missing directory or bad name -> bad path; no permission or read-only file
// system -> access denied; descriptor limits -> too many open files; no room
// or quota -> disk full; a directory or a non-file -> invalid file;
// EIO -> hard input/output error; a held lock -> sharing violation; no lock
// resources -> lock violation; anything else -> generic.
int FileCauseFromErrno(int osError) noexcept;

// The system's words for an error number ("No space left on device").
std::string SystemErrorText(int osError);
