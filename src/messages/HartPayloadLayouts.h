#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "messages/HartCodeTable.h"

// The payload layouts of the replies the decoder explains, as data: for each
// command a list of fields, read front to back. Write commands have the layout
// of the fields they echo.

enum class HartFieldKind {
    Byte,          // "name N"
    Hex8,          // "name 0xNN"
    Word,          // 16 bits, "name N"
    Hex16,         // 16 bits, "name 0xNNNN"
    Number24,      // 24 bits, "name N"
    DeviceId,      // 24 bits, "name 0xNNNNNN"
    Float,         // "name V" followed by the field's suffix (may be empty)
    Units,         // a units code; later Value fields are in these units
    Value,         // a float in the units of the last Units field
    UnitsValue,    // a units code, then a float: "name V units"
    Code,          // one byte named by the table: "name text (N)"
    Bits,          // one byte of bits named by the table: "name 0xNN (bits)"
    Manufacturer8, // "name text (N)" from the manufacturer table
    Manufacturer16,
    HardwareSignalling, // hardware revision (bits 7-3) and physical signalling (2-0)
    IdentityMarker,     // must be 254
    VariableCode,       // a device variable code: "name N" or "name PV (246)"
    PackedAscii,        // size bytes of packed ASCII, quoted
    Latin1,             // size bytes of text, up to its first zero, quoted
    HexBytes,           // size bytes as hex
    Date,               // day, month, year - 1900
    Time,               // 32 bits in 1/32 ms
    Period,             // 32 bits in 1/32 ms, "name V s"
    DeviceVariableSlots, // Cmd 9: 8-byte slots until the 4-byte time stamp
    VariableSlots,       // Cmd 33: 6-byte slots (code, units, value)
    DeviceList,          // gateway list: count and index, then 5-byte entries
    Rest,                // whatever is left, as hex
};

// What a field means to code that takes facts from a reply (the identity,
// the tags, the process values), as a dissector registers field ids: code
// selects fields by their role, never by their name, which is only the label
// the decoder shows. A field only shown has None. The kind still says how its
// bytes are read.
enum class HartFieldRole {
    None,
    IdentityMarker,     // byte 0 of an identity, 254
    Manufacturer,       // 8 bits before HART 7 (also the expanded device type's high byte), 16 from HART 7
    DeviceType,         // 8 bits before HART 7 (the expanded device type's low byte)
    ExpandedDeviceType, // 16 bits from HART 7
    HartRevision,
    DeviceId,
    Tag,                // packed ASCII
    LongTag,            // Latin-1, up to its first zero
    DeviceRevision,     // a byte of the identity
    SoftwareRevision,   // a byte of the identity
    Descriptor,         // packed ASCII
    Date,               // day, month, year - 1900
    FinalAssemblyNumber,        // 24 bits
    ConfigurationChangeCounter, // 16 bits
    LoopCurrent,        // a float in mA
    PercentOfRange,     // a float in percent
    PrimaryVariable,    // a units code, then a float
    SecondaryVariable,
    TertiaryVariable,
    QuaternaryVariable,
    DeviceVariableSlot, // Cmd 9: code, classification, units, value, status
    VariableSlot,       // Cmd 33: code, units, value
    DeviceCount,        // the gateway's Cmd 128: how many devices it reports, 16 bits
    ConnectedDevices,   // the gateway's Cmd 170: its list (kHartDeviceList*)
    SubDeviceIndex,     // Cmd 84: the sub-device's index in its I/O system
    IoCard,             // Cmd 77, 84: the I/O card of a sub-device
    IoChannel,          // Cmd 77, 84: its channel on that card
};
constexpr std::size_t kHartFieldRoleCount = static_cast<std::size_t>(HartFieldRole::IoChannel) + 1;

struct HartField {
    HartFieldKind kind;
    const char* name;
    const HartCodeTable* table = nullptr;
    std::size_t size = 0;       // for PackedAscii, Latin1, HexBytes
    const char* suffix = "";    // for Float
    HartFieldRole role = HartFieldRole::None;
};

