#include "messages/HartIdentity.h"

#include "bytes/ByteOrder.h"
#include "messages/HartCommands.h"

std::optional<HartIdentity> ReadHartIdentity(const HartPayloadLayout& layout, const uint8_t* payload,
                                             std::size_t size)
{
    HartIdentity identity;
    std::optional<uint8_t> typeHigh;
    std::optional<uint8_t> typeLow;
    const bool isIdentity = VisitHartFields(layout, payload, size, [&](const HartField& field, const uint8_t* at) {
        if (field.kind == HartFieldKind::IdentityMarker) return at[0] == kExpansionCode;
        switch (field.role) {
        case HartFieldRole::Manufacturer:
            if (field.kind == HartFieldKind::Manufacturer8) {
                identity.manufacturer = at[0];
                typeHigh = at[0];
            } else {
                identity.manufacturer = GetBigEndian16(at);
            }
            break;
        case HartFieldRole::DeviceType:
            identity.deviceType = at[0];
            typeLow = at[0];
            break;
        case HartFieldRole::ExpandedDeviceType:
            identity.deviceType = GetBigEndian16(at);
            typeHigh = at[0];
            typeLow = at[1];
            break;
        case HartFieldRole::HartRevision:
            identity.hartRevision = at[0];
            break;
        case HartFieldRole::DeviceId:
            identity.deviceId = GetBigEndian24(at);
            break;
        default:
            break;
        }
        return true;
    });
    if (!isIdentity) return std::nullopt;
    if (typeHigh && typeLow) identity.expandedDeviceType = static_cast<uint16_t>(*typeHigh << 8 | *typeLow);
    if (identity.expandedDeviceType && identity.deviceId) {
        identity.longAddress = LongAddress(*identity.expandedDeviceType, *identity.deviceId);
    }
    return identity;
}

std::optional<HartIdentity> ReadHartIdentity(const uint8_t* payload, std::size_t size)
{
    const unsigned command = HartCmd::kReadUniqueIdentifier;
    const HartPayloadLayout* layout =
        FindHartPayloadLayout(command, HartLayoutRevision(command, payload, size, std::nullopt));
    return ReadHartIdentity(*layout, payload, size);
}
