#include "outputs/JsonRecording.h"

#include <utility>

#include "outputs/JsonFormat.h"
#include "log/Timestamp.h"
#include "platform/OutputFile.h"

CJsonRecording::CJsonRecording(const std::string& path, FailureHandler onFailure, const IClock& clock)
    : m_path(path), m_file(std::make_unique<COutputFile>(path, COutputFile::Fifo::WrittenWithoutWaiting)),
      m_onFailure(std::move(onFailure)), m_clock(clock)
{
    m_file->SetFailureHandler([this](const FileFailure&) {
        if (m_onFailure) m_onFailure(m_file->GetFailureText());
    });
}

CJsonRecording::~CJsonRecording() = default;

std::string CJsonRecording::Time(int64_t epochMilliseconds) const
{
    return FormatIsoTimestamp(m_clock.LocalAt(epochMilliseconds));
}

void CJsonRecording::WriteLine(std::string line)
{
    line += '\n';
    if (m_file->WriteRecord(line)) ++m_lineCount;
}

void CJsonRecording::OnExchange(const ExchangeFact& exchange)
{
    m_exchange = exchange.number;
    if (!m_file->IsOpen()) return;
    WriteLine(JsonExchangeObject(Time(exchange.time), exchange));
}

void CJsonRecording::OnDeviceUpdated(const DeviceRecord& device, std::size_t)
{
    if (!m_file->IsOpen()) return;
    if (m_devices.Changed(device)) WriteLine(JsonDeviceObject(Time(device.lastHeard), device, m_exchange));
    DeviceHealth health;
    if (m_file->IsOpen() && m_health.Changed(device, health)) {
        WriteLine(JsonHealthObject(Time(device.lastHeard), device, health, m_exchange));
    }
}

void CJsonRecording::OnProcessValue(const ProcessValue& value, const DeviceRecord& device)
{
    if (!m_file->IsOpen()) return;
    WriteLine(JsonValueObject(Time(value.time), value, device, m_exchange));
}

bool CJsonRecording::IsOpen() const
{
    return m_file->IsOpen();
}
