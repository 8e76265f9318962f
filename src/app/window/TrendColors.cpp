#include "app/window/TrendColors.h"

#include <array>

namespace {

// Dark and saturated enough for a thin line on white, neighbours far apart
// in hue or lightness: blue, red, green, orange, purple, teal, magenta,
// brown, navy, olive, maroon, cyan.
constexpr std::array<QRgb, kTrendColorCount> kColors = {
    0x4363d8, 0xe6194b, 0x3cb44b, 0xf58231, 0x911eb4, 0x469990,
    0xf032e6, 0x9a6324, 0x000075, 0x808000, 0x800000, 0x42d4f4,
};

}  // namespace

QColor TrendSeriesColor(std::size_t index)
{
    return QColor(kColors[index % kColors.size()]);
}
