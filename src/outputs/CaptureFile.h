#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/DatagramTap.h"
#include "outputs/SessionOutput.h"
#include "platform/Clock.h"

class PcapWriter;

// A capture of the client's traffic: an output (or a tap of the client) that
// writes every datagram it is shown into a pcap file, as an IPv4/UDP packet
// with its real endpoints and the time it was sent or taken, flushed at once. Each packet is one record of the
// file (CRecordFile): a write that fails cuts the torn packet off, closes the
// file and ends the capture (the client's exchange goes on); the reason is
// kept and handed once to the failure handler.
class CCaptureFile : public IDatagramTap, public ISessionOutput {
public:
    // Called with the reason (a text without a final period) when the capture ends on a failed write.
    using FailureHandler = std::function<void(const std::string& reason)>;

    // Creates the file (truncating an existing one). Throws std::runtime_error
    // with the reason when it cannot be created.
    // Each packet is timed by the clock (not owned: it must outlive the capture).
    explicit CCaptureFile(const std::string& path, FailureHandler onFailure = {},
                          const IClock& clock = SystemClock());
    ~CCaptureFile() override;
    CCaptureFile(const CCaptureFile&) = delete;
    CCaptureFile& operator=(const CCaptureFile&) = delete;

    // Writes the datagram; after a failure it does nothing. Never throws.
    void OnDatagram(DatagramDirection direction, const IpEndpoint& source, const IpEndpoint& destination,
                    const uint8_t* bytes, std::size_t length) override;
    // Writes the datagram of a request sent or a reply taken, at the event's instant.
    void OnSessionEvent(const SessionEvent& event) override;

    // True until a write failed.
    bool IsOpen() const override;
    // Why the capture ended (empty while it is open).
    const std::string& GetFailure() const { return m_failure; }
    // The packets written so far.
    std::size_t GetPacketCount() const { return m_packetCount; }
    // The file's name as given.
    const std::string& GetPath() const { return m_path; }

private:
    void Write(int64_t epochMicroseconds, const IpEndpoint& source, const IpEndpoint& destination,
               const uint8_t* bytes, std::size_t length);

    std::string m_path;
    const IClock& m_clock;
    std::unique_ptr<PcapWriter> m_writer;
    FailureHandler m_onFailure;
    std::string m_failure;
    std::size_t m_packetCount = 0;
};