// Where a layout's fields sit, worked out once when the layout is made, so
// code that takes one field by its role finds it without reading the fields
// before it.
struct HartLayoutIndex {
    static constexpr std::size_t kMaxFields = 24;
    static constexpr uint8_t kNoField = 0xFF;
    static constexpr uint16_t kNoFixedOffset = 0xFFFF; // after a field that takes what is left
    std::array<uint8_t, kHartFieldRoleCount> fieldOfRole{}; // the first field of each role, or kNoField
    std::array<uint16_t, kMaxFields> offsets{};             // from the payload's start
    std::array<uint16_t, kMaxFields> ends{};                // offset and size
    std::array<uint8_t, kMaxFields> roleFields{};           // the fields with a role, in order
    std::size_t roleFieldCount = 0;
};

struct HartPayloadLayout {
    unsigned command;
    unsigned minimumRevision;   // for Cmd 0, 11, 21 and 15: the HART revision it starts with
    std::size_t minimum;        // the bytes a complete reply holds at least
    const HartField* fields;
    std::size_t count;
    const HartLayoutIndex* index; // of these fields
};

// The layout of command's reply for a device of the given HART revision (0
// when unknown: Cmd 15 then names both meanings of its byte 16); null for a
// command without a layout. Commands 128 and 170 are the gateway's: ask for
// them only for replies from the gateway.
const HartPayloadLayout* FindHartPayloadLayout(unsigned command, unsigned revision);

// The payload byte of an identity (Cmd 0, 11, 21) that holds the HART revision,
// which selects the identity's layout.
constexpr std::size_t kRevisionPosition = 4;

// The HART revision a reply's layout is found by: an identity's (Cmd 0, 11,
// 21) own, in its byte kRevisionPosition; for any other command the revision
// known of the device that sent it. Without one, a Cmd 105 reply longer than
// the 6 bytes a device sends before HART 7, or a Cmd 108 reply of more than 2 bytes (a device before HART 7
// sends 1), is read as HART 7's; else 0.
unsigned HartLayoutRevision(unsigned command, const uint8_t* payload, std::size_t size,
                            std::optional<unsigned> deviceRevision);

// How many commands have a layout (for the coverage count).
std::size_t HartPayloadLayoutCount();

// The sizes of the slot kinds: a Cmd 9 slot (code, classification, units,
// value, status), the Cmd 9 time stamp after the slots, a Cmd 33 slot (code,
// units, value).
constexpr std::size_t kHartDeviceVariableSlotSize = 8;
constexpr std::size_t kHartTimeStampSize = 4;
constexpr std::size_t kHartVariableSlotSize = 6;
// The gateway's device list (Cmd 170): the entry count and the 2-byte index,
// then per entry the expanded device type (2 bytes) and the device ID (3).
constexpr std::size_t kHartDeviceListHeaderSize = 3;
constexpr std::size_t kHartDeviceListEntrySize = 5;

// How the bytes after a Cmd 9 reply's extended device status divide, by
// their count: whole slots and the 4-byte time stamp (HART 7: 12, 20, ... 68
// bytes, Biffi ICON3000 MDE 254 table 28), whole slots without one (8, 16,
// ...: a reply from before HART 7), or for any other count the whole slots
// and a rest that is neither.
struct HartDeviceVariableSlots {
    std::size_t count; // whole slots
    bool timeStamp;
    std::size_t rest; // after the slots, no time stamp
};
constexpr HartDeviceVariableSlots DivideDeviceVariableSlots(std::size_t bytes)
{
    const std::size_t count = bytes / kHartDeviceVariableSlotSize;
    const std::size_t rest = bytes % kHartDeviceVariableSlotSize;
    if (rest == kHartTimeStampSize) return {count, true, 0};
    return {count, false, rest};
}

// The bytes a field of a fixed-size kind takes; 0 for the kinds that take
// what is left (slots, the device list, Rest).
constexpr std::size_t HartFieldSize(const HartField& field)
{
    switch (field.kind) {
    case HartFieldKind::Word:
    case HartFieldKind::Hex16:
    case HartFieldKind::Manufacturer16:
        return 2;
    case HartFieldKind::Number24:
    case HartFieldKind::DeviceId:
    case HartFieldKind::Date:
        return 3;
    case HartFieldKind::Float:
    case HartFieldKind::Value:
    case HartFieldKind::Time:
    case HartFieldKind::Period:
        return 4;
    case HartFieldKind::UnitsValue:
        return 5;
    case HartFieldKind::PackedAscii:
    case HartFieldKind::Latin1:
    case HartFieldKind::HexBytes:
        return field.size;
    case HartFieldKind::DeviceVariableSlots:
    case HartFieldKind::VariableSlots:
    case HartFieldKind::DeviceList:
    case HartFieldKind::Rest:
        return 0;
    default:
        return 1;
    }
}

