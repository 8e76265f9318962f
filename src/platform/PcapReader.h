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

// Every packet of a pcap file whose packets are IPv4 packets (the raw IP link
// types), in file order, read through libpcap. Throws std::runtime_error with
// libpcap's reason when the file cannot be opened or read to its end (a
// truncated last packet too), or holds another link type.
std::vector<CapturedPacket> ReadCapturePackets(const std::string& path);
