#include "platform/PcapWriter.h"

#include <pcap/pcap.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "bytes/ByteOrder.h"

namespace {

constexpr std::size_t kIpv4HeaderLength = 20;
constexpr std::size_t kUdpHeaderLength = 8;
constexpr int kSnapshotLength = 65535;
constexpr uint8_t kTimeToLive = 64;
constexpr uint8_t kProtocolUdp = 17;

void PutUint16(std::vector<uint8_t>& packet, std::size_t at, uint16_t value)
{
    PutBigEndian16(packet.data() + at, value);
}

void PutUint32(std::vector<uint8_t>& packet, std::size_t at, uint32_t value)
{
    PutBigEndian32(packet.data() + at, value);
}

// Adds bytes as big-endian 16-bit words to a ones' complement sum (an odd
// last byte is padded with a zero).
uint32_t AddWords(uint32_t sum, const uint8_t* bytes, std::size_t length)
{
    for (std::size_t at = 0; at + 1 < length; at += 2) sum += GetBigEndian16(bytes + at);
    if (length % 2 != 0) sum += static_cast<uint32_t>(bytes[length - 1] << 8);
    return sum;
}

uint16_t FoldChecksum(uint32_t sum)
{
    while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// The IPv4 packet of one UDP datagram: a 20-byte header without options
// (checksum filled in), the UDP header with its checksum, the payload.
std::vector<uint8_t> BuildPacket(const Ipv4Endpoint& source, const Ipv4Endpoint& destination,
                                 uint16_t identification, const uint8_t* payload, std::size_t length)
{
    const std::size_t udpLength = kUdpHeaderLength + length;
    const std::size_t totalLength = kIpv4HeaderLength + udpLength;
    std::vector<uint8_t> packet(totalLength, 0);

    packet[0] = 0x45; // version 4, 5 words of header
    PutUint16(packet, 2, static_cast<uint16_t>(totalLength));
    PutUint16(packet, 4, identification);
    packet[8] = kTimeToLive;
    packet[9] = kProtocolUdp;
    PutUint32(packet, 12, source.address);
    PutUint32(packet, 16, destination.address);
    PutUint16(packet, 10, FoldChecksum(AddWords(0, packet.data(), kIpv4HeaderLength)));

    uint8_t* udp = packet.data() + kIpv4HeaderLength;
    PutUint16(packet, kIpv4HeaderLength, source.port);
    PutUint16(packet, kIpv4HeaderLength + 2, destination.port);
    PutUint16(packet, kIpv4HeaderLength + 4, static_cast<uint16_t>(udpLength));
    if (length > 0) std::memcpy(udp + kUdpHeaderLength, payload, length);

    // The UDP checksum covers a pseudo header of the addresses, the protocol
    // and the UDP length; a sum of 0 goes on the wire as 0xFFFF.
    uint32_t sum = AddWords(0, packet.data() + 12, 8);
    sum += kProtocolUdp;
    sum += static_cast<uint32_t>(udpLength);
    uint16_t checksum = FoldChecksum(AddWords(sum, udp, udpLength));
    PutUint16(packet, kIpv4HeaderLength + 6, checksum == 0 ? 0xFFFF : checksum);
    return packet;
}

} // namespace

CaptureTime NowCaptureTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return CaptureTime{static_cast<int64_t>(now.tv_sec), static_cast<int32_t>(now.tv_nsec / 1000)};
}

void PcapWriter::CloseHandle::operator()(pcap* handle) const noexcept
{
    pcap_close(handle);
}

void PcapWriter::CloseDumper::operator()(pcap_dumper* dumper) const noexcept
{
    pcap_dump_close(dumper);
}

PcapWriter::PcapWriter(const std::string& path) : m_path(path)
{
    m_handle.reset(pcap_open_dead(DLT_RAW, kSnapshotLength));
    if (!m_handle) throw std::runtime_error("Cannot create the capture file " + path + ": out of memory");
    // libpcap takes "-" for standard output; here it is a file of that name.
    const std::string fileName = path == "-" ? "./-" : path;
    m_dumper.reset(pcap_dump_open(m_handle.get(), fileName.c_str()));
    if (!m_dumper) {
        throw std::runtime_error(std::string("Cannot create the capture file ") + pcap_geterr(m_handle.get()));
    }
    // The header reaches the file now, so even a capture without packets is a
    // complete file.
    if (pcap_dump_flush(m_dumper.get()) != 0) {
        int error = errno;
        throw std::runtime_error("Cannot write the capture file " + path + ": " + std::strerror(error));
    }
}

PcapWriter::~PcapWriter() = default;

void PcapWriter::WriteUdp(const CaptureTime& time, const Ipv4Endpoint& source, const Ipv4Endpoint& destination,
                          const uint8_t* payload, std::size_t length)
{
    if (!m_dumper) throw std::runtime_error("The capture file " + m_path + " is closed after a failed write");
    if (length > kMaxPayload || (payload == nullptr && length > 0)) {
        throw std::runtime_error("A datagram of " + std::to_string(length) +
                                 " bytes does not fit an IPv4 packet of the capture file " + m_path);
    }
    std::vector<uint8_t> packet = BuildPacket(source, destination, m_identification++, payload, length);

    pcap_pkthdr header{};
    header.ts.tv_sec = static_cast<time_t>(time.seconds);
    header.ts.tv_usec = static_cast<suseconds_t>(time.microseconds);
    header.caplen = static_cast<bpf_u_int32>(packet.size());
    header.len = header.caplen;

    errno = 0;
    pcap_dump(reinterpret_cast<u_char*>(m_dumper.get()), &header, packet.data());
    // pcap_dump reports nothing itself: a failed write shows in the flush or
    // in the stream's error flag.
    if (pcap_dump_flush(m_dumper.get()) != 0 || std::ferror(pcap_dump_file(m_dumper.get())) != 0) {
        int error = errno != 0 ? errno : EIO;
        m_dumper.reset();
        throw std::runtime_error("Cannot write the capture file " + m_path + ": " + std::strerror(error));
    }
}
