#pragma once

#include <cstddef>
#include <string>

// A table of protocol codes with their names, kept as data: each table lives
// in a file of its own that names the public document its entries come from.
// A code that is not in its table has no name here and is shown as its number.

struct HartNamedCode {
    unsigned code;
    const char* name;
};

struct HartCodeTable {
    const HartNamedCode* entries;
    std::size_t count;
};

// The name of code in table; null when the table does not hold it.
const char* FindHartCodeName(const HartCodeTable& table, unsigned code);

// The names of the bits set in bits (entries are bit masks), in table order,
// then "bit 0xNN" for each set bit without a name; empty when no bit is set.
std::string HartBitNames(const HartCodeTable& table, unsigned bits);

// The tables, one file each.
extern const HartCodeTable kHartUniversalCommands;      // HartCommandNames.cpp
extern const HartCodeTable kHartCommonPracticeCommands; // HartCommandNames.cpp
extern const HartCodeTable kHartGatewayCommands;        // HartCommandNames.cpp
extern const HartCodeTable kHartResponseCodes;          // HartResponseCodes.cpp
extern const HartCodeTable kHartCommunicationErrors;    // HartStatusBits.cpp
extern const HartCodeTable kHartDeviceStatusBits;       // HartStatusBits.cpp
extern const HartCodeTable kHartUnitCodes;              // HartUnitCodes.cpp
extern const HartCodeTable kHartManufacturers;          // HartManufacturers.cpp
extern const HartCodeTable kHartVariableClassifications; // HartVariableClassifications.cpp
extern const HartCodeTable kHartTransferFunctions;      // HartTransferFunctions.cpp
extern const HartCodeTable kHartAlarmSelections;        // HartAlarmSelections.cpp
extern const HartCodeTable kHartWriteProtectCodes;      // HartWriteProtectCodes.cpp
extern const HartCodeTable kHartLoopCurrentModes;       // HartLoopCurrentModes.cpp
extern const HartCodeTable kHartVariableQuality;        // HartVariableStatus.cpp (bits 7-6)
extern const HartCodeTable kHartVariableLimits;         // HartVariableStatus.cpp (bits 5-4)
extern const HartCodeTable kHartVariableStatusBits;     // HartVariableStatus.cpp (bits 3-0)
extern const HartCodeTable kHartExtendedDeviceStatus;   // HartExtendedDeviceStatus.cpp
extern const HartCodeTable kHartPhysicalSignalling;     // HartPhysicalSignalling.cpp
extern const HartCodeTable kHartDeviceProfiles;         // HartDeviceProfiles.cpp
extern const HartCodeTable kHartStandardizedStatus0;    // HartStandardizedStatus.cpp
extern const HartCodeTable kHartStandardizedStatus1;    // HartStandardizedStatus.cpp
extern const HartCodeTable kHartStandardizedStatus2;    // HartStandardizedStatus.cpp
extern const HartCodeTable kHartStandardizedStatus3;    // HartStandardizedStatus.cpp
extern const HartCodeTable kHartDeviceVariableCodes;    // HartDeviceVariableCodes.cpp
extern const HartCodeTable kHartDeviceFlags;            // HartDeviceFlags.cpp
extern const HartCodeTable kHartLockCodes;              // HartLockCodes.cpp
extern const HartCodeTable kHartLockStatusBits;         // HartLockCodes.cpp
extern const HartCodeTable kHartClockFlags;             // HartClockFlags.cpp
extern const HartCodeTable kHartAnalogChannelFlags;     // HartAnalogChannelFlags.cpp
extern const HartCodeTable kHartBurstModeControlCodes;  // HartBurstModeControlCodes.cpp
extern const HartCodeTable kHartBurstTriggerModes;      // HartBurstTriggerModes.cpp
extern const HartCodeTable kHartPhysicalLayerTypes;     // HartPhysicalLayerTypes.cpp
extern const HartCodeTable kHartExpandedUnitCodes;      // HartExpandedUnitCodes.cpp (classification * 256 + units)

// The table of a constant array of entries.
template <std::size_t N>
constexpr HartCodeTable MakeHartCodeTable(const HartNamedCode (&entries)[N])
{
    return HartCodeTable{entries, N};
}
