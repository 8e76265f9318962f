#include "client/CaptureFile.h"

#include <chrono>
#include <exception>
#include <utility>

#include "platform/PcapWriter.h"

namespace {

// The wall clock now, as the capture stamps its packets.
CaptureTime WallClockNow()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    return CaptureTime{microseconds / 1000000, static_cast<int32_t>(microseconds % 1000000)};
}

} // namespace

CCaptureFile::CCaptureFile(const std::string& path, FailureHandler onFailure)
    : m_path(path), m_writer(std::make_unique<PcapWriter>(path)), m_onFailure(std::move(onFailure))
{
}

CCaptureFile::~CCaptureFile() = default;

void CCaptureFile::OnDatagram(DatagramDirection /*direction*/, const Ipv4Endpoint& source,
                              const Ipv4Endpoint& destination, const uint8_t* bytes, std::size_t length)
{
    // The direction shows in the packet's addresses; the file needs no more.
    if (!m_writer) return;
    try {
        m_writer->WriteUdp(WallClockNow(), source, destination, bytes, length);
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
