#include "platform/PcapWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "bytes/ByteOrder.h"
#include "platform/FileDescriptor.h"
#include "platform/FileError.h"
#include "platform/PcapFormat.h"

namespace {

constexpr std::size_t kIpv4HeaderLength = 20;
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
void PutPacket(uint8_t* packet, const Ipv4Endpoint& source, const Ipv4Endpoint& destination,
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
    PutBigEndian32(packet + 12, source.address);
    PutBigEndian32(packet + 16, destination.address);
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

// Writes all bytes; throws "Cannot write the capture file <path>: <reason>".
void WriteAll(int fd, const uint8_t* bytes, std::size_t size, const std::string& path)
{
    try {
        WriteAllToDescriptor(fd, bytes, size, path);
    } catch (const CFileError& error) {
        throw std::runtime_error("Cannot write the capture file " + path + ": " +
                                 SystemErrorText(error.GetOsError() != 0 ? error.GetOsError() : EIO));
    }
}

} // namespace

PcapWriter::PcapWriter(const std::string& path) : m_path(path)
{
    do {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        throw std::runtime_error("Cannot create the capture file " + path + ": " + SystemErrorText(errno));
    }

    // The header reaches the file now, so even a capture without packets is
    // a complete file.
    uint8_t header[kPcapFileHeaderLength] = {};
    PutLittleEndian32(header, kPcapMagicMicroseconds);
    PutLittleEndian16(header + 4, kPcapMajorVersion);
    PutLittleEndian16(header + 6, kPcapMinorVersion);
    PutLittleEndian32(header + 16, kPcapSnapshotLength);
    PutLittleEndian32(header + 20, kPcapLinkTypeRaw);
    try {
        WriteAll(m_fd, header, sizeof header, m_path);
    } catch (...) {
        Close();
        throw;
    }
}

PcapWriter::~PcapWriter()
{
    Close();
}

void PcapWriter::Close() noexcept
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void PcapWriter::WriteUdp(const CaptureTime& time, const Ipv4Endpoint& source, const Ipv4Endpoint& destination,
                          const uint8_t* payload, std::size_t length)
{
    if (m_fd < 0) throw std::runtime_error("The capture file " + m_path + " is closed after a failed write");
    if (length > kMaxPayload || (payload == nullptr && length > 0)) {
        throw std::runtime_error("A datagram of " + std::to_string(length) +
                                 " bytes does not fit an IPv4 packet of the capture file " + m_path);
    }
    const std::size_t packetLength = kIpv4HeaderLength + kUdpHeaderLength + length;
    m_record.resize(kPcapRecordHeaderLength + packetLength);
    uint8_t* record = m_record.data();
    // The file keeps 32-bit seconds, as the format has them.
    PutLittleEndian32(record, static_cast<uint32_t>(time.seconds));
    PutLittleEndian32(record + 4, static_cast<uint32_t>(time.microseconds));
    PutLittleEndian32(record + 8, static_cast<uint32_t>(packetLength));
    PutLittleEndian32(record + 12, static_cast<uint32_t>(packetLength));
    PutPacket(record + kPcapRecordHeaderLength, source, destination, m_identification++, payload, length);

    try {
        WriteAll(m_fd, record, m_record.size(), m_path);
    } catch (...) {
        Close();
        throw;
    }
}
