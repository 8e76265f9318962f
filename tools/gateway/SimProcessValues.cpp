#include "gateway/SimProcessValues.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPvSineKpa = 10.0;
constexpr double kPvPeriodS = 60.0;
constexpr double kPvRampKpaPerS = 0.2 / 60.0;
constexpr double kRampRestartS = 3600.0;
constexpr double kPvNoiseKpa = 0.05;
constexpr double kSvMiddle = 21.5;
constexpr double kSvSine = 1.5;
constexpr double kSvPeriodS = 300.0;
constexpr double kSvNoise = 0.02;
constexpr int64_t kNoiseStepMs = 100;
constexpr uint64_t kNoiseSeed = 0x5DEECE66DULL;
constexpr float kSaturationLowMa = 3.8f;
constexpr float kSaturationHighMa = 20.5f;

float FixedPrimaryValue(const SimDevice& device)
{
    return 50.0f + static_cast<float>(device.deviceId & 0x0F) * 0.25f;
}

// A number in [-1, 1] from the seed, the device, the variable and the noise
// step (a 64-bit mix; the same inputs always give the same number).
double Noise(uint32_t deviceId, unsigned variable, int64_t step)
{
    uint64_t x = kNoiseSeed ^ (static_cast<uint64_t>(deviceId) << 32) ^ (static_cast<uint64_t>(variable) << 56) ^
                 static_cast<uint64_t>(step);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ULL;
    x ^= x >> 33;
    return static_cast<double>(x >> 11) / static_cast<double>(1ULL << 52) - 1.0;
}

} // namespace

SimProcessValues SimValuesAt(const SimDevice& device, SimValueMode mode, int64_t elapsedMs)
{
    SimProcessValues values;
    const float middle = FixedPrimaryValue(device);
    if (mode == SimValueMode::Fixed) {
        values.pv = middle;
        values.sv = static_cast<float>(kSvMiddle);
    } else {
        const double t = static_cast<double>(std::max<int64_t>(elapsedMs, 0)) / 1000.0;
        const int64_t step = std::max<int64_t>(elapsedMs, 0) / kNoiseStepMs;
        const double phase = static_cast<double>(device.deviceId % 16) / 16.0 * kTwoPi;
        values.pv = static_cast<float>(middle + kPvSineKpa * std::sin(kTwoPi * t / kPvPeriodS + phase) +
                                       kPvRampKpaPerS * std::fmod(t, kRampRestartS) +
                                       kPvNoiseKpa * Noise(device.deviceId, 0, step));
        values.sv = static_cast<float>(kSvMiddle + kSvSine * std::sin(kTwoPi * t / kSvPeriodS + phase) +
                                       kSvNoise * Noise(device.deviceId, 1, step));
    }
    const float span = kSimUpperRangeKpa - kSimLowerRangeKpa;
    values.loopCurrent = std::clamp(4.0f + 16.0f * (values.pv - kSimLowerRangeKpa) / span, kSaturationLowMa,
                                    kSaturationHighMa);
    values.percentOfRange = 100.0f * (values.pv - kSimLowerRangeKpa) / span;
    values.tv = values.loopCurrent;
    values.qv = values.percentOfRange;
    return values;
}
