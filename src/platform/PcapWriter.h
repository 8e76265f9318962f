#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Ipv4Endpoint.h"

struct pcap;
struct pcap_dumper;

// A wall-clock instant as capture files keep it.
struct CaptureTime {
    int64_t seconds = 0;      // since 1970-01-01 00:00:00 UTC
    int32_t microseconds = 0; // 0 to 999999
};

// The real-time clock (CLOCK_REALTIME) now; never fails.
CaptureTime NowCaptureTime();

// A capture file in the standard pcap format whose packets are IPv4 packets
// (raw IP link type), written through libpcap's dump functions. Each UDP
// datagram becomes one IPv4 packet with a UDP header around its payload, and
// every packet is flushed to the file at once, so the file stays readable
// when the program is killed. The file closes with the object.
class PcapWriter {
public:
    // The largest payload one IPv4 packet can carry in a UDP datagram.
    static constexpr std::size_t kMaxPayload = 65535 - 20 - 8;

    // Creates the file (truncating an existing one) and writes its header.
    // Throws std::runtime_error with libpcap's reason when it cannot.
    explicit PcapWriter(const std::string& path);
    ~PcapWriter();
    PcapWriter(const PcapWriter&) = delete;
    PcapWriter& operator=(const PcapWriter&) = delete;

    // Writes one UDP datagram from source to destination, taken at time, as
    // an IPv4 packet (header checksum and UDP checksum filled in) and flushes
    // the file. Throws std::runtime_error when the payload is longer than
    // kMaxPayload (nothing written) or the file cannot be written; after a
    // failed write the file is closed and every later write throws too.
    void WriteUdp(const CaptureTime& time, const Ipv4Endpoint& source, const Ipv4Endpoint& destination,
                  const uint8_t* payload, std::size_t length);

    // The file's name as given.
    const std::string& Path() const { return m_path; }

private:
    struct CloseHandle {
        void operator()(pcap* handle) const noexcept;
    };
    struct CloseDumper {
        void operator()(pcap_dumper* dumper) const noexcept;
    };

    std::string m_path;
    std::unique_ptr<pcap, CloseHandle> m_handle;
    std::unique_ptr<pcap_dumper, CloseDumper> m_dumper; // none after a failed write
    uint16_t m_identification = 0;
};
