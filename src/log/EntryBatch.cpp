#include "log/EntryBatch.h"

#include "log/MessageLog.h"
#include "platform/FileError.h"

void CEntryBatch::HoldEntry(std::string_view text)
{
    CMessageLog::AppendEntry(m_entries, text);
}

std::string CEntryBatch::WriteEntries(CMessageLog* log) noexcept
{
    if (m_entries.empty()) return std::string();
    std::string failure;
    try {
        if (log) log->LogEntries(m_entries);
    } catch (const CFileError& error) {
        failure = error.what();
    } catch (...) {
    }
    m_entries.clear();
    return failure;
}
