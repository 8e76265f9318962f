#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"

class CRecordFile;

// The records of one whole (an exchange with the facts of its reply, told
// by the fact stream at once) gathered for a record file and written to it
// in one system write (CRecordFile::WriteRecords; to a pipe in runs of
// whole records that a write never tears): a failed write keeps those it
// wrote whole and cuts the torn one off, the file stays whole. A recording writes
// what it holds when the whole is told (OnFactsTold) and at its end, so
// nothing waits longer than the exchange it belongs to.
class CHeldRecords {
public:
    CHeldRecords(CRecordFile& file, const IClock& clock) : m_file(file), m_clock(clock) {}

    // Where the next record is appended; Added counts it.
    std::string& Text() { return m_text; }
    void Added() { m_ends.push_back(m_text.size()); }

    // Writes what is held and lets it go; how many records reached the file
    // whole (fewer than were held when the file stopped on the write).
    std::size_t Write() noexcept;

    // The instant (milliseconds since the epoch) in the clock's local time,
    // in ISO 8601 (FormatIsoTimestamp), made once for the records of one
    // instant.
    const std::string& Time(int64_t epochMilliseconds);

private:
    CRecordFile& m_file;
    const IClock& m_clock;
    std::string m_text;
    std::vector<std::size_t> m_ends; // where each record held ends
    int64_t m_timeOf = 0;
    bool m_hasTime = false;
    std::string m_time;
};
