#include "log/MessageLog.h"

#include <system_error>

#include "log/Timestamp.h"
#include "messages/Format.h"
#include "messages/TextTrim.h"
#include "platform/ConsoleOutput.h"
#include "platform/ExclusiveFile.h"

namespace {

constexpr const char* kEntryEnd = "\r\n\r\n";

// The system's words for an error number ("No space left on device").
std::string ReasonText(int osError)
{
    return std::error_code(osError, std::generic_category()).message();
}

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
    std::string& entry = m_entry;
    entry.assign(text.data(), text.size());
    entry += kEntryEnd;
    std::string failure;
    int cause = kFileCauseNone;
    int osError = 0;
    if (m_file) {
        try {
            m_file->Write(entry);
        } catch (const CFileError& error) {
            // Closed first: nothing more goes to a file that failed.
            cause = error.GetCause();
            osError = error.GetOsError();
            failure = "cannot write to " + m_file->GetPath() + ": " + ReasonText(osError);
            m_file.reset();
            m_logging = false;
        }
    }
    if (m_consoleEcho) {
        if (m_echoHeld)
            m_heldEcho += entry;
        else
            WriteConsoleText(entry);
    }
    if (!failure.empty()) throw CFileError(cause, osError, failure);
}

void CMessageLog::HoldConsoleEcho()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_echoHeld = true;
}

void CMessageLog::ReleaseConsoleEcho() noexcept
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_echoHeld = false;
    if (m_heldEcho.empty()) return;
    WriteConsoleText(m_heldEcho);
    m_heldEcho.clear();
}

void CMessageLog::WriteHeldEcho() noexcept
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_heldEcho.empty()) return;
    WriteConsoleText(m_heldEcho);
    m_heldEcho.clear();
}

std::string CMessageLog::GetErrorText() const
{
    return m_errorText;
}

std::optional<FileFailure> CMessageLog::GetOpenFailure() const
{
    return m_openFailure;
}
