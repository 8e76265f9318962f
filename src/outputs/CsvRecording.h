#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "facts/FactObserver.h"
#include "outputs/SessionOutput.h"
#include "platform/Clock.h"

class COutputFile;

// A recording of every process value of the fact stream into a CSV file,
// one row each (CsvFormat.h), each row written through at once so a killed
// run keeps its rows. Each row is one record of the file (CRecordFile): a
// write that fails cuts the torn row off, closes the file and ends the
// recording (the exchanges go on); the reason is kept and handed once to the
// failure handler.
class CCsvRecording : public ISessionOutput {
public:
    // Called with the reason when the recording ends on a failed write.
    using FailureHandler = std::function<void(const std::string& reason)>;
    // Creates the file (an existing one is replaced) and writes the header
    // row. The time column is the arrival time in the clock's local time, in
    // ISO 8601 (FormatIsoTimestamp). Throws CFileError with the reason when
    // it cannot.
    explicit CCsvRecording(const std::string& path, FailureHandler onFailure = {},
                           const IClock& clock = SystemClock());
    ~CCsvRecording() override;
    CCsvRecording(const CCsvRecording&) = delete;
    CCsvRecording& operator=(const CCsvRecording&) = delete;

    // Writes the value's row; after a failure it does nothing. Never throws.
    void OnProcessValue(const ProcessValue& value, const DeviceRecord& device) override;

    // True until a write failed (may be asked from any thread).
    bool IsOpen() const override;
    // Why the recording ended (empty while it is open).
    const std::string& GetFailure() const { return m_failure; }
    std::size_t GetRowCount() const { return m_rowCount; }
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
    std::unique_ptr<COutputFile> m_file;
    FailureHandler m_onFailure;
    const IClock& m_clock;
    std::string m_failure;
    std::size_t m_rowCount = 0;
};
