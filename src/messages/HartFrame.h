#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// HART frames as the program builds and reads them: no preamble, no expansion
// bytes in requests; the frame begins with its delimiter.

// Bit 7 of the delimiter: the frame carries a long (5-byte) address.
constexpr uint8_t kLongAddressFlag = 0x80;

// The frame type in the low three bits of the delimiter.
constexpr uint8_t kFrameTypeMask = 0x07;
constexpr uint8_t kFrameTypeBack = 1; // burst, device to master
constexpr uint8_t kFrameTypeStx = 2;  // master to device
constexpr uint8_t kFrameTypeAck = 6;  // device to master

// A preamble byte; a frame may follow any number of them.
constexpr uint8_t kPreambleByte = 0xFF;

// Bit 7 of a reply's first status byte: a communication error (the other
// bits name it) instead of a response code.
constexpr uint8_t kCommunicationErrorBit = 0x80;

// Byte 0 of a Cmd 0 reply's payload.
constexpr uint8_t kExpansionCode = 254;

// The frame buffer every reader takes: a message's data followed by zeros.
constexpr std::size_t kFrameBufferSize = 512;

// The short-address Cmd 0 request to the gateway: 02 80 00 00 82.
constexpr std::array<uint8_t, 5> kShortCmd0Frame = {0x02, 0x80, 0x00, 0x00, 0x82};

// Commands above this number are sent as command 31 with the number as the
// first two data bytes.
constexpr unsigned kMaxDirectCommand = 253;
constexpr uint8_t kExtendedCommand = 31;

// Frame positions of a received frame, counted from the delimiter.
struct FramePositions {
    std::size_t command;
    std::size_t byteCount;
    std::size_t responseCode;
    std::size_t deviceStatus;
    std::size_t payload;
};

// The frame reading rule: with n = (delimiter >> 5) & 3, a long-address frame
// (bit 7 set) has its command at 6 + n, byte count 7 + n, response code 8 + n,
// device status 9 + n, payload 10 + n; a short-address frame 2, 3, 4, 5, 6.
FramePositions ReadFramePositions(uint8_t delimiter);

// A frame's layout as the reply decoder and the facts read it, counted from
// the delimiter: the address (5 bytes when bit 7 is set, else 1), then
// (delimiter >> 5) & 3 expansion bytes in both address forms, the command,
// the byte count, and the data (a reply's two status bytes, then its
// payload). Identity, tags and the device list keep the rule above.
struct HartFrameLayout {
    bool longAddress;
    std::size_t addressSize;
    std::size_t expansion;
    std::size_t command;
    std::size_t byteCount;
    std::size_t data;
};
HartFrameLayout ReadHartFrameLayout(uint8_t delimiter);

// How many of the first count bytes are leading preamble bytes.
std::size_t CountPreambles(const uint8_t* bytes, std::size_t count);

// The one exception to the rule: the connected-device list reply (Cmd 170) is
// read as a long-address frame whatever bit 7 of its delimiter says.
FramePositions ReadLongFramePositions(uint8_t delimiter);

// The long-address request frame with its check byte: 9 + byte count bytes.
// A command above 253 goes out as command 31 with the number (most
// significant byte first) before the data. No data pointer means no data.
// Throws CTextError "BuildRequestFrame Error: Too many data bytes." when the
// byte count (data plus the two extra bytes) would exceed 255.
std::vector<uint8_t> BuildRequestFrame(uint16_t expandedDeviceType, uint32_t deviceId, uint16_t command,
                                       const uint8_t* data, std::size_t dataCount);

// The check byte of a frame: the exclusive OR of the first count bytes (any
// number of them); 0 for a count of 0.
uint8_t XorCheckByte(const uint8_t* bytes, std::size_t count);

// The check byte of the first count bytes, as the program's request frames
// take it (an 8-bit count); 0 for a count of 0 or no bytes.
uint8_t CalcCheckByte(const uint8_t* bytes, uint8_t count);

// '0'-'9', 'a'-'f', 'A'-'F' set value and give true; anything else gives
// false and leaves value untouched.
bool HexDigitValue(char character, uint8_t& value);
