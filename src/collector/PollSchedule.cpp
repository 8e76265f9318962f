#include "collector/PollSchedule.h"

#include <algorithm>
#include <limits>

CPollSchedule::CPollSchedule(std::vector<uint32_t> periodsMs, int64_t startMs)
{
    m_classes.reserve(periodsMs.size());
    for (const uint32_t period : periodsMs) {
        m_classes.push_back(ScanState{std::max<int64_t>(period, 1), startMs});
    }
}

std::optional<std::size_t> CPollSchedule::Due(int64_t nowMs) const
{
    std::optional<std::size_t> due;
    for (std::size_t i = 0; i < m_classes.size(); ++i) {
        if (m_classes[i].dueMs <= nowMs && (!due || m_classes[i].dueMs < m_classes[*due].dueMs)) {
            due = i;
        }
    }
    return due;
}

int64_t CPollSchedule::MsUntilNext(int64_t nowMs) const
{
    int64_t next = std::numeric_limits<int64_t>::max();
    for (const ScanState& scan : m_classes) {
        next = std::min(next, scan.dueMs);
    }
    return next == std::numeric_limits<int64_t>::max() ? next : std::max<int64_t>(0, next - nowMs);
}

void CPollSchedule::Begin(std::size_t index, int64_t nowMs)
{
    ScanState& scan = m_classes[index];
    ++scan.polls;
    if (nowMs >= scan.dueMs + scan.periodMs) {
        const int64_t passed = (nowMs - scan.dueMs) / scan.periodMs;
        scan.skipped += static_cast<uint64_t>(passed);
        scan.dueMs += passed * scan.periodMs;
    }
}

void CPollSchedule::End(std::size_t index, int64_t nowMs)
{
    ScanState& scan = m_classes[index];
    // The slot this poll took is done; the next is the first at or after now.
    int64_t next = scan.dueMs + scan.periodMs;
    if (next < nowMs) {
        const int64_t passed = (nowMs - next + scan.periodMs - 1) / scan.periodMs;
        scan.skipped += static_cast<uint64_t>(passed);
        next += passed * scan.periodMs;
    }
    scan.dueMs = next;
}
