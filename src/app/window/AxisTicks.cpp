#include "app/window/AxisTicks.h"

#include <cmath>

namespace {

constexpr int64_t kSecondMs = 1000;
constexpr int64_t kMinuteMs = 60 * kSecondMs;
constexpr int64_t kHourMs = 60 * kMinuteMs;
constexpr int64_t kDayMs = 24 * kHourMs;

// The steps of the time axis from a second to half a day.
constexpr int64_t kTimeSteps[] = {
    kSecondMs,      2 * kSecondMs,  5 * kSecondMs,  10 * kSecondMs, 15 * kSecondMs, 30 * kSecondMs,
    kMinuteMs,      2 * kMinuteMs,  5 * kMinuteMs,  10 * kMinuteMs, 15 * kMinuteMs, 30 * kMinuteMs,
    kHourMs,        2 * kHourMs,    3 * kHourMs,    6 * kHourMs,    12 * kHourMs,
};

// The least of 1, 2, 5 times a power of ten that is at least rough.
double RoundUp125(double rough)
{
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough * (1 - 1e-9)) return factor * power;
    return 10 * power;
}

// The greatest multiple of step not above value (floor division).
int64_t FloorToStep(int64_t value, int64_t step)
{
    int64_t quotient = value / step;
    if (value % step != 0 && value < 0) --quotient;
    return quotient * step;
}

}  // namespace

double RoundTickStep(double span, int ticks)
{
    if (!(span > 0) || !std::isfinite(span) || ticks < 1) return 1;
    return RoundUp125(span / ticks);
}

int TickDecimals(double step)
{
    if (!(step > 0) || !std::isfinite(step) || step >= 1) return 0;
    const int decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return decimals > 9 ? 9 : decimals;
}

int64_t TimeTickStep(int64_t spanMs, int ticks)
{
    if (spanMs <= 0 || ticks < 1) return kSecondMs;
    const double rough = static_cast<double>(spanMs) / ticks;
    if (rough <= 500) return rough < 1 ? 1 : static_cast<int64_t>(RoundUp125(rough));
    for (int64_t step : kTimeSteps)
        if (static_cast<double>(step) >= rough) return step;
    return static_cast<int64_t>(RoundUp125(rough / static_cast<double>(kDayMs))) * kDayMs;
}

std::vector<int64_t> TimeTicks(int64_t fromMs, int64_t toMs, int64_t stepMs, int64_t offsetMs)
{
    std::vector<int64_t> ticks;
    if (stepMs <= 0 || toMs < fromMs) return ticks;
    // Whole steps of local time: a step's multiples counted from local midnight of day 0.
    int64_t tick = FloorToStep(fromMs + offsetMs, stepMs) - offsetMs;
    if (tick < fromMs) tick += stepMs;
    for (; tick <= toMs; tick += stepMs) ticks.push_back(tick);
    return ticks;
}
