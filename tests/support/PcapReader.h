#pragma once

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/PcapFormat.h"
#include "platform/PcapWriter.h"

// The tests' reader of the capture files the program writes.

// One packet of a capture file: its time stamp, the bytes kept in the file
// and the length the packet had on the wire.
struct CapturedPacket {
    CaptureTime time;
    std::vector<uint8_t> bytes;
    uint32_t wireLength = 0;
};

// Every packet of a pcap file as PcapWriter writes them (PcapFormat.h:
// little-endian, time stamps in microseconds) whose packets are IPv4 packets
// (the raw IP link types), in file order. Throws
// std::runtime_error "Cannot read the capture file <path>: <reason>" when
// the file cannot be opened or read, is no pcap file, or ends inside a
// header or a packet, and "The capture file <path> holds link type <n>, not
// IPv4 packets" for another link type.
inline std::vector<CapturedPacket> ReadCapturePackets(const std::string& path)
{
    const std::string cannotRead = "Cannot read the capture file " + path + ": ";
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(cannotRead + SystemErrorText(errno != 0 ? errno : ENOENT));
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw std::runtime_error(cannotRead + SystemErrorText(EIO));

    if (bytes.size() < kPcapFileHeaderLength || GetLittleEndian32(bytes.data()) != kPcapMagicMicroseconds ||
        GetLittleEndian16(bytes.data() + 4) != kPcapMajorVersion) {
        throw std::runtime_error(cannotRead + "not a little-endian pcap file of version 2");
    }
    const uint32_t linkType = GetLittleEndian32(bytes.data() + 20);
    if (linkType != kPcapLinkTypeRaw && linkType != kPcapLinkTypeIpv4) {
        throw std::runtime_error("The capture file " + path + " holds link type " + std::to_string(linkType) +
                                 ", not IPv4 packets");
    }

    std::vector<CapturedPacket> packets;
    for (std::size_t at = kPcapFileHeaderLength; at < bytes.size();) {
        const std::string where = "packet " + std::to_string(packets.size() + 1);
        if (bytes.size() - at < kPcapRecordHeaderLength) {
            throw std::runtime_error(cannotRead + "the file ends inside the header of " + where);
        }
        const uint8_t* header = bytes.data() + at;
        CapturedPacket packet;
        packet.time.seconds = GetLittleEndian32(header);
        packet.time.microseconds = static_cast<int32_t>(GetLittleEndian32(header + 4));
        const uint32_t kept = GetLittleEndian32(header + 8);
        packet.wireLength = GetLittleEndian32(header + 12);
        at += kPcapRecordHeaderLength;
        if (bytes.size() - at < kept) throw std::runtime_error(cannotRead + "the file ends inside " + where);
        packet.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + kept));
        at += kept;
        packets.push_back(std::move(packet));
    }
    return packets;
}
