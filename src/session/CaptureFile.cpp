#include "session/CaptureFile.h"

#include <exception>
#include <utility>

#include "platform/PcapWriter.h"

CCaptureFile::CCaptureFile(const std::string& path, FailureHandler onFailure, const IClock& clock)
    : m_path(path), m_clock(clock), m_writer(std::make_unique<PcapWriter>(path)), m_onFailure(std::move(onFailure))
{
}

CCaptureFile::~CCaptureFile() = default;

void CCaptureFile::OnDatagram(DatagramDirection /*direction*/, const Ipv4Endpoint& source,
                              const Ipv4Endpoint& destination, const uint8_t* bytes, std::size_t length)
{
    // The direction shows in the packet's addresses; the file needs no more.
    if (!m_writer) return;
    try {
        const int64_t now = m_clock.EpochMicroseconds();
        const CaptureTime time{now / 1000000, static_cast<int32_t>(now % 1000000)};
        m_writer->WriteUdp(time, source, destination, bytes, length);
        ++m_packetCount;
        return;
    } catch (const std::exception& error) {
        m_failure = error.what();
    } catch (...) {
        m_failure = "Cannot write the capture file " + m_path;
    }
    m_writer.reset();
    if (!m_onFailure) return;
    try {
        m_onFailure(m_failure);
    } catch (...) {
        // The handler reports; a report that fails must not reach the exchange.
    }
}
