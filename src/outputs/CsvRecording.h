#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "facts/FactObserver.h"
#include "outputs/HeldRecords.h"
#include "outputs/SessionOutput.h"
#include "platform/Clock.h"

class COutputFile;

// A recording of every process value of the fact stream into a CSV file,
// one row each (CsvFormat.h). The rows of one exchange's reply are written
// through together, in one write, when the fact stream tells the whole
// (OnFactsTold), and what is held at the end is written then, so a run
// that ends or is killed keeps every exchange whose facts were told. The
// rows go to the file together (CRecordFile::WriteRecords): a write that
// fails keeps the rows it wrote whole, cuts the torn one off, closes the
// file and ends the recording (the exchanges go on); the reason is kept and
// handed once to the failure handler.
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

    // A reply's rows begin.
    void OnDeviceUpdated(const DeviceRecord& device, std::size_t position) override;
    // Holds the value's row; after a failure it does nothing. Never throws.
    void OnProcessValue(const ProcessValue& value, const DeviceRecord& device) override;
    // Writes the rows held.
    void OnFactsTold() override;
    void Finish() override;

    // True until a write failed (may be asked from any thread).
    bool IsOpen() const override;
    // Why the recording ended (empty while it is open).
    const std::string& GetFailure() const { return m_failure; }
    // The rows written.
    std::size_t GetRowCount() const { return m_rowCount; }
    const std::string& GetPath() const { return m_path; }

private:
    std::string m_path;
    std::unique_ptr<COutputFile> m_file;
    FailureHandler m_onFailure;
    CHeldRecords m_held;
    // The head of the rows of the reply told now (AppendCsvRowHead), for the
    // values of that time and device.
    std::string m_rowHead;
    std::optional<std::pair<int64_t, std::size_t>> m_rowHeadOf;
    std::string m_failure;
    std::size_t m_rowCount = 0;
};
