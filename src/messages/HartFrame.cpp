#include "messages/HartFrame.h"

#include <cstring>

#include "bytes/ByteOrder.h"
#include "messages/HartCommands.h"
#include "text/TextError.h"

namespace {

constexpr uint8_t kLongAddressDelimiter = 0x82;
// Bit 7 of a request's first address byte: it comes from the primary master.
constexpr uint8_t kPrimaryMasterBit = 0x80;
constexpr std::size_t kRequestHeaderSize = 8; // delimiter, 5 address bytes, command, byte count
constexpr std::size_t kMaxByteCount = 255;

} // namespace

HartLongAddress LongAddress(uint16_t expandedDeviceType, uint32_t deviceId)
{
    return HartLongAddress{static_cast<uint8_t>((expandedDeviceType >> 8) & kAddressMask),
                           static_cast<uint8_t>(expandedDeviceType & 0xFF), static_cast<uint8_t>(deviceId >> 16),
                           static_cast<uint8_t>(deviceId >> 8), static_cast<uint8_t>(deviceId)};
}

std::size_t CountPreambles(const uint8_t* bytes, std::size_t count)
{
    std::size_t preambles = 0;
    while (bytes != nullptr && preambles < count && bytes[preambles] == kPreambleByte) ++preambles;
    return preambles;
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
    HartLongAddress address = LongAddress(expandedDeviceType, deviceId);
    address[0] |= kPrimaryMasterBit;
    frame.insert(frame.end(), address.begin(), address.end());
    frame.push_back(static_cast<uint8_t>(extended ? HartCmd::kExtendedCommand : command));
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
    // Eight bytes at a time, then four, two and one, the word's bytes folded
    // into one at the end (the exclusive OR of bytes does not care where in
    // the word each one sat).
    uint64_t words = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        words ^= word;
    }
    if (i + 4 <= count) {
        uint32_t word = 0;
        std::memcpy(&word, bytes + i, 4);
        words ^= word;
        i += 4;
    }
    if (i + 2 <= count) {
        uint16_t word = 0;
        std::memcpy(&word, bytes + i, 2);
        words ^= word;
        i += 2;
    }
    if (i < count) words ^= bytes[i];
    words ^= words >> 32;
    words ^= words >> 16;
    words ^= words >> 8;
    return static_cast<uint8_t>(words);
}


bool HoldsFrameWithRightCheckByte(const uint8_t* bytes, std::size_t count)
{
    if (bytes == nullptr) return false;
    const std::size_t start = CountPreambles(bytes, count);
    const uint8_t* frame = bytes + start;
    const std::size_t length = count - start;
    if (length == 0) return false;
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::Explained);
    if (length <= at.byteCount) return false;
    const std::size_t checkAt = at.data + frame[at.byteCount];
    return checkAt < length && frame[checkAt] == XorCheckByte(frame, checkAt);
}
