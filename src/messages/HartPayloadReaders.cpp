#include "messages/HartPayloadReaders.h"

#include "bytes/ByteOrder.h"
#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "messages/HartIdentity.h"
#include "text/TextError.h"

// Every position read below stays inside the 512-byte frame buffer: the
// payload starts at most at 13, and the furthest read, the last character of
// a Cmd 20 tag or the last entry byte of a Cmd 170 list with byte count 255,
// is at 13 + 252 = 265.

namespace {

constexpr uint8_t kMinIdentityByteCount = 12;
constexpr uint8_t kMinLongTagByteCount = 32;
constexpr uint8_t kMinPackedTagByteCount = 6;
constexpr uint8_t kMinGatewayDevicesByteCount = 17;

constexpr uint8_t kPackedTagBytes = 6;
// Response code and device status come before the payload.
constexpr std::size_t kStatusBytes = 2;
// Of a device list reply's payload: entry count and index before the entries.
constexpr std::size_t kListHeaderBytes = 3;
// Expanded device type (2 bytes) and device ID (3 bytes).
constexpr std::size_t kListEntryBytes = 5;

} // namespace

std::unique_ptr<CHartDevice> CreateHartDevice(const uint8_t* frame, CHartDevice* parent)
{
    if (frame == nullptr) throw CTextError("CreateHartDevice Error: Invalid arguments.");
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::Payload);
    if (frame[at.byteCount] < kMinIdentityByteCount || frame[at.command] != HartCmd::kReadUniqueIdentifier) {
        throw CTextError("CreateHartDevice Error: Invalid Command Response.");
    }
    const uint8_t* payload = frame + at.payload;
    if (payload[0] != kExpansionCode) throw CTextError("CreateHartDevice Error: Invalid Target Hart Device.");

    // The first kHartIdentitySize bytes are in the buffer (whatever the byte
    // count says) and hold the type, the revision and the ID in every layout.
    const HartIdentity identity = *ReadHartIdentity(payload, kHartIdentitySize);
    return std::make_unique<CHartDevice>(*identity.expandedDeviceType, *identity.deviceId,
                                         static_cast<uint8_t>(*identity.hartRevision), parent);
}

std::string GetHARTDeviceTag(const uint8_t* frame)
{
    if (frame == nullptr) throw CTextError("GetHARTDeviceTag Error: Invalid arguments.");
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::Payload);
    const uint8_t command = frame[at.command];
    const uint8_t byteCount = frame[at.byteCount];
    const uint8_t* payload = frame + at.payload;

    if (command == HartCmd::kReadLongTag && byteCount >= kMinLongTagByteCount) {
        std::string tag;
        const std::size_t maxLength = byteCount - kStatusBytes;
        for (std::size_t i = 0; i < maxLength && payload[i] != 0; ++i) {
            tag += static_cast<char>(payload[i]);
        }
        return tag;
    }
    if (command == HartCmd::kReadTagDescriptorDate && byteCount >= kMinPackedTagByteCount) {
        return UnpackAscii(payload, kPackedTagBytes);
    }
    throw CTextError("GetHARTDeviceTag Error: Invalid Command Response.");
}

std::string UnpackAscii(const uint8_t* bytes, uint8_t count)
{
    std::string text;
    if (bytes == nullptr) return text;
    const std::size_t groups = count / 3;
    text.reserve(groups * 4);
    for (std::size_t g = 0; g < groups; ++g) {
        const uint8_t b0 = bytes[3 * g];
        const uint8_t b1 = bytes[3 * g + 1];
        const uint8_t b2 = bytes[3 * g + 2];
        const uint8_t values[4] = {
            static_cast<uint8_t>(b0 >> 2),
            static_cast<uint8_t>(((b0 & 3) << 4) | (b1 >> 4)),
            static_cast<uint8_t>(((b1 & 15) << 2) | (b2 >> 6)),
            static_cast<uint8_t>(b2 & 63),
        };
        for (uint8_t v : values) {
            // 0-31 become 0x40-0x5F, 32-63 stay 0x20-0x3F.
            text += static_cast<char>(v | ((~v & 0x20) << 1));
        }
    }
    return text;
}

uint16_t GetGatewayNumOfDevices(const uint8_t* frame)
{
    if (frame == nullptr) throw CTextError("GetGatewayNumOfDevices Error: Invalid arguments.");
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::Payload);
    if (frame[at.command] != HartCmd::kGatewayParameters || frame[at.byteCount] < kMinGatewayDevicesByteCount) {
        throw CTextError("GetGatewayNumOfDevices Error: Invalid Command Response.");
    }
    const uint8_t* payload = frame + at.payload;
    return GetBigEndian16(payload + 8);
}

std::vector<ConnectedDeviceEntry> ReadConnectedDeviceList(const uint8_t* frame)
{
    if (frame == nullptr) throw CTextError("GetConnectedDevices Error: Invalid arguments.");
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::DeviceList);
    if (frame[at.command] != HartCmd::kGatewayDeviceList) {
        throw CTextError("GetConnectedDevices received invalid response.");
    }
    std::vector<ConnectedDeviceEntry> entries;
    const std::size_t byteCount = frame[at.byteCount];
    if (byteCount < kStatusBytes + kListHeaderBytes) return entries;
    const std::size_t count = (byteCount - kStatusBytes - kListHeaderBytes) / kListEntryBytes;
    entries.reserve(count);
    const uint8_t* entry = frame + at.payload + kListHeaderBytes;
    for (std::size_t i = 0; i < count; ++i, entry += kListEntryBytes) {
        entries.push_back(ConnectedDeviceEntry{GetBigEndian16(entry), GetBigEndian24(entry + 2)});
    }
    return entries;
}
