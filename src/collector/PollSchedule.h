#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// When each scan class of one gateway is due. Every class has slots at its
// start plus whole periods; a poll takes one slot. Polls of a gateway run one
// after another, so a slot that passes while a poll of its class runs, or
// while it waits behind another class, is skipped and counted, never queued:
// a slow gateway is polled as often as it can be, and the count says how
// much was lost. A pure object: the caller gives every instant (ms of a
// monotonic clock).
class CPollSchedule {
public:
    // The classes' periods (each above 0), all first due at startMs.
    CPollSchedule(std::vector<uint32_t> periodsMs, int64_t startMs);

    // The class to poll at nowMs: of those due, the one whose slot came
    // first (the lower index on a tie); none when none is due.
    std::optional<std::size_t> Due(int64_t nowMs) const;
    // How long until a class is due (0: one is due now).
    int64_t MsUntilNext(int64_t nowMs) const;

    // A poll of class index starts at nowMs: it takes the latest slot that
    // has come, and the earlier slots not taken are skipped.
    void Begin(std::size_t index, int64_t nowMs);
    // The poll of class index that began ends at nowMs: its next slot is the
    // first one at or after nowMs; the slots that passed while it ran are
    // skipped.
    void End(std::size_t index, int64_t nowMs);

    // The slots of class index skipped so far.
    uint64_t Skipped(std::size_t index) const { return m_classes[index].skipped; }
    // The polls of class index begun so far.
    uint64_t Polls(std::size_t index) const { return m_classes[index].polls; }
    std::size_t Classes() const { return m_classes.size(); }

private:
    struct ScanState {
        int64_t periodMs;
        int64_t dueMs;
        uint64_t skipped = 0;
        uint64_t polls = 0;
    };
    std::vector<ScanState> m_classes;
};
