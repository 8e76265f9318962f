#include "platform/PcapWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "bytes/ByteOrder.h"
#include "platform/FileError.h"
#include "platform/PcapFormat.h"

namespace {

constexpr std::size_t kIpv4HeaderLength = 20;
constexpr std::size_t kIpv6HeaderLength = 40;
constexpr std::size_t kUdpHeaderLength = 8;
constexpr uint8_t kTimeToLive = 64;
constexpr uint8_t kProtocolUdp = 17;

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

// The IPv4 packet of one UDP datagram at packet (room for all of it): a
// 20-byte header without options (checksum filled in), the UDP header with
// its checksum, the payload.
void PutPacket(uint8_t* packet, const IpEndpoint& source, const IpEndpoint& destination,
               uint16_t identification, const uint8_t* payload, std::size_t length)
{
    const std::size_t udpLength = kUdpHeaderLength + length;
    const std::size_t totalLength = kIpv4HeaderLength + udpLength;
    std::memset(packet, 0, kIpv4HeaderLength + kUdpHeaderLength);

    packet[0] = 0x45; // version 4, 5 words of header
    PutBigEndian16(packet + 2, static_cast<uint16_t>(totalLength));
    PutBigEndian16(packet + 4, identification);
    packet[8] = kTimeToLive;
    packet[9] = kProtocolUdp;
    PutBigEndian32(packet + 12, source.address.ipv4);
    PutBigEndian32(packet + 16, destination.address.ipv4);
    PutBigEndian16(packet + 10, FoldChecksum(AddWords(0, packet, kIpv4HeaderLength)));

    uint8_t* udp = packet + kIpv4HeaderLength;
    PutBigEndian16(udp, source.port);
    PutBigEndian16(udp + 2, destination.port);
    PutBigEndian16(udp + 4, static_cast<uint16_t>(udpLength));
    if (length > 0) std::memcpy(udp + kUdpHeaderLength, payload, length);

    // The UDP checksum covers a pseudo header of the addresses, the protocol
    // and the UDP length; a sum of 0 goes on the wire as 0xFFFF.
    uint32_t sum = AddWords(0, packet + 12, 8);
    sum += kProtocolUdp;
    sum += static_cast<uint32_t>(udpLength);
    uint16_t checksum = FoldChecksum(AddWords(sum, udp, udpLength));
    PutBigEndian16(udp + 6, checksum == 0 ? 0xFFFF : checksum);
}

// The 16 bytes of an address in an IPv6 header: an IPv4 one mapped
// (::ffff:a.b.c.d).
void PutIpv6Address(uint8_t* at, const IpAddress& address)
{
    if (address.IsIpv6()) {
        std::memcpy(at, address.ipv6.data(), address.ipv6.size());
        return;
    }
    std::memset(at, 0, 10);
    at[10] = 0xFF;
    at[11] = 0xFF;
    PutBigEndian32(at + 12, address.ipv4);
}

// The IPv6 packet of one UDP datagram at packet: a 40-byte header without
// extension headers, the UDP header with its checksum (over the IPv6 pseudo
// header of RFC 8200 section 8.1), the payload.
void PutPacket6(uint8_t* packet, const IpEndpoint& source, const IpEndpoint& destination, const uint8_t* payload,
                std::size_t length)
{
    const std::size_t udpLength = kUdpHeaderLength + length;
    std::memset(packet, 0, kIpv6HeaderLength + kUdpHeaderLength);
    packet[0] = 0x60; // version 6, traffic class and flow label 0
    PutBigEndian16(packet + 4, static_cast<uint16_t>(udpLength));
    packet[6] = kProtocolUdp;
    packet[7] = kTimeToLive;
    PutIpv6Address(packet + 8, source.address);
    PutIpv6Address(packet + 24, destination.address);

    uint8_t* udp = packet + kIpv6HeaderLength;
    PutBigEndian16(udp, source.port);
    PutBigEndian16(udp + 2, destination.port);
    PutBigEndian16(udp + 4, static_cast<uint16_t>(udpLength));
    if (length > 0) std::memcpy(udp + kUdpHeaderLength, payload, length);

    uint32_t sum = AddWords(0, packet + 8, 32);
    sum += static_cast<uint32_t>(udpLength >> 16) + static_cast<uint32_t>(udpLength & 0xFFFF);
    sum += kProtocolUdp;
    const uint16_t checksum = FoldChecksum(AddWords(sum, udp, udpLength));
    PutBigEndian16(udp + 6, checksum == 0 ? 0xFFFF : checksum);
}

// The descriptor of path, created or emptied; throws "Cannot create the
// capture file <path>: <reason>".
int CreateCaptureFile(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        throw std::runtime_error("Cannot create the capture file " + path + ": " + SystemErrorText(error));
    }
    return fd;
}

} // namespace

PcapWriter::PcapWriter(const std::string& path) : m_file(CreateCaptureFile(path), path)
{
    // The header reaches the file now, so even a capture without packets is
    // a complete file.
    uint8_t header[kPcapFileHeaderLength] = {};
    PutLittleEndian32(header, kPcapMagicMicroseconds);
    PutLittleEndian16(header + 4, kPcapMajorVersion);
    PutLittleEndian16(header + 6, kPcapMinorVersion);
    PutLittleEndian32(header + 16, kPcapSnapshotLength);
    PutLittleEndian32(header + 20, kPcapLinkTypeRaw);
    if (!m_file.WriteRecord(header, sizeof header)) throw std::runtime_error(GetFailureText());
}

PcapWriter::~PcapWriter() = default;

void PcapWriter::SetFailureHandler(CRecordFile::FailureHandler onFailure)
{
    m_file.SetFailureHandler(std::move(onFailure));
}

std::string PcapWriter::GetFailureText() const
{
    const std::optional<FileFailure>& failure = m_file.GetFailure();
    if (!failure) return std::string();
    return "Cannot write the capture file " + m_file.GetPath() + ": " + SystemErrorText(failure->osError);
}

bool PcapWriter::WriteUdp(const CaptureTime& time, const IpEndpoint& source, const IpEndpoint& destination,
                          const uint8_t* payload, std::size_t length)
{
    if (!m_file.IsOpen()) return false;
    if (length > kMaxPayload || (payload == nullptr && length > 0)) {
        throw std::runtime_error("A datagram of " + std::to_string(length) +
                                 " bytes does not fit an IPv4 packet of the capture file " + m_file.GetPath());
    }
    // An IPv6 packet when either end is an IPv6 one (raw IP link type: the
    // version nibble tells the reader).
    const bool ipv6 = source.address.IsIpv6() || destination.address.IsIpv6();
    const std::size_t packetLength = (ipv6 ? kIpv6HeaderLength : kIpv4HeaderLength) + kUdpHeaderLength + length;
    m_record.resize(kPcapRecordHeaderLength + packetLength);
    uint8_t* record = m_record.data();
    // The file keeps 32-bit seconds, as the format has them.
    PutLittleEndian32(record, static_cast<uint32_t>(time.seconds));
    PutLittleEndian32(record + 4, static_cast<uint32_t>(time.microseconds));
    PutLittleEndian32(record + 8, static_cast<uint32_t>(packetLength));
    PutLittleEndian32(record + 12, static_cast<uint32_t>(packetLength));
    if (ipv6) {
        PutPacket6(record + kPcapRecordHeaderLength, source, destination, payload, length);
    } else {
        PutPacket(record + kPcapRecordHeaderLength, source, destination, m_identification++, payload, length);
    }
    return m_file.WriteRecord(m_record.data(), m_record.size());
}
