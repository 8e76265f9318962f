#include "session/ExchangeLane.h"

#include <optional>

#include "messages/HartCommands.h"
#include "messages/HartFrame.h"

namespace {

// The master and burst bits of a frame's first address byte.
constexpr uint8_t kAddressBitsMask = 0x3F;
constexpr uint8_t kLongFrameBit = 0x80;

uint64_t LoopKey(unsigned card, unsigned channel)
{
    return (static_cast<uint64_t>(card) << 8) | (channel & 0xFFu);
}

} // namespace

ExchangeLane RequestLane(const uint8_t* frame, std::size_t length, const std::vector<DeviceRecord>& devices)
{
    ExchangeLane lane;
    if (frame == nullptr || length == 0) return lane;
    const bool longFrame = (frame[0] & kLongFrameBit) != 0;
    const HartFrameLayout layout = ReadFrameLayout(frame[0], FrameReading::Explained);
    if (length <= layout.byteCount) return lane;
    const uint8_t command = frame[layout.command];
    const std::size_t dataLength = frame[layout.byteCount];
    const std::size_t data = layout.byteCount + 1;
    // A request to a sub-device names its loop itself.
    if (command == HartCmd::kSendCommandToSubDevice && dataLength >= 2 && length >= data + 2) {
        lane.kind = ExchangeLane::Kind::Loop;
        lane.key = LoopKey(frame[data], frame[data + 1]);
        return lane;
    }
    if (!longFrame) {
        lane.kind = ExchangeLane::Kind::PollingAddress;
        lane.key = frame[1] & kAddressBitsMask;
        return lane;
    }
    HartLongAddress address{};
    for (std::size_t i = 0; i < address.size(); ++i) address[i] = frame[1 + i];
    address[0] &= kAddressBitsMask;
    for (const DeviceRecord& device : devices) {
        if (!device.longAddress || !device.ioCard || !device.ioChannel) continue;
        HartLongAddress known = *device.longAddress;
        known[0] &= kAddressBitsMask;
        if (known != address) continue;
        lane.kind = ExchangeLane::Kind::Loop;
        lane.key = LoopKey(*device.ioCard, *device.ioChannel);
        return lane;
    }
    lane.kind = ExchangeLane::Kind::LongAddress;
    for (uint8_t byte : address) lane.key = (lane.key << 8) | byte;
    return lane;
}
