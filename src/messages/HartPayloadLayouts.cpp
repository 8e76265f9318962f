// Reply payload layouts of the universal and common-practice commands.
//
// Sources: HART Communication Foundation, documents HCF_SPEC-127
// ("Universal Commands") and HCF_SPEC-151 ("Common Practice Commands"), as
// device manuals reproduce the response data bytes: Proline Promag 53
// (Cmd 11, 13, 14), SITRANS F US (Cmd 17-21, HART 7 Cmd 0 bytes 12-21), SOR
// 815DT (Cmd 34-48), Biffi ICON3000 MDE 254 (Cmd 48), ProSoft ProLinx HART
// (HART 5 Cmd 0), Allen-Bradley 1794-UM063A-EN-P (common-practice table C.6),
// Biffi ICON3000 MDE 254 (Cmd 95, 103, 104, 107, 109), Flowserve MX/QX HART
// Field Unit FCD LMENIM2340-00 (Cmd 71, 76, 89, 90, HART 7 Cmd 105 and 108).
// The I/O-system commands 74, 75, 77, 84, 85 and 86 follow HCF_SPEC-151's
// tables (Cmd 84 as the public HART-IP discovery scripts read it: index 1 is
// the first sub-device, index 0 the I/O system, a later index response code
// 2); the wireless gateway's 814, 832 and 840 follow HCF_SPEC-155
// ("Wireless Command Specification") and IEC 62591, whose gateway commands
// they are.
//
// By revision: before HART 7, identity byte 1 is the manufacturer code and
// byte 2 the device type (SOR 815DT Smart, form 1588, HART 6 Cmd 11 table;
// Spectrum Controls 1734sc-OE2CIH user's manual, publication 0300272-01:
// manufacturer "CMD#0, Byte 1 if HART rev earlier than 7", device type "Byte 2
// if HART Rev earlier than 7"); from HART 7 bytes 1-2 are the expanded device
// type and bytes 17-18 the manufacturer. Cmd 15 byte 16 is the private label
// distributor code before HART 7 (SOR 815DT Cmd 15 table; Allen-Bradley
// 1794-UM065B-EN-E) and reserved, 250, from HART 7 (SITRANS F US, table 4-14),
// whose reply is 18 bytes: byte 17 is the analog channel flags (the same
// table).
#include "messages/HartPayloadLayouts.h"

#include <array>

#include "messages/HartCommands.h"

