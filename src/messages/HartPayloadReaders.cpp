#include "messages/HartPayloadReaders.h"

#include <optional>

#include "bytes/ByteOrder.h"
#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "messages/HartPayloadLayouts.h"
#include "text/TextError.h"

// Every position read below stays inside the 512-byte frame buffer: the
// payload starts at most at 13, and the furthest read, the last character of
// a Cmd 20 tag or the last entry byte of a Cmd 170 list with byte count 255,
// is at 13 + 252 = 265. Where each field sits comes from the reply layouts;
// the byte counts checked and the texts of a refusal are the readers' own.

namespace {

constexpr uint8_t kMinLongTagByteCount = 32;
constexpr uint8_t kMinPackedTagByteCount = 6;
constexpr uint8_t kMinGatewayDevicesByteCount = 17;

// Response code and device status come before the payload.
constexpr std::size_t kStatusBytes = 2;

// The payload's bytes as its byte count gives them (read from the buffer
// whatever arrived), at least 0.
std::size_t PayloadSize(uint8_t byteCount)
{
    return byteCount > kStatusBytes ? byteCount - kStatusBytes : 0;
}

// Where the field of the given role begins in the payload of command's
// reply, by its layout; field gives the layout's field. The bytes are read
// from the buffer as far as the reader's own checks of the byte count allow
// (a field may reach past the bytes that arrived: they read as the buffer
// holds them).
const uint8_t* FieldOfRole(unsigned command, HartFieldRole role, const uint8_t* payload,
                           const HartField** field = nullptr)
{
    const HartPayloadLayout* layout = FindHartPayloadLayout(command, 0);
    const std::optional<std::size_t> offset = layout ? FindHartFieldOffset(*layout, role, field) : std::nullopt;
    return offset ? payload + *offset : nullptr;
}

} // namespace

std::string GetHARTDeviceTag(const uint8_t* frame)
{
    if (frame == nullptr) throw CTextError("GetHARTDeviceTag Error: Invalid arguments.");
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::Payload);
    const uint8_t command = frame[at.command];
    const uint8_t byteCount = frame[at.byteCount];
    const uint8_t* payload = frame + at.payload;
    const std::size_t size = PayloadSize(byteCount);

    if (command == HartCmd::kReadLongTag && byteCount >= kMinLongTagByteCount) {
        // From the long tag's first byte, up to its first zero and at most
        // as many characters as the byte count leaves for the payload.
        const uint8_t* first = FieldOfRole(command, HartFieldRole::LongTag, payload);
        std::string tag;
        for (std::size_t i = 0; first != nullptr && i < size && first[i] != 0; ++i) {
            tag += static_cast<char>(first[i]);
        }
        return tag;
    }
    if (command == HartCmd::kReadTagDescriptorDate && byteCount >= kMinPackedTagByteCount) {
        const HartField* field = nullptr;
        const uint8_t* tag = FieldOfRole(command, HartFieldRole::Tag, payload, &field);
        if (tag != nullptr) return UnpackAscii(tag, static_cast<uint8_t>(field->size));
    }
    throw CTextError("GetHARTDeviceTag Error: Invalid Command Response.");
}

uint16_t GetGatewayNumOfDevices(const uint8_t* frame)
{
    if (frame == nullptr) throw CTextError("GetGatewayNumOfDevices Error: Invalid arguments.");
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::Payload);
    const uint8_t* count = frame[at.command] == HartCmd::kGatewayParameters &&
                                   frame[at.byteCount] >= kMinGatewayDevicesByteCount
                               ? FieldOfRole(HartCmd::kGatewayParameters, HartFieldRole::DeviceCount,
                                             frame + at.payload)
                               : nullptr;
    if (count == nullptr) throw CTextError("GetGatewayNumOfDevices Error: Invalid Command Response.");
    return GetBigEndian16(count);
}

std::vector<ConnectedDeviceEntry> ReadConnectedDeviceList(const uint8_t* frame)
{
    if (frame == nullptr) throw CTextError("GetConnectedDevices Error: Invalid arguments.");
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::DeviceList);
    if (frame[at.command] != HartCmd::kGatewayDeviceList) {
        throw CTextError("GetConnectedDevices received invalid response.");
    }
    std::vector<ConnectedDeviceEntry> entries;
    const std::size_t size = PayloadSize(frame[at.byteCount]);
    const uint8_t* list = FieldOfRole(HartCmd::kGatewayDeviceList, HartFieldRole::ConnectedDevices, frame + at.payload);
    if (list == nullptr || size < kHartDeviceListHeaderSize) return entries;
    const std::size_t count = (size - kHartDeviceListHeaderSize) / kHartDeviceListEntrySize;
    entries.reserve(count);
    const uint8_t* entry = list + kHartDeviceListHeaderSize;
    for (std::size_t i = 0; i < count; ++i, entry += kHartDeviceListEntrySize) {
        entries.push_back(ConnectedDeviceEntry{GetBigEndian16(entry), GetBigEndian24(entry + 2)});
    }
    return entries;
}
