#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Ipv4Endpoint.h"

// A wall-clock instant as capture files keep it.
struct CaptureTime {
    int64_t seconds = 0;      // since 1970-01-01 00:00:00 UTC
    int32_t microseconds = 0; // 0 to 999999
};

// A capture file in the standard pcap format (PcapFormat.h) whose packets
// are IPv4 packets (raw IP link type). Each UDP datagram becomes one IPv4
// packet with a UDP header around its payload, stamped with the time its
// caller gives (the writer reads no clock), and every packet goes to the
// file in one write at once, so the file stays readable when the program is
// killed. The file closes with the object.
class PcapWriter {
public:
    // The largest payload one IPv4 packet can carry in a UDP datagram.
    static constexpr std::size_t kMaxPayload = 65535 - 20 - 8;

    // Creates the file (truncating an existing one; "-" is a file of that
    // name) and writes its header. Throws std::runtime_error "Cannot create
    // the capture file <path>: <reason>" when it cannot be opened, "Cannot
    // write the capture file <path>: <reason>" when the header cannot be
    // written.
    explicit PcapWriter(const std::string& path);
    ~PcapWriter();
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;

    // Writes one UDP datagram from source to destination, taken at time, as
    // an IPv4 packet (header checksum and UDP checksum filled in). Throws
    // std::runtime_error when the payload is longer than kMaxPayload
    // (nothing written) or the file cannot be written ("Cannot write the
    // capture file <path>: <reason>"); after a failed write the file is
    // closed and every later write throws too.
    void WriteUdp(const CaptureTime& time, const Ipv4Endpoint& source, const Ipv4Endpoint& destination,
                  const uint8_t* payload, std::size_t length);

    // The file's name as given.
    const std::string& Path() const { return m_path; }

private:
    void Close() noexcept;

    std::string m_path;
    int m_fd = -1; // none after a failed write
    uint16_t m_identification = 0;
    std::vector<uint8_t> m_record; // one packet's record header and bytes, reused
};
