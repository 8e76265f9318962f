#pragma once

#include <cstddef>
#include <cstdint>

#include "messages/HartFrame.h"

// Whether a received frame's check byte arrived, and whether it is the
// exclusive OR of the frame's bytes before it.
enum class FrameCheck : uint8_t {
    Missing, // the frame ends before it
    Right,
    Wrong,
};

// A received HART frame as it is read once: where it starts past its
// preamble bytes, its parts under the reading the reply decoder, the facts
// and the exchange context share (FrameReading::Explained), and its check
// byte. Positions only, no pointers: the value is copied with the message it
// belongs to. Its readers find what else they need (an address, the payload's
// fields) in the frame's bytes at the places it gives.
struct HartReplyFrame {
    std::size_t start = 0;  // the preamble bytes before the delimiter
    std::size_t length = 0; // the frame's bytes that arrived, from its delimiter
    // The delimiter, the address, the command and the byte count arrived
    // (length > at.byteCount); nothing below is set otherwise.
    bool whole = false;
    HartFrameLayout at{};
    uint8_t frameType = 0;
    bool isReply = false; // an ACK or burst frame: its data begins with the two status bytes
    unsigned command = 0;
    std::size_t byteCount = 0;
    std::size_t dataArrived = 0; // of the byte count's data, at most byteCount
    // The byte at the response code's place, once it arrived (0 before).
    uint8_t responseCode = 0;
    // A reply whose byte count holds both status bytes and whose device
    // status arrived: the device status and the payload (the data past
    // them, as far as it arrived and the count claims it).
    bool hasStatus = false;
    uint8_t deviceStatus = 0;
    std::size_t payloadSize = 0;
    // The check byte at at.data + byteCount, and the one the bytes before it give.
    FrameCheck check = FrameCheck::Missing;
    std::size_t checkAt = 0;
    uint8_t expectedCheckByte = 0;
};

// The frame in count bytes (a message's data): any preamble bytes, then a
// frame from its delimiter. Reads nothing past count; no bytes give a frame
// of length 0. The second form reads it into a value held already (every
// field is written).
HartReplyFrame ReadHartReplyFrame(const uint8_t* bytes, std::size_t count);
void ReadHartReplyFrame(const uint8_t* bytes, std::size_t count, HartReplyFrame& read);

// The same for bytes that begin with the delimiter itself (a sub-device's
// reply inside a Cmd 77 reply): no preamble bytes are looked for.
HartReplyFrame ReadHartFrameAt(const uint8_t* frame, std::size_t length);
