#pragma once

#include <cstdint>

#include "gateway/GatewaySimulator.h"

// The process values a simulated device reports, as a pure function of the
// device and the time since the simulator started.
//
// Fixed values never change: PV 50 kPa + 0.25 kPa times the low four bits of
// the device ID, SV 21.5 degC, TV the loop current, QV the percent of range.
// Moving values follow slow curves: PV is the same middle value plus a sine of
// 10 kPa over a minute (its phase differs from device to device), a ramp that
// climbs 0.2 kPa a minute and starts again every hour, and noise of at most
// 0.05 kPa that changes every 100 ms; SV is 21.5 degC plus a sine of 1.5 degC
// over five minutes and noise of at most 0.02 degC. The noise comes from a fixed
// seed, so every run gives the same values at the same offsets. In both forms
// the PV range is 0-100 kPa, the loop current and the percent of range follow
// the PV (4-20 mA, clamped to 3.8-20.5 mA as a transmitter saturates), TV is the
// loop current and QV the percent of range.
struct SimProcessValues {
    float pv = 0;             // kPa
    float sv = 0;             // degC
    float loopCurrent = 0;    // mA
    float percentOfRange = 0; // %
    float tv = 0;             // mA
    float qv = 0;             // %
};

SimProcessValues SimValuesAt(const SimDevice& device, SimValueMode mode, int64_t elapsedMs);

// The PV range and units shared by the process values and the device
// information replies.
constexpr float kSimLowerRangeKpa = 0.0f;
constexpr float kSimUpperRangeKpa = 100.0f;
constexpr uint8_t kSimUnitsKilopascal = 12;
constexpr uint8_t kSimUnitsDegreesCelsius = 32;
constexpr uint8_t kSimUnitsMilliampere = 39;
constexpr uint8_t kSimUnitsPercent = 57;
