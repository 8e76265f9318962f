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

bool PcapWriter::WriteUdp(const CaptureTime& time, const Ipv4Endpoint& source, const Ipv4Endpoint& destination,
                          const uint8_t* payload, std::size_t length)
{
    if (!m_file.IsOpen()) return false;
    if (length > kMaxPayload || (payload == nullptr && length > 0)) {
        throw std::runtime_error("A datagram of " + std::to_string(length) +
                                 " bytes does not fit an IPv4 packet of the capture file " + m_file.GetPath());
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
    return m_file.WriteRecord(m_record.data(), m_record.size());
}
