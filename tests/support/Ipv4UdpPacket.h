#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reading back the IPv4/UDP packets of a capture file, checked against the
// rules of the two headers (not against the code that wrote them).

// "a.b.c.d:port" of an address and port in host byte order.
inline std::string EndpointText(uint32_t address, uint16_t port)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF) + ":" +
           std::to_string(port);
}

// The 16-bit ones' complement sum of big-endian words (an odd last byte
// padded with zero), folded; a header with a right checksum sums to 0xFFFF.
inline uint16_t OnesSum(const uint8_t* bytes, std::size_t length, uint32_t sum = 0)
{
    for (std::size_t at = 0; at < length; at += 2) {
        sum += static_cast<uint32_t>(bytes[at] << 8);
        if (at + 1 < length) sum += bytes[at + 1];
    }
    while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(sum);
}

// One captured packet taken apart.
struct Ipv4UdpPacket {
    bool wellFormed = false; // IPv4 without options, UDP, both lengths match the packet
    bool ipChecksumOk = false;
    bool udpChecksumOk = false; // present (not 0) and right over the pseudo header
    uint16_t identification = 0;
    std::string source;         // "a.b.c.d:port"
    std::string destination;
    std::vector<uint8_t> payload;
};

inline Ipv4UdpPacket ParseIpv4UdpPacket(const std::vector<uint8_t>& bytes)
{
    Ipv4UdpPacket packet;
    if (bytes.size() < 28) return packet;
    auto word = [&](std::size_t at) { return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]); };
    auto address = [&](std::size_t at) { return static_cast<uint32_t>(word(at)) << 16 | word(at + 2); };
    packet.wellFormed = bytes[0] == 0x45 && word(2) == bytes.size() && bytes[9] == 17 && word(24) == bytes.size() - 20;
    packet.ipChecksumOk = OnesSum(bytes.data(), 20) == 0xFFFF;
    // The pseudo header: both addresses, the protocol, the UDP length.
    const uint32_t pseudo = OnesSum(bytes.data() + 12, 8) + 17u + word(24);
    packet.udpChecksumOk = word(26) != 0 && OnesSum(bytes.data() + 20, bytes.size() - 20, pseudo) == 0xFFFF;
    packet.identification = word(4);
    packet.source = EndpointText(address(12), word(20));
    packet.destination = EndpointText(address(16), word(22));
    packet.payload.assign(bytes.begin() + 28, bytes.end());
    return packet;
}
