#include "outputs/JsonRecording.h"

#include <utility>

#include "outputs/JsonFormat.h"
#include "platform/OutputFile.h"

CJsonRecording::CJsonRecording(const std::string& path, FailureHandler onFailure, const IClock& clock)
    : m_path(path), m_file(std::make_unique<COutputFile>(path, COutputFile::Fifo::WrittenWithoutWaiting)),
      m_onFailure(std::move(onFailure)), m_held(*m_file, clock)
{
    m_file->SetFailureHandler([this](const FileFailure&) {
        if (m_onFailure) m_onFailure(m_file->GetFailureText());
    });
}

CJsonRecording::~CJsonRecording()
{
    // Whatever was told is written, the handler not told any more.
    m_onFailure = nullptr;
    m_lineCount += m_held.Write();
}

void CJsonRecording::EndLine()
{
    m_held.Text() += '\n';
    m_held.Added();
}

void CJsonRecording::OnExchange(const ExchangeFact& exchange)
{
    m_exchange = exchange.number;
    m_valueHeadOf.reset();
    if (!m_file->IsOpen()) return;
    AppendJsonExchangeObject(m_held.Text(), m_held.Time(exchange.time), exchange);
    EndLine();
}

void CJsonRecording::OnDeviceUpdated(const DeviceRecord& device, std::size_t)
{
    // A reply's values come next.
    m_valueHeadOf.reset();
    if (!m_file->IsOpen()) return;
    if (m_devices.Changed(device)) {
        AppendJsonDeviceObject(m_held.Text(), m_held.Time(device.lastHeard), device, m_exchange);
        EndLine();
    }
    DeviceHealth health;
    if (m_health.Changed(device, health)) {
        AppendJsonHealthObject(m_held.Text(), m_held.Time(device.lastHeard), device, health, m_exchange);
        EndLine();
    }
}

void CJsonRecording::OnProcessValue(const ProcessValue& value, const DeviceRecord& device)
{
    if (!m_file->IsOpen()) return;
    if (m_valueHeadOf != std::make_pair(value.time, device.id)) {
        m_valueHead.clear();
        AppendJsonValueHead(m_valueHead, m_held.Time(value.time), device, m_exchange);
        m_valueHeadOf = std::make_pair(value.time, device.id);
    }
    m_held.Text() += m_valueHead;
    AppendJsonValueRest(m_held.Text(), value);
    EndLine();
}

void CJsonRecording::OnFactsTold()
{
    m_lineCount += m_held.Write();
}

void CJsonRecording::Finish()
{
    m_lineCount += m_held.Write();
}

bool CJsonRecording::IsOpen() const
{
    return m_file->IsOpen();
}
