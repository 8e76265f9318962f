#include "messages/HartSubDeviceCommand.h"

#include "text/Format.h"
#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "text/TextError.h"

namespace {

// Card, channel and preamble count before the carried frame.
constexpr std::size_t kLeadingBytes = 3;
constexpr std::size_t kMaxDataBytes = 255;
// The smallest frame: delimiter, address, command, byte count, check byte.
constexpr std::size_t kMinFrame = 5;

} // namespace

std::vector<uint8_t> WrapInSubDeviceCommand(uint16_t expandedDeviceType, uint32_t deviceId, HartIoChannel where,
                                            const std::vector<uint8_t>& frame)
{
    // The carried frame without its check byte.
    if (frame.size() < kMinFrame || frame.size() - 1 + kLeadingBytes > kMaxDataBytes) {
        throw CTextError(FormatText("Cmd 77 cannot carry a request of %zu bytes.", frame.size()));
    }
    std::vector<uint8_t> data{where.card, where.channel, kSubDeviceCommandPreambles};
    data.insert(data.end(), frame.begin(), frame.end() - 1);
    return BuildRequestFrame(expandedDeviceType, deviceId, HartCmd::kSendCommandToSubDevice, data.data(),
                             data.size());
}
