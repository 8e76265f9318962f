#include "outputs/HeldRecords.h"

#include "log/Timestamp.h"
#include "platform/RecordFile.h"

std::size_t CHeldRecords::Write() noexcept
{
    if (m_ends.empty()) return 0;
    const std::size_t written = m_file.WriteRecords(m_text, m_ends);
    m_text.clear();
    m_ends.clear();
    return written;
}

const std::string& CHeldRecords::Time(int64_t epochMilliseconds)
{
    if (!m_hasTime || epochMilliseconds != m_timeOf) {
        m_time = FormatIsoTimestamp(m_clock.LocalAt(epochMilliseconds));
        m_timeOf = epochMilliseconds;
        m_hasTime = true;
    }
    return m_time;
}
