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

// Bits 4-3 of the delimiter: the physical layer type, 0 (asynchronous) in the
// frames the program builds.
constexpr unsigned kPhysicalLayerShift = 3;
constexpr uint8_t kPhysicalLayerMask = 0x03;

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

// Commands above this number are sent as command 31 (HartCmd::kExtendedCommand)
// with the number as the first two data bytes.
constexpr unsigned kMaxDirectCommand = 253;

// The first address byte without its master (bit 7) and burst-mode (bit 6)
// bits: a short frame's polling address, a long address's first 6 bits.
constexpr uint8_t kAddressMask = 0x3F;
// Bit 6 of the first address byte of a reply: the device is in burst mode.
constexpr uint8_t kBurstModeBit = 0x40;

// A device's 5-byte long address (the first byte without its master and
// burst-mode bits).
using HartLongAddress = std::array<uint8_t, 5>;

// The long address of a device: the low 6 bits of its expanded device type's
// high byte, the type's low byte, then the 24-bit device ID (most significant
// byte first; bits above 24 are not part of it).
HartLongAddress LongAddress(uint16_t expandedDeviceType, uint32_t deviceId);

// The three ways the program reads a received frame, side by side. With
// n = (delimiter >> 5) & 3 expansion bytes and bit 7 for a long address:
//   reading     short-address frame         long-address frame
//   Payload     command 2 (n ignored)       command 6 + n
//   Explained   command 2 + n               command 6 + n
//   DeviceList  command 6 + n (read long whatever bit 7 says)
// and the byte count, response code, device status and payload follow the
// command one by one.
enum class FrameReading {
    // GetResponseCode, the payload readers and discovery: a short frame is
    // read as if it had no expansion bytes.
    Payload,
    // The reply decoder, the facts and the exchange context: the expansion
    // bytes follow the address in both address forms.
    Explained,
    // The connected-device list reply (Cmd 170), the one exception to the
    // Payload reading: always a long-address frame.
    DeviceList,
};

// A received frame's layout under one reading, counted from the delimiter:
// the address, the expansion bytes the reading counts, the command, the byte
// count, then the data (a reply's response code and device status, then its
// payload).
struct HartFrameLayout {
    bool longAddress;        // the reading takes the address as 5 bytes
    std::size_t addressSize; // 5 or 1
    std::size_t expansion;   // expansion bytes counted
    std::size_t command;
    std::size_t byteCount;
    std::size_t data;        // = responseCode
    std::size_t responseCode;
    std::size_t deviceStatus;
    std::size_t payload;
};
// Inline, as every reply is read through it.
inline HartFrameLayout ReadFrameLayout(uint8_t delimiter, FrameReading reading)
{
    constexpr std::size_t kLongAddressSize = 5;
    constexpr std::size_t kShortAddressSize = 1;
    const bool longFrame = (delimiter & kLongAddressFlag) != 0;
    const std::size_t expansion = (delimiter >> 5) & 3;
    HartFrameLayout at{};
    at.longAddress = longFrame || reading == FrameReading::DeviceList;
    at.addressSize = at.longAddress ? kLongAddressSize : kShortAddressSize;
    at.expansion = at.longAddress || reading == FrameReading::Explained ? expansion : 0;
    at.command = 1 + at.addressSize + at.expansion;
    at.byteCount = at.command + 1;
    at.data = at.byteCount + 1;
    at.responseCode = at.data;
    at.deviceStatus = at.data + 1;
    at.payload = at.data + 2;
    return at;
}

// How many of the first count bytes are leading preamble bytes.
std::size_t CountPreambles(const uint8_t* bytes, std::size_t count);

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

// Whether count bytes (a message's data) hold, after any preamble bytes, a
// whole frame as the reply decoder reads it (FrameReading::Explained): its
// byte count's data and then a check byte that is the exclusive OR of the
// frame's bytes before it. False for bytes too few to hold one.
bool HoldsFrameWithRightCheckByte(const uint8_t* bytes, std::size_t count);

// The check byte of the first count bytes, as the program's request frames
// take it (an 8-bit count); 0 for a count of 0 or no bytes.
uint8_t CalcCheckByte(const uint8_t* bytes, uint8_t count);

namespace hart_frame_detail {

// The value of every hexadecimal digit, upper or lower case; kNotADigit for
// any other character.
inline constexpr uint8_t kNotADigit = 0xFF;

struct HexDigitTable {
    uint8_t values[256];
};

constexpr HexDigitTable MakeHexDigitTable()
{
    HexDigitTable table{};
    for (int character = 0; character < 256; ++character) {
        uint8_t value = kNotADigit;
        if (character >= '0' && character <= '9') value = static_cast<uint8_t>(character - '0');
        if (character >= 'a' && character <= 'f') value = static_cast<uint8_t>(character - 'a' + 10);
        if (character >= 'A' && character <= 'F') value = static_cast<uint8_t>(character - 'A' + 10);
        table.values[character] = value;
    }
    return table;
}

inline constexpr HexDigitTable kHexDigits = MakeHexDigitTable();

} // namespace hart_frame_detail

// '0'-'9', 'a'-'f', 'A'-'F' set value and give true; anything else gives
// false and leaves value untouched. Inline, as every digit of a request
// line is read through it.
inline bool HexDigitValue(char character, uint8_t& value)
{
    const uint8_t digit = hart_frame_detail::kHexDigits.values[static_cast<unsigned char>(character)];
    if (digit == hart_frame_detail::kNotADigit) return false;
    value = digit;
    return true;
}

// The one reader of a digit pair, as the Send data and the request lines
// take them: the byte of the two hexadecimal digits first and second. False
// when one is not a hexadecimal digit, with bad the index (0 or 1) of the
// first that is not; byte is then untouched.
inline bool ReadHexDigitPair(char first, char second, uint8_t& byte, std::size_t& bad)
{
    uint8_t high = 0;
    uint8_t low = 0;
    if (!HexDigitValue(first, high)) {
        bad = 0;
        return false;
    }
    if (!HexDigitValue(second, low)) {
        bad = 1;
        return false;
    }
    byte = static_cast<uint8_t>(high * 16 + low);
    return true;
}
