#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "messages/HartFrame.h"

// A received frame as the readers take it: the bytes given, then zeros up to
// the 512-byte buffer size. Held on the heap at exactly 512 bytes so that a
// read past the buffer is caught by the address sanitizer.
inline std::vector<uint8_t> FrameBuffer(std::initializer_list<uint8_t> bytes)
{
    std::vector<uint8_t> buffer(bytes);
    buffer.resize(kFrameBufferSize, 0);
    return buffer;
}

// A long-address reply with delimiter 0x86 (no expansion bytes): address
// 11 22 33 44 55, the command, the byte count, response code 0, device
// status 0; the payload starts at position 10.
inline std::vector<uint8_t> LongReply(uint8_t command, uint8_t byteCount, std::initializer_list<uint8_t> payload = {})
{
    std::vector<uint8_t> buffer = {0x86, 0x11, 0x22, 0x33, 0x44, 0x55, command, byteCount, 0x00, 0x00};
    const std::size_t header = buffer.size();
    buffer.resize(kFrameBufferSize, 0);
    std::copy(payload.begin(), payload.end(), buffer.begin() + static_cast<std::ptrdiff_t>(header));
    return buffer;
}
