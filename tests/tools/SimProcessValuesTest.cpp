// The simulator's process values: fixed ones stay what the tests pin, moving
// ones are the same at the same offset in every run and stay on their curves.
#include <gtest/gtest.h>

#include <cmath>

#include "gateway/SimProcessValues.h"

namespace {

const SimDevice kDevice{0x260A, 0x000101, 7, "PT-101"};

} // namespace

TEST(SimProcessValues, FixedValuesNeverMove)
{
    for (const int64_t ms : {0LL, 1000LL, 3600000LL}) {
        const SimProcessValues values = SimValuesAt(kDevice, SimValueMode::Fixed, ms);
        EXPECT_EQ(values.pv, 50.25f);
        EXPECT_EQ(values.sv, 21.5f);
        EXPECT_EQ(values.loopCurrent, 4.0f + 16.0f * 50.25f / 100.0f);
        EXPECT_EQ(values.percentOfRange, 50.25f);
        EXPECT_EQ(values.tv, values.loopCurrent);
        EXPECT_EQ(values.qv, values.percentOfRange);
    }
}

// Offsets in ms with the PV's sine part they fall on (device 0x101: phase 1/16
// of a turn), the ramp part and the noise left over.
TEST(SimProcessValues, MovingValuesFollowTheirCurves)
{
    constexpr double kTwoPi = 6.283185307179586;
    const struct {
        int64_t ms;
    } cases[] = {{0}, {100}, {15000}, {30000}, {59999}, {600000}, {3599900}, {3600000}, {86400000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        const SimProcessValues values = SimValuesAt(kDevice, SimValueMode::Moving, c.ms);
        const double t = static_cast<double>(c.ms) / 1000.0;
        const double curve = 50.25 + 10.0 * std::sin(kTwoPi * t / 60.0 + kTwoPi / 16.0) +
                             0.2 / 60.0 * std::fmod(t, 3600.0);
        EXPECT_NEAR(values.pv, curve, 0.05 + 1e-4);
        const double sv = 21.5 + 1.5 * std::sin(kTwoPi * t / 300.0 + kTwoPi / 16.0);
        EXPECT_NEAR(values.sv, sv, 0.02 + 1e-4);
        EXPECT_NEAR(values.loopCurrent, 4.0 + 16.0 * values.pv / 100.0, 1e-4);
        EXPECT_NEAR(values.percentOfRange, values.pv, 1e-4);
        EXPECT_EQ(values.tv, values.loopCurrent);
        EXPECT_EQ(values.qv, values.percentOfRange);
        // The same offset gives the same values, bit for bit.
        const SimProcessValues again = SimValuesAt(kDevice, SimValueMode::Moving, c.ms);
        EXPECT_EQ(again.pv, values.pv);
        EXPECT_EQ(again.sv, values.sv);
    }
}

TEST(SimProcessValues, NoiseChangesEveryTenthOfASecondAndDiffersByDevice)
{
    const SimDevice other{0x260B, 0x000102, 5, "TT-102"};
    EXPECT_EQ(SimValuesAt(kDevice, SimValueMode::Moving, 0).pv, SimValuesAt(kDevice, SimValueMode::Moving, 0).pv);
    EXPECT_NE(SimValuesAt(kDevice, SimValueMode::Moving, 0).pv, SimValuesAt(other, SimValueMode::Moving, 0).pv);
    int changes = 0;
    for (int64_t step = 0; step < 10; ++step) {
        const float before = SimValuesAt(kDevice, SimValueMode::Moving, 36000000 + step * 100).pv;
        const float after = SimValuesAt(kDevice, SimValueMode::Moving, 36000000 + step * 100 + 100).pv;
        if (before != after) ++changes;
    }
    EXPECT_GE(changes, 9);
}
