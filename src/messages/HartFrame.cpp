#include "messages/HartFrame.h"

#include "bytes/ByteOrder.h"
#include "messages/TextError.h"

namespace {

constexpr uint8_t kLongAddressDelimiter = 0x82;
constexpr std::size_t kRequestHeaderSize = 8; // delimiter, 5 address bytes, command, byte count
constexpr std::size_t kMaxByteCount = 255;

// Long-address positions with n expansion bytes after the address.
FramePositions LongPositions(uint8_t delimiter)
{
    const std::size_t n = (delimiter >> 5) & 3;
    return FramePositions{6 + n, 7 + n, 8 + n, 9 + n, 10 + n};
}

} // namespace

FramePositions ReadFramePositions(uint8_t delimiter)
{
    if (delimiter & kLongAddressFlag) return LongPositions(delimiter);
    // A short-address frame is read as if it had no expansion bytes.
    return FramePositions{2, 3, 4, 5, 6};
}

HartFrameLayout ReadHartFrameLayout(uint8_t delimiter)
{
    HartFrameLayout at{};
    at.longAddress = (delimiter & kLongAddressFlag) != 0;
    at.addressSize = at.longAddress ? 5 : 1;
    at.expansion = (delimiter >> 5) & 3;
    at.command = 1 + at.addressSize + at.expansion;
    at.byteCount = at.command + 1;
    at.data = at.byteCount + 1;
    return at;
}

std::size_t CountPreambles(const uint8_t* bytes, std::size_t count)
{
    std::size_t preambles = 0;
    while (bytes != nullptr && preambles < count && bytes[preambles] == kPreambleByte) ++preambles;
    return preambles;
}

FramePositions ReadLongFramePositions(uint8_t delimiter)
{
    return LongPositions(delimiter);
}

std::vector<uint8_t> BuildRequestFrame(uint16_t expandedDeviceType, uint32_t deviceId, uint16_t command,
                                       const uint8_t* data, std::size_t dataCount)
{
    if (data == nullptr) dataCount = 0;
    const bool extended = command > kMaxDirectCommand;
    const std::size_t byteCount = dataCount + (extended ? 2 : 0);
    if (byteCount > kMaxByteCount) {
        throw CTextError("BuildRequestFrame Error: Too many data bytes.");
    }

    std::vector<uint8_t> frame;
    frame.reserve(kRequestHeaderSize + byteCount + 1);
    frame.push_back(kLongAddressDelimiter);
    frame.push_back(static_cast<uint8_t>(0x80 | ((expandedDeviceType >> 8) & 0x3F)));
    frame.push_back(static_cast<uint8_t>(expandedDeviceType & 0xFF));
    AppendBigEndian24(frame, deviceId);
    frame.push_back(extended ? kExtendedCommand : static_cast<uint8_t>(command));
    frame.push_back(static_cast<uint8_t>(byteCount));
    if (extended) AppendBigEndian16(frame, command);
    frame.insert(frame.end(), data, data + dataCount);
    // Over the whole frame: with a large byte count it is longer than the
    // 255 bytes an 8-bit count reaches.
    frame.push_back(XorCheckByte(frame.data(), frame.size()));
    return frame;
}

uint8_t CalcCheckByte(const uint8_t* bytes, uint8_t count)
{
    if (bytes == nullptr) return 0;
    return XorCheckByte(bytes, count);
}

uint8_t XorCheckByte(const uint8_t* bytes, std::size_t count)
{
    uint8_t check = 0;
    for (std::size_t i = 0; i < count; ++i) check ^= bytes[i];
    return check;
}

bool HexDigitValue(char character, uint8_t& value)
{
    if (character >= '0' && character <= '9') {
        value = static_cast<uint8_t>(character - '0');
        return true;
    }
    if (character >= 'a' && character <= 'f') {
        value = static_cast<uint8_t>(character - 'a' + 10);
        return true;
    }
    if (character >= 'A' && character <= 'F') {
        value = static_cast<uint8_t>(character - 'A' + 10);
        return true;
    }
    return false;
}
