#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/FileError.h"

class CExclusiveFile;

// The program's log: every entry is appended to the log file (while one is
// open) and printed to the console (while the echo is on), each entry followed
// by CR LF CR LF. One lock guards all of it, so entries of concurrent writers
// never interleave and file and console get them in the same order.
class CMessageLog {
public:
    // No file, not logging, no echo, empty error text; entries written with
    // their timestamp flag are stamped by the clock (not owned: it must
    // outlive the log).
    explicit CMessageLog(const IClock& clock = SystemClock());
    // Closes the file if one is open.
    virtual ~CMessageLog();
    CMessageLog(const CMessageLog&) = delete;
    CMessageLog& operator=(const CMessageLog&) = delete;

    // Opens the (trimmed) file name for appending, exclusively. Returns false
    // and leaves the reason for GetErrorText when the name is blank, a file is
    // already open (which stays untouched) or the file cannot be opened.
    bool StartLogging(const std::string& fileName);
    // Closes the file if one is open; not logging afterwards. Never fails.
    void StopLogging();
    // Whether a log file is open.
    bool IsLogging();
    // Switches the console echo of every entry.
    void SetConsoleEcho(bool on);
    // Writes one entry (the text, stamped when timestamp is set) to the file
    // and the console. When the file write fails, what it wrote of the entry
    // is cut off the file again (the file ends with its last whole entry, and
    // never loses what it held when it was opened), the file is closed (not
    // logging afterwards), the entry is still echoed, and then a CFileError
    // is raised whose text says "cannot write to <file>: <system's reason>".
    void LogMessage(const std::string& text, bool timestamp);
    // LogMessage of an unstamped text.
    void LogEntry(std::string_view text);
    // Appends one entry as the log writes it (the text, then its end) to a
    // batch of entries that LogEntries writes later.
    static void AppendEntry(std::string& batch, std::string_view text);
    // Writes a batch of whole entries (AppendEntry) as LogMessage writes one:
    // in one write to the file and one to the console, under one lock. A
    // failed file write cuts the batch off again and raises as LogMessage does.
    void LogEntries(std::string_view entries);
    // The text the last StartLogging left (empty after a success).
    std::string GetErrorText() const;
    // The failure of the file behind that text, when the file could not be
    // created or opened (none after a success or a refusal of the name).
    std::optional<FileFailure> GetOpenFailure() const;

private:
    // Writes whole entries to the file and the console (under the lock).
    void WriteEntries(std::string_view entries);

    const IClock& m_clock;
    std::unique_ptr<CExclusiveFile> m_file;
    std::mutex m_lock;
    std::string m_errorText;
    std::optional<FileFailure> m_openFailure;
    bool m_logging = false;
    bool m_consoleEcho = false;
    std::string m_entry; // the entry being written, kept for its room
};
