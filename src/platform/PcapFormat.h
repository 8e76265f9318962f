#pragma once

#include <cstddef>
#include <cstdint>

// The pcap capture file format, as our capture files use it. Source: the
// format's public description, "PCAP Capture File Format" (IETF OPSAWG
// Internet-Draft draft-ietf-opsawg-pcap), and the link-layer header type
// registry at tcpdump.org (LINKTYPE_RAW, LINKTYPE_IPV4).
//
// A file is a 24-byte file header, then for each packet a 16-byte record
// header followed by the packet's bytes. Every field is an unsigned integer
// in the byte order the magic number shows; we write little-endian.
//
// File header:    0 magic (0xA1B2C3D4: time stamps in microseconds)
//                 4 major version (2), 6 minor version (4)
//                 8 reserved (0), 12 reserved (0)
//                16 snapshot length: the most bytes kept of one packet
//                20 link type: what each packet starts with
// Record header:  0 seconds since 1970-01-01 00:00:00 UTC
//                 4 microseconds within that second
//                 8 bytes of the packet kept in the file
//                12 bytes the packet had on the wire
constexpr std::size_t kPcapFileHeaderLength = 24;
constexpr std::size_t kPcapRecordHeaderLength = 16;

constexpr uint32_t kPcapMagicMicroseconds = 0xA1B2C3D4;
constexpr uint16_t kPcapMajorVersion = 2;
constexpr uint16_t kPcapMinorVersion = 4;
constexpr uint32_t kPcapSnapshotLength = 65535;

// Packets that begin with an IPv4 or IPv6 header (the version nibble tells).
constexpr uint32_t kPcapLinkTypeRaw = 101;
// Packets that begin with an IPv4 header.
constexpr uint32_t kPcapLinkTypeIpv4 = 228;

inline void PutLittleEndian16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value & 0xFF);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutLittleEndian32(uint8_t* bytes, uint32_t value)
{
    PutLittleEndian16(bytes, static_cast<uint16_t>(value & 0xFFFF));
    PutLittleEndian16(bytes + 2, static_cast<uint16_t>(value >> 16));
}

inline uint16_t GetLittleEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

inline uint32_t GetLittleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
