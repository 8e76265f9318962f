#pragma once

#include <cstddef>
#include <cstdint>

// What is wrong with a published message's frame, as the session tells it:
// the facts take nothing from a frame whose check byte is wrong, nor the
// fields of one cut short.
enum class PublishedFlaw {
    None,
    NotAFrame,      // no HART frame with its status bytes (too short, not a reply frame)
    CutShort,       // fewer bytes arrived than the frame's byte count says
    WrongCheckByte, // the check byte is not the exclusive OR of the bytes before it
};

// The flaw of a received message (8-byte header, then the frame). Pure;
// never reads past length.
PublishedFlaw FindPublishedFlaw(const uint8_t* datagram, std::size_t length);
