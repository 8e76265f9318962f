#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "facts/ReplyFacts.h"

// Received messages for the facts tests: an 8-byte response header (HART PDU)
// and an ACK frame with its check byte.

inline constexpr HartLongAddress kDeviceA{0x26, 0x0A, 0x00, 0x00, 0x01};
inline constexpr HartLongAddress kDeviceB{0x26, 0x0A, 0x00, 0x00, 0x02};

using Bytes = std::vector<uint8_t>;

inline void AppendFloat(Bytes& bytes, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(bits >> shift));
}

inline Bytes UnitsValue(uint8_t units, float value)
{
    Bytes bytes{units};
    AppendFloat(bytes, value);
    return bytes;
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Four characters to three bytes, six bits each.
inline Bytes PackAscii(const std::string& text)
{
    Bytes packed;
    for (std::size_t i = 0; i + 3 < text.size() + 3; i += 4) {
        uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = i + j < text.size() ? text[i + j] : ' ';
            group = (group << 6) | (static_cast<uint8_t>(c) & 0x3F);
        }
        packed.push_back(static_cast<uint8_t>(group >> 16));
        packed.push_back(static_cast<uint8_t>(group >> 8));
        packed.push_back(static_cast<uint8_t>(group));
    }
    return packed;
}

inline Bytes Message(const Bytes& frame)
{
    const std::size_t total = frame.size() + 8;
    Bytes message{1, 1, 3, 0, 0, 1, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
    message.insert(message.end(), frame.begin(), frame.end());
    return message;
}

inline Bytes Frame(Bytes head, uint8_t command, const Bytes& payload, uint8_t responseCode, uint8_t deviceStatus)
{
    head.push_back(command);
    head.push_back(static_cast<uint8_t>(payload.size() + 2));
    head.push_back(responseCode);
    head.push_back(deviceStatus);
    head.insert(head.end(), payload.begin(), payload.end());
    uint8_t check = 0;
    for (uint8_t byte : head) check ^= byte;
    head.push_back(check);
    return Message(head);
}

inline Bytes LongReply(const HartLongAddress& address, uint8_t command, const Bytes& payload = {},
                       uint8_t responseCode = 0, uint8_t deviceStatus = 0)
{
    return Frame({0x86, static_cast<uint8_t>(address[0] | 0x80), address[1], address[2], address[3], address[4]},
                 command, payload, responseCode, deviceStatus);
}

inline Bytes ShortReply(uint8_t pollingAddress, uint8_t command, const Bytes& payload = {},
                        uint8_t responseCode = 0, uint8_t deviceStatus = 0)
{
    return Frame({0x06, static_cast<uint8_t>(pollingAddress | 0x80)}, command, payload, responseCode, deviceStatus);
}

// A HART 7 Cmd 0 payload of the device with this long address.
inline Bytes Identity7(const HartLongAddress& address, uint16_t manufacturer = 0x0026)
{
    return {254, address[0], address[1], 5, 7, 1, 2, 0x08, 0x00, address[2], address[3], address[4], 5, 4, 0, 1, 0,
            static_cast<uint8_t>(manufacturer >> 8), static_cast<uint8_t>(manufacturer), 0x00, 0x26, 1};
}

// A HART 5 Cmd 0 payload: manufacturer and device type, then the device ID.
inline Bytes Identity5(uint8_t manufacturer, uint8_t deviceType, uint32_t deviceId)
{
    return {254, manufacturer, deviceType, 5, 5, 1, 2, 0x08, 0x00, static_cast<uint8_t>(deviceId >> 16),
            static_cast<uint8_t>(deviceId >> 8), static_cast<uint8_t>(deviceId)};
}

inline ReplyFacts Facts(const Bytes& message, bool fromGateway = false, int64_t time = 1000)
{
    HartReplyContext context;
    context.fromGateway = fromGateway;
    return ReadReplyFacts(message.data(), message.size(), context, time);
}
