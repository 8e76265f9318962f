#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/PcapWriter.h"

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
std::vector<CapturedPacket> ReadCapturePackets(const std::string& path);
