#pragma once

#include <string>
#include <string_view>

class CMessageLog;

// The log entries of one exchange, and the lines for standard error that
// explain them, held while its texts come so that they go out together: the
// entries in one write to the log (file and console echo), the lines after
// them. Pairs of Begin and End may nest; the outermost pair counts.
class CEntryBatch {
public:
    void Begin() { ++m_depth; }
    // True when no pair is open any more (the held texts are to go out).
    bool End()
    {
        if (m_depth > 0) --m_depth;
        return m_depth == 0;
    }
    bool IsHolding() const { return m_depth > 0; }

    // Holds an entry for the log (CMessageLog::AppendEntry), a line for
    // standard error as it is.
    void HoldEntry(std::string_view text);
    void HoldErrorLine(std::string_view line) { m_errorLines += line; }

    // Writes the entries held to the log in one write (nothing without a
    // log) and lets them go; the failure's text when the write failed, else
    // empty. Never throws.
    std::string WriteEntries(CMessageLog* log) noexcept;
    // The lines for standard error held, until ClearErrorLines.
    const std::string& ErrorLines() const { return m_errorLines; }
    void ClearErrorLines() { m_errorLines.clear(); }

    // Nothing is held while one lives (the words for a failed write are
    // said at once, never held themselves); the pairs open come back after.
    class Released {
    public:
        explicit Released(CEntryBatch& batch) : m_batch(batch), m_depth(batch.m_depth) { batch.m_depth = 0; }
        ~Released() { m_batch.m_depth = m_depth; }
        Released(const Released&) = delete;
        Released& operator=(const Released&) = delete;

    private:
        CEntryBatch& m_batch;
        int m_depth;
    };

private:
    int m_depth = 0;
    std::string m_entries;
    std::string m_errorLines;
};
