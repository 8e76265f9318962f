#include "gateway/SimReplySchedule.h"

#include <utility>

bool SimReplySchedule::Add(int64_t dueMs, const IpEndpoint& to, std::vector<uint8_t> reply)
{
    if (m_entries.size() >= m_limit) return false;
    m_entries.push(Held{Entry{dueMs, to, std::move(reply)}, m_nextOrder++});
    return true;
}

std::optional<int64_t> SimReplySchedule::NextDueMs() const
{
    if (m_entries.empty()) return std::nullopt;
    return m_entries.top().entry.dueMs;
}

std::vector<SimReplySchedule::Entry> SimReplySchedule::TakeDue(int64_t nowMs)
{
    std::vector<Entry> due;
    while (!m_entries.empty() && m_entries.top().entry.dueMs <= nowMs) {
        // top() is const: the entry is copied out before it is popped.
        due.push_back(m_entries.top().entry);
        m_entries.pop();
    }
    return due;
}
