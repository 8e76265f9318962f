#pragma once

#include <cstdint>

// The HART command numbers the program builds, reads and lays out
// (HartPayloadLayouts.cpp). Command 31 carries a number above 253 in its
// first two data bytes.
namespace HartCmd {
constexpr unsigned kReadUniqueIdentifier = 0;
constexpr unsigned kReadPrimaryVariable = 1;
constexpr unsigned kReadLoopCurrentAndPercent = 2;
constexpr unsigned kReadDynamicVariables = 3;
constexpr unsigned kWritePollingAddress = 6;
constexpr unsigned kReadLoopConfiguration = 7;
constexpr unsigned kReadDynamicVariableClassifications = 8;
constexpr unsigned kReadDeviceVariablesWithStatus = 9;
constexpr unsigned kReadUniqueIdentifierByTag = 11;
constexpr unsigned kReadMessage = 12;
constexpr unsigned kReadTagDescriptorDate = 13; // packed tag, descriptor, date
constexpr unsigned kReadTransducerInformation = 14;
constexpr unsigned kReadDeviceInformation = 15;
constexpr unsigned kReadFinalAssemblyNumber = 16;
constexpr unsigned kWriteMessage = 17;
constexpr unsigned kWriteTagDescriptorDate = 18;
constexpr unsigned kWriteFinalAssemblyNumber = 19;
constexpr unsigned kReadLongTag = 20;
constexpr unsigned kReadUniqueIdentifierByLongTag = 21;
constexpr unsigned kWriteLongTag = 22;
constexpr unsigned kExtendedCommand = 31;
constexpr unsigned kReadDeviceVariables = 33;
constexpr unsigned kWriteDampingValue = 34;
constexpr unsigned kWriteRangeValues = 35;
constexpr unsigned kResetConfigurationChangedFlag = 38;
constexpr unsigned kEnterExitFixedCurrent = 40;
constexpr unsigned kWritePrimaryVariableUnits = 44;
constexpr unsigned kTrimLoopCurrentZero = 45;
constexpr unsigned kTrimLoopCurrentGain = 46;
constexpr unsigned kWriteTransferFunction = 47;
constexpr unsigned kReadAdditionalDeviceStatus = 48;
constexpr unsigned kWriteTransducerSerialNumber = 49;
constexpr unsigned kReadDynamicVariableAssignments = 50;
constexpr unsigned kWriteDynamicVariableAssignments = 51;
constexpr unsigned kWriteDeviceVariableUnits = 53;
constexpr unsigned kReadDeviceVariableInformation = 54;
constexpr unsigned kReadUnitTagDescriptorDate = 57;
constexpr unsigned kWriteUnitTagDescriptorDate = 58;
constexpr unsigned kWriteResponsePreambles = 59;
constexpr unsigned kLockDevice = 71;
constexpr unsigned kReadIoSystemCapabilities = 74;
constexpr unsigned kPollSubDevice = 75;
constexpr unsigned kReadLockDeviceState = 76;
constexpr unsigned kSendCommandToSubDevice = 77; // a request to a sub-device by its I/O card and channel
constexpr unsigned kReadSubDeviceIdentity = 84;
constexpr unsigned kReadIoChannelStatistics = 85;
constexpr unsigned kReadSubDeviceStatistics = 86;
constexpr unsigned kSetRealTimeClock = 89;
constexpr unsigned kReadRealTimeClock = 90;
constexpr unsigned kReadCommunicationStatistics = 95;
constexpr unsigned kWriteBurstPeriod = 103;
constexpr unsigned kWriteBurstTrigger = 104;
constexpr unsigned kReadBurstModeConfiguration = 105;
constexpr unsigned kWriteBurstDeviceVariables = 107;
constexpr unsigned kWriteBurstCommandNumber = 108;
constexpr unsigned kBurstModeControl = 109;
constexpr unsigned kGatewayParameters = 128; // the gateway's device count in payload bytes 8-9
constexpr unsigned kGatewayDeviceList = 170; // the gateway's connected-device list
constexpr unsigned kFirstExtendedCommand = 512;
constexpr unsigned kReadClientSubscriptionSummary = 532; // HartSubscription.h
constexpr unsigned kWriteClientSubscriptionFlags = 533;
// The wireless gateway's network commands (carried by Cmd 31).
constexpr unsigned kReadDeviceListEntries = 814;
constexpr unsigned kReadNetworkDeviceIdentity = 832;
constexpr unsigned kReadDeviceStatistics = 840;
} // namespace HartCmd
