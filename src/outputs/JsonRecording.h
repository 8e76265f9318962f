#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "outputs/DeviceChanges.h"
#include "outputs/HealthChanges.h"
#include "facts/FactObserver.h"
#include "outputs/HeldRecords.h"
#include "outputs/SessionOutput.h"
#include "platform/Clock.h"

class COutputFile;

// A recording of the fact stream into a JSON-lines file, one object a line
// (JsonFormat.h): each exchange, each device when what is known of it
// changed (first heard, an identity, a tag), and each process value. The
// file may be a FIFO feeding a pipeline: it is opened without waiting for a
// reader, and a write never waits either. The lines of one exchange and its
// reply go out together, in one write, when the fact stream tells the whole
// (OnFactsTold); what is held at the end is written then. The lines go to
// the file together (CRecordFile::WriteRecords): a write that fails (a full
// disk, a pipe with no room left) keeps the lines it wrote whole and ends
// the recording, leaving the file whole; the reason is handed once to the
// failure handler, and the exchanges go on.
class CJsonRecording : public ISessionOutput {
public:
    using FailureHandler = std::function<void(const std::string& reason)>;
    // Creates the file (an existing one is replaced) or opens the FIFO. The
    // times are the clock's local time in ISO 8601 (FormatIsoTimestamp).
    // Throws CFileError with the reason when it cannot.
    explicit CJsonRecording(const std::string& path, FailureHandler onFailure = {},
                            const IClock& clock = SystemClock());
    ~CJsonRecording() override;
    CJsonRecording(const CJsonRecording&) = delete;
    CJsonRecording& operator=(const CJsonRecording&) = delete;

    void OnExchange(const ExchangeFact& exchange) override;
    void OnDeviceUpdated(const DeviceRecord& device, std::size_t position) override;
    void OnProcessValue(const ProcessValue& value, const DeviceRecord& device) override;
    // Writes the lines held.
    void OnFactsTold() override;
    void Finish() override;

    // True until a write failed (may be asked from any thread).
    bool IsOpen() const override;
    // The lines written.
    std::size_t GetLineCount() const { return m_lineCount; }
    const std::string& GetPath() const { return m_path; }

private:
    // The line just appended to what is held ends.
    void EndLine();

    std::string m_path;
    std::unique_ptr<COutputFile> m_file;
    FailureHandler m_onFailure;
    CHeldRecords m_held;
    std::size_t m_lineCount = 0;
    // The exchange whose reply's facts come now.
    uint64_t m_exchange = 0;
    CDeviceChanges m_devices;
    CHealthChanges m_health;
    // The head of the value objects of the reply told now (AppendJsonValueHead),
    // made for its first value, for the values of that time and device.
    std::string m_valueHead;
    std::optional<std::pair<int64_t, std::size_t>> m_valueHeadOf;
};
