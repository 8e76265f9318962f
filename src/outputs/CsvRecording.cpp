#include "outputs/CsvRecording.h"

#include <utility>

#include "outputs/CsvFormat.h"
#include "platform/OutputFile.h"

CCsvRecording::CCsvRecording(const std::string& path, FailureHandler onFailure, const IClock& clock)
    : m_path(path), m_file(std::make_unique<COutputFile>(path)), m_onFailure(std::move(onFailure)),
      m_held(*m_file, clock)
{
    // A header that cannot be written is a recording that cannot start.
    m_file->Write(CsvHeaderRow());
    m_file->SetFailureHandler([this](const FileFailure&) {
        m_failure = m_file->GetFailureText();
        if (m_onFailure) m_onFailure(m_failure);
    });
}

CCsvRecording::~CCsvRecording()
{
    // Whatever was told is written, the handler not told any more.
    m_onFailure = nullptr;
    m_rowCount += m_held.Write();
}

void CCsvRecording::OnProcessValue(const ProcessValue& value, const DeviceRecord& device)
{
    if (!m_file->IsOpen()) return;
    if (m_rowHeadOf != std::make_pair(value.time, device.id)) {
        m_rowHead.clear();
        AppendCsvRowHead(m_rowHead, m_held.Time(value.time), device);
        m_rowHeadOf = std::make_pair(value.time, device.id);
    }
    m_held.Text() += m_rowHead;
    AppendCsvRowRest(m_held.Text(), value);
    m_held.Added();
}

void CCsvRecording::OnDeviceUpdated(const DeviceRecord&, std::size_t)
{
    // A reply's values come next.
    m_rowHeadOf.reset();
}

void CCsvRecording::OnFactsTold()
{
    m_rowCount += m_held.Write();
}

void CCsvRecording::Finish()
{
    m_rowCount += m_held.Write();
}

bool CCsvRecording::IsOpen() const
{
    return m_file->IsOpen();
}
