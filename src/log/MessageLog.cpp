#include "log/MessageLog.h"

#include <optional>

#include "log/Timestamp.h"
#include "platform/ConsoleOutput.h"
#include "platform/ExclusiveFile.h"
#include "text/Format.h"
#include "text/TextTrim.h"

namespace {

constexpr const char kEntryEnd[] = "\r\n\r\n";
constexpr std::size_t kEntryEndLength = sizeof kEntryEnd - 1;

} // namespace

CMessageLog::CMessageLog(const IClock& clock) : m_clock(clock) {}

CMessageLog::~CMessageLog() = default;

bool CMessageLog::StartLogging(const std::string& fileName)
{
    std::string name = TrimWhiteSpace(fileName);
    m_errorText.clear();
    m_openFailure.reset();
    if (name.empty()) {
        m_errorText = "StartLogging Error: FileName is an empty string.";
        return false;
    }

    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file) {
        m_errorText = "A log file is already opened to write.";
        return false;
    }
    try {
        m_file = std::make_unique<CExclusiveFile>(name);
    } catch (const CFileError& error) {
        m_openFailure = FileFailure{error.GetCause(), error.GetOsError()};
        m_errorText = FormatText("Failed creating or opening the %s, Exception: %d\r\n", name.c_str(),
                                 error.GetCause());
        return false;
    }
    m_logging = true;
    return true;
}

void CMessageLog::StopLogging()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_file.reset();
    m_logging = false;
}

bool CMessageLog::IsLogging()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_logging;
}

void CMessageLog::SetConsoleEcho(bool on)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_consoleEcho = on;
}

void CMessageLog::LogMessage(const std::string& text, bool timestamp)
{
    if (!timestamp) {
        LogEntry(text);
        return;
    }
    LogEntry(StampText(m_clock, text));
}

void CMessageLog::LogEntry(std::string_view text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_file && !m_consoleEcho) return;
    // The entry and its end go out in one system write.
    m_entry.clear();
    AppendEntry(m_entry, text);
    WriteEntries(m_entry);
}

void CMessageLog::AppendEntry(std::string& batch, std::string_view text)
{
    batch.reserve(batch.size() + text.size() + kEntryEndLength);
    batch.append(text.data(), text.size());
    batch.append(kEntryEnd, kEntryEndLength);
}

void CMessageLog::LogEntries(std::string_view entries)
{
    if (entries.empty()) return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_file && !m_consoleEcho) return;
    WriteEntries(entries);
}

void CMessageLog::WriteEntries(std::string_view entries)
{
    // Whole entries are the log file's records: what cannot be written whole
    // is cut off again and the file closes (CRecordFile).
    std::optional<CFileError> failed;
    if (m_file && !m_file->WriteRecord(entries)) {
        const FileFailure failure = m_file->GetFailure().value_or(FileFailure{});
        failed.emplace(failure.cause, failure.osError,
                       "cannot write to " + m_file->GetPath() + ": " + SystemErrorText(failure.osError));
        m_file.reset();
        m_logging = false;
    }
    if (m_consoleEcho) WriteConsoleText(entries);
    if (failed) throw *failed;
}

std::string CMessageLog::GetErrorText() const
{
    return m_errorText;
}

std::optional<FileFailure> CMessageLog::GetOpenFailure() const
{
    return m_openFailure;
}
