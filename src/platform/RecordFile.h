#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/FileError.h"

// A file written one whole record at a time, that stops at its first failed
// write and leaves itself whole. A record goes to the system in one call
// (repeated only for a short or interrupted write). When it cannot all be
// written, the file stops, once: a regular file is cut back to the end of
// the last whole record (never below the size it had when it was opened, so
// what earlier runs appended stays), the descriptor is closed (a lock held
// on it goes with it), the failure is kept, and the failure handler is
// called once; an exception the handler raises goes no further. Every write
// after that does nothing. A FIFO or a device is never cut.
//
// The log, the capture and the CSV recording are such files; each of them
// says only what its record is and how its stop is worded.
class CRecordFile {
public:
    // Called once, with the failure, when the file stops. It must not
    // destroy the file.
    using FailureHandler = std::function<void(const FileFailure& failure)>;

    // Takes over fd, open for writing; the records follow what the file
    // holds (an O_APPEND or emptied file). The path names it in texts.
    CRecordFile(int fd, std::string path) noexcept;
    // Closes the file if it is still open.
    virtual ~CRecordFile();
    CRecordFile(const CRecordFile&) = delete;
    CRecordFile& operator=(const CRecordFile&) = delete;

    // The handler for the stop (none: the failure is only kept).
    void SetFailureHandler(FailureHandler onFailure);

    // Writes one record whole. True when all of it reached the file; false
    // when the file stops on this write (as above) or had stopped before.
    bool WriteRecord(const void* data, std::size_t size) noexcept;
    bool WriteRecord(std::string_view record) noexcept;

    // Writes records that follow one another in text, each ending at one of
    // ends (ascending, the last text's size): to a regular file in one write,
    // a failed or short one cut back to the end of the last record it wrote
    // whole; to a FIFO or a device in runs of whole records of at most
    // PIPE_BUF bytes (one record longer than that alone), each run written
    // as one record, so a pipe's reader never sees a record torn by a write
    // that found no room. Gives how many of the records reached the file
    // whole; fewer than all when the file stopped on it.
    std::size_t WriteRecords(std::string_view text, std::span<const std::size_t> ends) noexcept;

    // Writes the bytes as one record, for a caller that reports the failure
    // itself. Throws CFileError (the failure's cause and error number) with
    // GetFailureText() when the file stops on it or had stopped before.
    void Write(std::string_view bytes);
    void Write(const void* data, std::size_t size);

    // True until the file stopped (may be asked from any thread).
    bool IsOpen() const noexcept { return m_open.load(); }
    // Why the file stopped (none while it is open).
    const std::optional<FileFailure>& GetFailure() const noexcept { return m_failure; }
    // "Failed writing the file <path>: <system's reason>" once stopped;
    // empty while open.
    std::string GetFailureText() const;
    // The path the file was opened with.
    const std::string& GetPath() const noexcept { return m_path; }

private:
    void Stop(const FileFailure& failure) noexcept;

    std::string m_path;
    int m_fd = -1;
    std::atomic<bool> m_open{false};
    bool m_regular = false;       // only a regular file is cut back
    long long m_openedSize = 0;   // what the file held when it was opened
    long long m_wholeEnd = 0;     // the end of the last whole record
    FailureHandler m_onFailure;
    std::optional<FileFailure> m_failure;
};
