#include "messages/HartIdentity.h"

#include "bytes/ByteOrder.h"
#include "messages/HartCommands.h"

std::optional<HartIdentity> ReadHartIdentity(const HartPayloadLayout& layout, const uint8_t* payload,
                                             std::size_t size)
{
    // Each field at its place in the layout, as far as the payload holds it.
    const auto bytes = [&](HartFieldRole role, const HartField** field = nullptr) {
        return FindHartFieldBytes(layout, role, payload, size, field);
    };
    if (const uint8_t* marker = bytes(HartFieldRole::IdentityMarker); marker != nullptr && *marker != kExpansionCode)
        return std::nullopt;
    std::optional<HartIdentity> read(std::in_place);
    HartIdentity& identity = *read;
    // The expanded device type's bytes: before HART 7 the manufacturer and
    // the device type.
    int typeHigh = -1;
    int typeLow = -1;
    const HartField* manufacturerField = nullptr;
    if (const uint8_t* at = bytes(HartFieldRole::Manufacturer, &manufacturerField)) {
        if (manufacturerField->kind == HartFieldKind::Manufacturer8) {
            identity.manufacturer = at[0];
            typeHigh = at[0];
        } else {
            identity.manufacturer = GetBigEndian16(at);
        }
    }
    if (const uint8_t* at = bytes(HartFieldRole::DeviceType)) {
        identity.deviceType = at[0];
        typeLow = at[0];
    }
    if (const uint8_t* at = bytes(HartFieldRole::ExpandedDeviceType)) {
        identity.deviceType = GetBigEndian16(at);
        typeHigh = at[0];
        typeLow = at[1];
    }
    if (const uint8_t* at = bytes(HartFieldRole::HartRevision)) identity.hartRevision = at[0];
    if (const uint8_t* at = bytes(HartFieldRole::DeviceId)) identity.deviceId = GetBigEndian24(at);
    if (typeHigh >= 0 && typeLow >= 0) {
        identity.expandedDeviceType = static_cast<uint16_t>(typeHigh << 8 | typeLow);
        if (identity.deviceId) identity.longAddress = LongAddress(*identity.expandedDeviceType, *identity.deviceId);
    }
    return read;
}

std::optional<HartIdentity> ReadHartIdentity(const uint8_t* payload, std::size_t size)
{
    const unsigned command = HartCmd::kReadUniqueIdentifier;
    const HartPayloadLayout* layout =
        FindHartPayloadLayout(command, HartLayoutRevision(command, payload, size, std::nullopt));
    return ReadHartIdentity(*layout, payload, size);
}
