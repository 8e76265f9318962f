#pragma once

#include <cstddef>
#include <cstdint>

// Messages over a byte stream (TCP, TLS): each message is cut out of the
// stream by its own header, whose bytes 6-7 hold the length of the whole
// message (header included), big-endian. Pure functions, no I/O.

constexpr std::size_t kStreamHeaderSize = 8;
constexpr std::size_t kStreamByteCountOffset = 6;

// What the bytes at the front of a stream say about the next message.
enum class StreamFrameState {
    NeedMore, // not yet a whole message: `length` bytes are needed in all
    Whole,    // a whole message of `length` bytes is there
    TooLong,  // its byte count is above the most the receiver takes (`length` says how many it claims)
    TooShort, // its byte count is below the header's 8 bytes (`length` is that count)
};

struct StreamFrame {
    StreamFrameState state = StreamFrameState::NeedMore;
    std::size_t length = kStreamHeaderSize;
};

// The next message of the stream whose first `available` bytes are at
// `bytes`, for a receiver that takes messages of at most maxLength bytes.
// Reads no byte past `available`. The header's byte count is judged as soon
// as the 8 header bytes are there, before any data arrives.
StreamFrame CutStreamFrame(const uint8_t* bytes, std::size_t available, std::size_t maxLength);