// The index of count fields: each role's first field and each field's offset.
constexpr HartLayoutIndex MakeHartLayoutIndex(const HartField* fields, std::size_t count)
{
    HartLayoutIndex index;
    index.fieldOfRole.fill(HartLayoutIndex::kNoField);
    index.offsets.fill(HartLayoutIndex::kNoFixedOffset);
    index.ends.fill(HartLayoutIndex::kNoFixedOffset);
    std::size_t at = 0;
    bool fixed = true;
    for (std::size_t i = 0; i < count && i < HartLayoutIndex::kMaxFields; ++i) {
        const HartField& field = fields[i];
        uint8_t& first = index.fieldOfRole[static_cast<std::size_t>(field.role)];
        if (first == HartLayoutIndex::kNoField) first = static_cast<uint8_t>(i);
        if (field.role != HartFieldRole::None) index.roleFields[index.roleFieldCount++] = static_cast<uint8_t>(i);
        const std::size_t size = HartFieldSize(field);
        if (fixed) {
            index.offsets[i] = static_cast<uint16_t>(at);
            index.ends[i] = static_cast<uint16_t>(at + size);
        }
        if (size == 0) fixed = false;
        at += size;
    }
    return index;
}

// Where the layout's field of the given role begins, counted from the
// payload's start, when its place is fixed; none otherwise, and for a role
// the layout has no field of. field gives the field found.
inline std::optional<std::size_t> FindHartFieldOffset(const HartPayloadLayout& layout, HartFieldRole role,
                                                      const HartField** field = nullptr)
{
    const HartLayoutIndex& index = *layout.index;
    const uint8_t i = index.fieldOfRole[static_cast<std::size_t>(role)];
    if (i == HartLayoutIndex::kNoField || index.offsets[i] == HartLayoutIndex::kNoFixedOffset) return std::nullopt;
    if (field != nullptr) *field = &layout.fields[i];
    return index.offsets[i];
}

// The bytes of the layout's field of the given role when the size bytes at
// payload hold it whole at a fixed place (as VisitHartFields would pass
// them); null otherwise, and for a role the layout has no field of. field
// gives the field found.
inline const uint8_t* FindHartFieldBytes(const HartPayloadLayout& layout, HartFieldRole role,
                                         const uint8_t* payload, std::size_t size,
                                         const HartField** field = nullptr)
{
    const HartLayoutIndex& index = *layout.index;
    const uint8_t i = index.fieldOfRole[static_cast<std::size_t>(role)];
    // A field after one that takes what is left has no fixed end: kNoFixedOffset is above any size.
    if (i == HartLayoutIndex::kNoField || index.ends[i] > size) return nullptr;
    if (field != nullptr) *field = &layout.fields[i];
    return payload + index.offsets[i];
}

// Calls visit(field, bytes) for each field of the layout that the size bytes
// at payload hold whole, front to back; a slot field (Cmd 9, Cmd 33) once for
// each whole slot with that slot's bytes (Cmd 9's as DivideDeviceVariableSlots
// gives them, a rest passed over). Stops at the first field that does not
// fit, or when visit gives false: then it gives false, else true.
template <class Visit>
bool VisitHartFields(const HartPayloadLayout& layout, const uint8_t* payload, std::size_t size, Visit&& visit)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < layout.count; ++i) {
        const HartField& field = layout.fields[i];
        const std::size_t fieldSize = HartFieldSize(field);
        if (fieldSize > size - at) break;
        if (field.kind == HartFieldKind::DeviceVariableSlots) {
            const HartDeviceVariableSlots divided = DivideDeviceVariableSlots(size - at);
            for (std::size_t slot = 0; slot < divided.count; ++slot, at += kHartDeviceVariableSlotSize) {
                if (!visit(field, payload + at)) return false;
            }
            at += divided.rest;
        } else if (field.kind == HartFieldKind::VariableSlots) {
            for (; size - at >= kHartVariableSlotSize; at += kHartVariableSlotSize) {
                if (!visit(field, payload + at)) return false;
            }
        } else {
            if (!visit(field, payload + at)) return false;
            at += fieldSize;
        }
    }
    return true;
}
