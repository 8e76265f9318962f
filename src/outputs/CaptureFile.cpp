#include "outputs/CaptureFile.h"

#include <utility>

#include "platform/PcapWriter.h"

CCaptureFile::CCaptureFile(const std::string& path, FailureHandler onFailure, const IClock& clock)
    : m_path(path), m_clock(clock), m_writer(std::make_unique<PcapWriter>(path)), m_onFailure(std::move(onFailure))
{
    m_writer->SetFailureHandler([this](const FileFailure&) {
        m_failure = m_writer->GetFailureText();
        if (m_onFailure) m_onFailure(m_failure);
    });
}

CCaptureFile::~CCaptureFile() = default;

void CCaptureFile::OnDatagram(DatagramDirection /*direction*/, const IpEndpoint& source,
                              const IpEndpoint& destination, const uint8_t* bytes, std::size_t length)
{
    // The direction shows in the packet's addresses; the file needs no more.
    // Only bytes that are no datagram are left out: no IPv4 datagram is
    // longer than one packet carries.
    Write(m_clock.EpochMicroseconds(), source, destination, bytes, length);
}

void CCaptureFile::OnSessionEvent(const SessionEvent& event)
{
    if (event.kind != SessionEventKind::RequestSent && event.kind != SessionEventKind::ReplyReceived &&
        event.kind != SessionEventKind::MessagePublished)
        return;
    Write(event.instantUs, event.source, event.destination, event.bytes, event.length);
}

void CCaptureFile::Write(int64_t now, const IpEndpoint& source, const IpEndpoint& destination,
                         const uint8_t* bytes, std::size_t length)
{
    if (length > PcapWriter::kMaxPayload || (bytes == nullptr && length > 0)) return;
    const CaptureTime time{now / 1000000, static_cast<int32_t>(now % 1000000)};
    if (m_writer->WriteUdp(time, source, destination, bytes, length)) ++m_packetCount;
}

bool CCaptureFile::IsOpen() const
{
    return m_writer->IsOpen();
}
