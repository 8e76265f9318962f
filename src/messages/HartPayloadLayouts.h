#pragma once

#include <cstddef>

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
    DeviceVariableSlots, // Cmd 9: 8-byte slots until the 4-byte time stamp
    VariableSlots,       // Cmd 33: 6-byte slots (code, units, value)
    DeviceList,          // gateway list: count and index, then 5-byte entries
    Rest,                // whatever is left, as hex
};

struct HartField {
    HartFieldKind kind;
    const char* name;
    const HartCodeTable* table = nullptr;
    std::size_t size = 0;       // for PackedAscii, Latin1, HexBytes
    const char* suffix = "";    // for Float
};

struct HartPayloadLayout {
    unsigned command;
    unsigned minimumRevision;   // for Cmd 0, 11 and 21: the HART revision it starts with
    std::size_t minimum;        // the bytes a complete reply holds at least
    const HartField* fields;
    std::size_t count;
};

// The layout of command's reply for a device of the given HART revision (0
// when unknown); null for a command without a layout. Commands 128 and 170
// are the gateway's: ask for them only for replies from the gateway.
const HartPayloadLayout* FindHartPayloadLayout(unsigned command, unsigned revision);

// How many commands have a layout (for the coverage count).
std::size_t HartPayloadLayoutCount();

// The sizes of the slot kinds: a Cmd 9 slot (code, classification, units,
// value, status), the Cmd 9 time stamp after the slots, a Cmd 33 slot (code,
// units, value).
constexpr std::size_t kHartDeviceVariableSlotSize = 8;
constexpr std::size_t kHartTimeStampSize = 4;
constexpr std::size_t kHartVariableSlotSize = 6;

// The bytes a field of a fixed-size kind takes; 0 for the kinds that take
// what is left (slots, the device list, Rest).
std::size_t HartFieldSize(const HartField& field);