namespace {

using K = HartFieldKind;
using R = HartFieldRole;
using namespace HartCmd;

constexpr HartField kIdentity5[] = {
    {.kind = K::IdentityMarker, .name = "byte 0", .role = R::IdentityMarker},
    {.kind = K::Manufacturer8, .name = "manufacturer", .table = &kHartManufacturers, .role = R::Manufacturer},
    {.kind = K::Hex8, .name = "device type", .role = R::DeviceType},
    {K::Byte, "min preambles"},
    {.kind = K::Byte, .name = "HART revision", .role = R::HartRevision},
    {.kind = K::Byte, .name = "device revision", .role = R::DeviceRevision},
    {.kind = K::Byte, .name = "software revision", .role = R::SoftwareRevision},
    {K::HardwareSignalling, "hardware revision", &kHartPhysicalSignalling},
    {K::Bits, "flags", &kHartDeviceFlags},
    {.kind = K::DeviceId, .name = "device ID", .role = R::DeviceId},
    {K::Rest, "more bytes"},
};

constexpr HartField kIdentity6[] = {
    {.kind = K::IdentityMarker, .name = "byte 0", .role = R::IdentityMarker},
    {.kind = K::Manufacturer8, .name = "manufacturer", .table = &kHartManufacturers, .role = R::Manufacturer},
    {.kind = K::Hex8, .name = "device type", .role = R::DeviceType},
    {K::Byte, "min preambles"},
    {.kind = K::Byte, .name = "HART revision", .role = R::HartRevision},
    {.kind = K::Byte, .name = "device revision", .role = R::DeviceRevision},
    {.kind = K::Byte, .name = "software revision", .role = R::SoftwareRevision},
    {K::HardwareSignalling, "hardware revision", &kHartPhysicalSignalling},
    {K::Bits, "flags", &kHartDeviceFlags},
    {.kind = K::DeviceId, .name = "device ID", .role = R::DeviceId},
    {K::Byte, "min response preambles"},
    {K::Byte, "max device variables"},
    {.kind = K::Word, .name = "configuration change counter", .role = R::ConfigurationChangeCounter},
    {K::Bits, "extended device status", &kHartExtendedDeviceStatus},
    {K::Rest, "more bytes"},
};

constexpr HartField kIdentity7[] = {
    {.kind = K::IdentityMarker, .name = "byte 0", .role = R::IdentityMarker},
    {.kind = K::Hex16, .name = "expanded device type", .role = R::ExpandedDeviceType},
    {K::Byte, "min preambles"},
    {.kind = K::Byte, .name = "HART revision", .role = R::HartRevision},
    {.kind = K::Byte, .name = "device revision", .role = R::DeviceRevision},
    {.kind = K::Byte, .name = "software revision", .role = R::SoftwareRevision},
    {K::HardwareSignalling, "hardware revision", &kHartPhysicalSignalling},
    {K::Bits, "flags", &kHartDeviceFlags},
    {.kind = K::DeviceId, .name = "device ID", .role = R::DeviceId},
    {K::Byte, "min response preambles"},
    {K::Byte, "max device variables"},
    {.kind = K::Word, .name = "configuration change counter", .role = R::ConfigurationChangeCounter},
    {K::Bits, "extended device status", &kHartExtendedDeviceStatus},
    {.kind = K::Manufacturer16, .name = "manufacturer", .table = &kHartManufacturers, .role = R::Manufacturer},
    {K::Manufacturer16, "private label distributor", &kHartManufacturers},
    {K::Code, "device profile", &kHartDeviceProfiles},
    {K::Rest, "more bytes"},
};

constexpr HartField kPrimaryVariable[] = {{.kind = K::UnitsValue, .name = "PV", .role = R::PrimaryVariable}};
constexpr HartField kLoopCurrentAndPercent[] = {
    {K::Float, "loop current", nullptr, 0, " mA", R::LoopCurrent},
    {K::Float, "percent of range", nullptr, 0, " %", R::PercentOfRange},
};
constexpr HartField kDynamicVariables[] = {
    {K::Float, "loop current", nullptr, 0, " mA", R::LoopCurrent},
    {.kind = K::UnitsValue, .name = "PV", .role = R::PrimaryVariable},
    {.kind = K::UnitsValue, .name = "SV", .role = R::SecondaryVariable},
    {.kind = K::UnitsValue, .name = "TV", .role = R::TertiaryVariable},
    {.kind = K::UnitsValue, .name = "QV", .role = R::QuaternaryVariable},
};
constexpr HartField kPollingAddress[] = {
    {K::Byte, "polling address"},
    {K::Code, "loop current mode", &kHartLoopCurrentModes},
};
constexpr HartField kClassifications[] = {
    {K::Code, "PV classification", &kHartVariableClassifications},
    {K::Code, "SV classification", &kHartVariableClassifications},
    {K::Code, "TV classification", &kHartVariableClassifications},
    {K::Code, "QV classification", &kHartVariableClassifications},
};
constexpr HartField kDeviceVariablesWithStatus[] = {
    {K::Bits, "extended device status", &kHartExtendedDeviceStatus},
    {.kind = K::DeviceVariableSlots, .name = "slot", .role = R::DeviceVariableSlot},
    {K::Time, "time stamp"},
};
constexpr HartField kMessage[] = {{K::PackedAscii, "message", nullptr, 24}};
constexpr HartField kTagDescriptorDate[] = {
    {.kind = K::PackedAscii, .name = "tag", .size = 6, .role = R::Tag},
    {.kind = K::PackedAscii, .name = "descriptor", .size = 12, .role = R::Descriptor},
    {.kind = K::Date, .name = "date", .role = R::Date},
};
constexpr HartField kTransducerInformation[] = {
    {K::Number24, "transducer serial number"},
    {K::Units, "limits units"},
    {K::Value, "upper transducer limit"},
    {K::Value, "lower transducer limit"},
    {K::Value, "minimum span"},
};
// Cmd 15, whose byte 16 depends on the device's revision.
constexpr std::array<HartField, 9> DeviceInformation(const char* byte16)
{
    return {{
        {K::Code, "alarm selection", &kHartAlarmSelections},
        {K::Code, "transfer function", &kHartTransferFunctions},
        {K::Units, "range units"},
        {K::Value, "upper range value"},
        {K::Value, "lower range value"},
        {K::Float, "damping", nullptr, 0, " s"},
        {K::Code, "write protect", &kHartWriteProtectCodes},
        {K::Byte, byte16},
        {K::Bits, "analog channel flags", &kHartAnalogChannelFlags},
    }};
}
constexpr auto kDeviceInformation7 = DeviceInformation("reserved");
constexpr auto kDeviceInformation5 = DeviceInformation("private label distributor code");
constexpr auto kDeviceInformationOfAnyRevision =
    DeviceInformation("private label distributor code (before HART 7) or reserved (from HART 7)");
constexpr HartField kFinalAssemblyNumber[] = {
    {.kind = K::Number24, .name = "final assembly number", .role = R::FinalAssemblyNumber}};
constexpr HartField kLongTag[] = {{.kind = K::Latin1, .name = "long tag", .size = 32, .role = R::LongTag}};
constexpr HartField kDeviceVariables[] = {{.kind = K::VariableSlots, .name = "slot", .role = R::VariableSlot}};
constexpr HartField kDamping[] = {{K::Float, "damping", nullptr, 0, " s"}};
constexpr HartField kRangeValues[] = {
    {K::Units, "range units"},
    {K::Value, "upper range value"},
    {K::Value, "lower range value"},
};
constexpr HartField kConfigurationChangeCounter[] = {
    {.kind = K::Word, .name = "configuration change counter", .role = R::ConfigurationChangeCounter}};
constexpr HartField kFixedCurrent[] = {{K::Float, "loop current", nullptr, 0, " mA"}};
constexpr HartField kPrimaryVariableUnits[] = {{K::Units, "PV units"}};
constexpr HartField kTransferFunction[] = {{K::Code, "transfer function", &kHartTransferFunctions}};
constexpr HartField kAdditionalStatus[] = {
    {K::HexBytes, "device-specific status", nullptr, 6},
    {K::Bits, "extended device status", &kHartExtendedDeviceStatus},
    {K::Hex8, "operating mode"},
    {K::Bits, "standardized status 0", &kHartStandardizedStatus0},
    {K::Bits, "standardized status 1", &kHartStandardizedStatus1},
    {K::Hex8, "analog channel saturated"},
    {K::Bits, "standardized status 2", &kHartStandardizedStatus2},
    {K::Bits, "standardized status 3", &kHartStandardizedStatus3},
    {K::Hex8, "analog channel fixed"},
    {K::Rest, "device-specific status"},
};
constexpr HartField kTransducerSerialNumber[] = {{K::Number24, "transducer serial number"}};
constexpr HartField kVariableAssignments[] = {
    {K::VariableCode, "PV is device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "SV is device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "TV is device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "QV is device variable", &kHartDeviceVariableCodes},
};
constexpr HartField kDeviceVariableUnits[] = {
    {K::VariableCode, "device variable", &kHartDeviceVariableCodes},
    {K::Units, "units"},
};
constexpr HartField kDeviceVariableInformation[] = {
    {K::VariableCode, "device variable", &kHartDeviceVariableCodes},
    {K::Number24, "transducer serial number"},
    {K::Units, "limits units"},
    {K::Value, "upper transducer limit"},
    {K::Value, "lower transducer limit"},
    {K::Float, "damping", nullptr, 0, " s"},
    {K::Value, "minimum span"},
    {K::Code, "classification", &kHartVariableClassifications},
    {K::Byte, "device family"},
    {K::Time, "acquisition period"},
    {K::Hex8, "properties"},
};
constexpr HartField kResponsePreambles[] = {{K::Byte, "response preambles"}};
constexpr HartField kIoSystemCapabilities[] = {
    {K::Byte, "max I/O cards"},
    {K::Byte, "max channels per card"},
    {K::Byte, "max sub-devices per channel"},
    {K::Word, "devices detected"},
    {K::Byte, "max delayed responses"},
    {K::Byte, "master mode"},
    {K::Byte, "retry count"},
};
// What a sub-device is: the roles describe the sub-device, not the I/O
// system that sends the reply.
constexpr HartField kSubDeviceIdentity[] = {
    {.kind = K::Word, .name = "sub-device index", .role = R::SubDeviceIndex},
    {.kind = K::Byte, .name = "I/O card", .role = R::IoCard},
    {.kind = K::Byte, .name = "channel", .role = R::IoChannel},
    {.kind = K::Manufacturer16, .name = "manufacturer", .table = &kHartManufacturers, .role = R::Manufacturer},
    {.kind = K::Hex16, .name = "expanded device type", .role = R::ExpandedDeviceType},
    {.kind = K::DeviceId, .name = "device ID", .role = R::DeviceId},
    {.kind = K::Byte, .name = "HART revision", .role = R::HartRevision},
    {.kind = K::Latin1, .name = "long tag", .size = 32, .role = R::LongTag},
    {.kind = K::Byte, .name = "device revision", .role = R::DeviceRevision},
    {K::Code, "device profile", &kHartDeviceProfiles},
    {K::Manufacturer16, "private label distributor", &kHartManufacturers},
};
// Cmd 77: the card and channel, then the sub-device's reply from its
// delimiter to its data, without a check byte (the decoder reads it as a
// reply of its own).
constexpr HartField kSubDeviceCommand[] = {
    {.kind = K::Byte, .name = "I/O card", .role = R::IoCard},
    {.kind = K::Byte, .name = "channel", .role = R::IoChannel},
    {K::Rest, "sub-device reply"},
};
constexpr HartField kIoChannelStatistics[] = {
    {K::Byte, "I/O card"},
    {K::Byte, "channel"},
    {K::Word, "STX messages sent"},
    {K::Word, "ACK messages received"},
    {K::Word, "OSTX messages received"},
    {K::Word, "OACK messages received"},
    {K::Word, "BACK messages received"},
};
constexpr HartField kSubDeviceStatistics[] = {
    {K::Word, "sub-device index"},
    {K::Word, "STX messages sent"},
    {K::Word, "ACK messages received"},
    {K::Word, "BACK messages received"},
};
// The network commands, after their 16-bit number.
constexpr HartField kDeviceListEntries[] = {
    {K::Byte, "device list"},
    {K::Byte, "entries read"},
    {K::Word, "first index"},
    {K::Word, "entries in the list"},
    {K::Rest, "long addresses"},
};
constexpr HartField kNetworkDeviceIdentity[] = {
    {K::HexBytes, "long address", nullptr, 5},
    {K::Hex16, "nickname"},
    {K::Latin1, "long tag", nullptr, 32},
};
constexpr HartField kDeviceStatistics[] = {
    {K::HexBytes, "long address", nullptr, 5},
    {K::Word, "active graphs"},
    {K::Word, "active frames"},
    {K::Word, "active links"},
    {K::Byte, "neighbours"},
    {K::Time, "average latency"},
    {K::Word, "joins"},
    {K::Date, "last join date"},
    {K::Time, "last join time"},
    {K::HexBytes, "packets generated", nullptr, 4},
    {K::HexBytes, "packets terminated", nullptr, 4},
    {K::Rest, "failure counts"},
};
constexpr HartField kRealTimeClock[] = {
    {K::Date, "date"},
    {K::Time, "time"},
    {K::Date, "last set date"},
    {K::Time, "last set time"},
    {K::Bits, "clock flags", &kHartClockFlags},
};
constexpr HartField kSetClockFields[] = {
    {K::Byte, "time-set code"},
    {K::Date, "date"},
    {K::Time, "time"},
};
constexpr HartField kLockCodeFields[] = {{K::Code, "lock code", &kHartLockCodes}};
constexpr HartField kLockStatusFields[] = {{K::Bits, "lock status", &kHartLockStatusBits}};
constexpr HartField kCommunicationCounts[] = {
    {K::Word, "STX messages received"},
    {K::Word, "ACK messages sent"},
    {K::Word, "BACK messages sent"},
};
constexpr HartField kBurstPeriodFields[] = {
    {K::Byte, "burst message"},
    {K::Period, "update period"},
    {K::Period, "maximum update period"},
};
constexpr HartField kBurstTriggerFields[] = {
    {K::Byte, "burst message"},
    {K::Code, "trigger mode", &kHartBurstTriggerModes},
    {K::Code, "trigger classification", &kHartVariableClassifications},
    {K::Units, "trigger units"},
    {K::Value, "trigger level"},
};
// Cmd 105 before HART 7: the control code, the command and slots 0-3.
constexpr HartField kBurstModeConfiguration5[] = {
    {K::Code, "burst mode control", &kHartBurstModeControlCodes},
    {K::Byte, "burst command"},
    {K::VariableCode, "slot 0 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 1 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 2 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 3 device variable", &kHartDeviceVariableCodes},
    {K::Rest, "more bytes"},
};
// From HART 7 byte 1 is 31, the sign that the command is the 16 bits of bytes 12-13.
constexpr HartField kBurstModeConfiguration7[] = {
    {K::Code, "burst mode control", &kHartBurstModeControlCodes},
    {K::Byte, "command expansion flag"},
    {K::VariableCode, "slot 0 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 1 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 2 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 3 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 4 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 5 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 6 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 7 device variable", &kHartDeviceVariableCodes},
    {K::Byte, "burst message"},
    {K::Byte, "maximum burst messages"},
    {K::Word, "burst command"},
    {K::Period, "update period"},
    {K::Period, "maximum update period"},
    {K::Code, "trigger mode", &kHartBurstTriggerModes},
    {K::Code, "trigger classification", &kHartVariableClassifications},
    {K::Units, "trigger units"},
    {K::Value, "trigger level"},
};
// Cmd 107: four slots before HART 7, eight and the burst message from HART 7.
constexpr HartField kBurstDeviceVariables[] = {
    {K::VariableCode, "slot 0 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 1 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 2 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 3 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 4 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 5 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 6 device variable", &kHartDeviceVariableCodes},
    {K::VariableCode, "slot 7 device variable", &kHartDeviceVariableCodes},
    {K::Byte, "burst message"},
};
constexpr HartField kBurstCommandNumber5[] = {{K::Byte, "burst command"}};
constexpr HartField kBurstCommandNumber7[] = {
    {K::Word, "burst command"},
    {K::Byte, "burst message"},
};
// Cmd 109: the control code, and from HART 7 the burst message.
constexpr HartField kBurstControlFields[] = {
    {K::Code, "burst mode control", &kHartBurstModeControlCodes},
    {K::Byte, "burst message"},
};
constexpr HartField kGatewayParametersFields[] = {
    {K::HexBytes, "parameters", nullptr, 8},
    {.kind = K::Word, .name = "device count", .role = R::DeviceCount},
};
constexpr HartField kGatewayDevices[] = {{.kind = K::DeviceList, .name = "device", .role = R::ConnectedDevices}};

template <const auto& Fields>
constexpr HartLayoutIndex kIndexOf = MakeHartLayoutIndex(std::data(Fields), std::size(Fields));

template <const auto& Fields>
constexpr HartPayloadLayout Layout(unsigned command, std::size_t minimum, unsigned minimumRevision = 0)
{
    static_assert(std::size(Fields) <= HartLayoutIndex::kMaxFields);
    return HartPayloadLayout{command, minimumRevision, minimum, std::data(Fields), std::size(Fields),
                             &kIndexOf<Fields>};
}

// A command with several layouts lists the one of the highest revision first.
constexpr HartPayloadLayout kLayouts[] = {
    Layout<kIdentity7>(kReadUniqueIdentifier, 22, 7),
    Layout<kIdentity6>(kReadUniqueIdentifier, 12, 6),
    Layout<kIdentity5>(kReadUniqueIdentifier, 12),
    Layout<kIdentity7>(kReadUniqueIdentifierByTag, 22, 7),
    Layout<kIdentity6>(kReadUniqueIdentifierByTag, 12, 6),
    Layout<kIdentity5>(kReadUniqueIdentifierByTag, 12),
    Layout<kIdentity7>(kReadUniqueIdentifierByLongTag, 22, 7),
    Layout<kIdentity6>(kReadUniqueIdentifierByLongTag, 12, 6),
    Layout<kIdentity5>(kReadUniqueIdentifierByLongTag, 12),
    Layout<kPrimaryVariable>(kReadPrimaryVariable, 5),
    Layout<kLoopCurrentAndPercent>(kReadLoopCurrentAndPercent, 8),
    Layout<kDynamicVariables>(kReadDynamicVariables, 9),
    Layout<kPollingAddress>(kWritePollingAddress, 1),
    Layout<kPollingAddress>(kReadLoopConfiguration, 2),
    Layout<kClassifications>(kReadDynamicVariableClassifications, 4),
    Layout<kDeviceVariablesWithStatus>(kReadDeviceVariablesWithStatus, 13),
    Layout<kMessage>(kReadMessage, 24),
    Layout<kMessage>(kWriteMessage, 24),
    Layout<kTagDescriptorDate>(kReadTagDescriptorDate, 21),
    Layout<kTagDescriptorDate>(kWriteTagDescriptorDate, 21),
    Layout<kTagDescriptorDate>(kReadUnitTagDescriptorDate, 21),
    Layout<kTagDescriptorDate>(kWriteUnitTagDescriptorDate, 21),
    Layout<kTransducerInformation>(kReadTransducerInformation, 16),
    // From HART 7 the reply ends with the analog channel flags, byte 17.
    Layout<kDeviceInformation7>(kReadDeviceInformation, 18, 7),
    Layout<kDeviceInformation5>(kReadDeviceInformation, 17, 1),
    Layout<kDeviceInformationOfAnyRevision>(kReadDeviceInformation, 17),
    Layout<kFinalAssemblyNumber>(kReadFinalAssemblyNumber, 3),
    Layout<kFinalAssemblyNumber>(kWriteFinalAssemblyNumber, 3),
    Layout<kLongTag>(kReadLongTag, 32),
    Layout<kLongTag>(kWriteLongTag, 32),
    Layout<kDeviceVariables>(kReadDeviceVariables, 6),
    Layout<kDamping>(kWriteDampingValue, 4),
    Layout<kRangeValues>(kWriteRangeValues, 9),
    Layout<kConfigurationChangeCounter>(kResetConfigurationChangedFlag, 0),
    Layout<kFixedCurrent>(kEnterExitFixedCurrent, 4),
    Layout<kFixedCurrent>(kTrimLoopCurrentZero, 4),
    Layout<kFixedCurrent>(kTrimLoopCurrentGain, 4),
    Layout<kPrimaryVariableUnits>(kWritePrimaryVariableUnits, 1),
    Layout<kTransferFunction>(kWriteTransferFunction, 1),
    Layout<kAdditionalStatus>(kReadAdditionalDeviceStatus, 6),
    Layout<kTransducerSerialNumber>(kWriteTransducerSerialNumber, 3),
    Layout<kVariableAssignments>(kReadDynamicVariableAssignments, 4),
    Layout<kVariableAssignments>(kWriteDynamicVariableAssignments, 4),
    Layout<kDeviceVariableUnits>(kWriteDeviceVariableUnits, 2),
    Layout<kDeviceVariableInformation>(kReadDeviceVariableInformation, 21),
    Layout<kResponsePreambles>(kWriteResponsePreambles, 1),
    Layout<kLockCodeFields>(kLockDevice, 1),
    Layout<kIoSystemCapabilities>(kReadIoSystemCapabilities, 8),
    Layout<kIdentity7>(kPollSubDevice, 22),
    Layout<kLockStatusFields>(kReadLockDeviceState, 1),
    Layout<kSubDeviceCommand>(kSendCommandToSubDevice, 2),
    Layout<kSubDeviceIdentity>(kReadSubDeviceIdentity, 48),
    Layout<kIoChannelStatistics>(kReadIoChannelStatistics, 12),
    Layout<kSubDeviceStatistics>(kReadSubDeviceStatistics, 8),
    Layout<kSetClockFields>(kSetRealTimeClock, 8),
    Layout<kRealTimeClock>(kReadRealTimeClock, 15),
    Layout<kCommunicationCounts>(kReadCommunicationStatistics, 6),
    Layout<kBurstPeriodFields>(kWriteBurstPeriod, 9),
    Layout<kBurstTriggerFields>(kWriteBurstTrigger, 8),
    Layout<kBurstModeConfiguration7>(kReadBurstModeConfiguration, 29, 7),
    Layout<kBurstModeConfiguration5>(kReadBurstModeConfiguration, 2),
    Layout<kBurstDeviceVariables>(kWriteBurstDeviceVariables, 9, 7),
    Layout<kBurstDeviceVariables>(kWriteBurstDeviceVariables, 4),
    Layout<kBurstCommandNumber7>(kWriteBurstCommandNumber, 3, 7),
    Layout<kBurstCommandNumber5>(kWriteBurstCommandNumber, 1),
    Layout<kBurstControlFields>(kBurstModeControl, 2, 7),
    Layout<kBurstControlFields>(kBurstModeControl, 1),
    Layout<kGatewayParametersFields>(kGatewayParameters, 10),
    Layout<kGatewayDevices>(kGatewayDeviceList, 3),
};

// The layouts of extended commands (Cmd 31), after the extended number.
constexpr HartPayloadLayout kExtendedLayouts[] = {
    Layout<kDeviceListEntries>(kReadDeviceListEntries, 6),
    Layout<kNetworkDeviceIdentity>(kReadNetworkDeviceIdentity, 39),
    Layout<kDeviceStatistics>(kReadDeviceStatistics, 33),
};

// For each command number, where its layouts begin in kLayouts (they follow
// each other there); kNone without one.
constexpr uint8_t kNone = 0xFF;
constexpr auto kFirstLayout = [] {
    static_assert(std::size(kLayouts) < kNone);
    std::array<uint8_t, 256> first{};
    first.fill(kNone);
    for (std::size_t i = std::size(kLayouts); i-- > 0;) {
        const uint8_t next = first[kLayouts[i].command];
        // A command's layouts apart would make this no constant.
        if (next != kNone && next != i + 1) throw "layouts of one command apart";
        first[kLayouts[i].command] = static_cast<uint8_t>(i);
    }
    return first;
}();

} // namespace

const HartPayloadLayout* FindHartPayloadLayout(unsigned command, unsigned revision)
{
    if (command >= kFirstLayout.size()) {
        for (const HartPayloadLayout& layout : kExtendedLayouts)
            if (layout.command == command) return &layout;
        return nullptr;
    }
    if (kFirstLayout[command] == kNone) return nullptr;
    for (std::size_t i = kFirstLayout[command]; i < std::size(kLayouts) && kLayouts[i].command == command; ++i) {
        if (revision >= kLayouts[i].minimumRevision) return &kLayouts[i];
    }
    return nullptr;
}

std::size_t HartPayloadLayoutCount()
{
    std::size_t commands = 0;
    for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
        if (i == 0 || kLayouts[i].command != kLayouts[i - 1].command) ++commands;
    }
    return commands + std::size(kExtendedLayouts);
}

unsigned HartLayoutRevision(unsigned command, const uint8_t* payload, std::size_t size,
                            std::optional<unsigned> deviceRevision)
{
    switch (command) {
    case kReadUniqueIdentifier:
    case kReadUniqueIdentifierByTag:
    case kReadUniqueIdentifierByLongTag:
        return payload != nullptr && size > kRevisionPosition ? payload[kRevisionPosition] : 0;
    case kReadBurstModeConfiguration:
        return deviceRevision.value_or(size > 6 ? 7 : 0);
    case kWriteBurstCommandNumber:
        return deviceRevision.value_or(size > 2 ? 7 : 0);
    default:
        return deviceRevision.value_or(0);
    }
}
