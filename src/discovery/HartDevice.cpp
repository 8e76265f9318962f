#include "discovery/HartDevice.h"

#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "messages/HartIdentity.h"
#include "text/TextError.h"

namespace {

// Response code, device status and the identity's first 10 payload bytes.
constexpr uint8_t kMinIdentityByteCount = 12;

} // namespace

CHartDevice::CHartDevice(uint16_t expandedDeviceType, uint32_t deviceId, uint8_t hartRevision, CHartDevice* parent)
    : m_expandedDeviceType(expandedDeviceType), m_deviceId(deviceId), m_hartRevision(hartRevision),
      m_pParent(parent)
{
}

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
