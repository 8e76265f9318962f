#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <queue>
#include <vector>

#include "platform/IpEndpoint.h"

// The replies a simulated gateway has made but not sent yet, each with the
// time it is due (milliseconds of the simulator's clock), so the serving loop
// never waits inside one: it sends what is due and waits for the next
// datagram or the next due time, whichever comes first. Bounded: a schedule
// that holds its limit takes no more.
class SimReplySchedule {
public:
    struct Entry {
        int64_t dueMs = 0;
        IpEndpoint to;
        std::vector<uint8_t> reply;
    };

    explicit SimReplySchedule(std::size_t limit) : m_limit(limit) {}

    // Schedules the reply; false (and nothing kept) when the schedule is full.
    bool Add(int64_t dueMs, const IpEndpoint& to, std::vector<uint8_t> reply);
    // The earliest due time; none when nothing waits.
    std::optional<int64_t> NextDueMs() const;
    // Takes the replies due at nowMs: by due time, and those due at the same
    // time in the order they were added.
    std::vector<Entry> TakeDue(int64_t nowMs);
    std::size_t Size() const { return m_entries.size(); }

private:
    struct Held {
        Entry entry;
        uint64_t order;
    };
    struct Later {
        bool operator()(const Held& a, const Held& b) const
        {
            return a.entry.dueMs != b.entry.dueMs ? a.entry.dueMs > b.entry.dueMs : a.order > b.order;
        }
    };

    std::size_t m_limit;
    uint64_t m_nextOrder = 0;
    std::priority_queue<Held, std::vector<Held>, Later> m_entries;
};
