#include "outputs/CsvRecording.h"

#include <utility>

#include "outputs/CsvFormat.h"
#include "log/Timestamp.h"
#include "platform/OutputFile.h"

CCsvRecording::CCsvRecording(const std::string& path, FailureHandler onFailure, const IClock& clock)
    : m_path(path), m_file(std::make_unique<COutputFile>(path)), m_onFailure(std::move(onFailure)), m_clock(clock)
{
    // A header that cannot be written is a recording that cannot start.
    m_file->Write(CsvHeaderRow());
    m_file->SetFailureHandler([this](const FileFailure&) {
        m_failure = m_file->GetFailureText();
        if (m_onFailure) m_onFailure(m_failure);
    });
}

CCsvRecording::~CCsvRecording() = default;

void CCsvRecording::OnProcessValue(const ProcessValue& value, const DeviceRecord& device)
{
    // A row is the file's record.
    if (!m_file->IsOpen()) return;
    if (m_file->WriteRecord(CsvValueRow(FormatIsoTimestamp(m_clock.LocalAt(value.time)), value, device))) ++m_rowCount;
}

bool CCsvRecording::IsOpen() const
{
    return m_file->IsOpen();
}
