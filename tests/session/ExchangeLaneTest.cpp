#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "messages/HartFrame.h"
#include "session/ExchangeLane.h"

namespace {

// A sub-device an I/O system told of: on card 1, channel 2.
std::vector<DeviceRecord> KnownLoops()
{
    DeviceRecord onLoop;
    onLoop.longAddress = LongAddress(0x260B, 0x000202);
    onLoop.ioCard = 1;
    onLoop.ioChannel = 2;
    DeviceRecord noLoop;
    noLoop.longAddress = LongAddress(0x260C, 0x000303);
    return {onLoop, noLoop};
}

struct LaneCase {
    const char* name;
    std::vector<uint8_t> frame;
    ExchangeLane lane;
};

void PrintTo(const LaneCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExchangeLaneTest : public ::testing::TestWithParam<LaneCase> {};

TEST_P(ExchangeLaneTest, GivesTheLoopWhenKnownElseTheDevice)
{
    const LaneCase& c = GetParam();
    const ExchangeLane lane = RequestLane(c.frame.data(), c.frame.size(), KnownLoops());
    EXPECT_EQ(lane.kind, c.lane.kind);
    EXPECT_EQ(lane.key, c.lane.key);
}

std::vector<uint8_t> Frame(uint16_t type, uint32_t id, uint16_t command, std::vector<uint8_t> data = {})
{
    return BuildRequestFrame(type, id, command, data.empty() ? nullptr : data.data(),
                             static_cast<uint8_t>(data.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ExchangeLaneTest,
    ::testing::Values(
        LaneCase{"DeviceOfUnknownLoop", Frame(0x260A, 0x000101, 3),
                 {ExchangeLane::Kind::LongAddress, 0x260A000101}},
        LaneCase{"SubDeviceOnItsLoop", Frame(0x260B, 0x000202, 3), {ExchangeLane::Kind::Loop, 0x102}},
        LaneCase{"RecordWithoutLoop", Frame(0x260C, 0x000303, 1), {ExchangeLane::Kind::LongAddress, 0x260C000303}},
        LaneCase{"MasterAndBurstBitsLeftOut", {0x82, 0xE6, 0x0A, 0x00, 0x01, 0x01, 0x03, 0x00},
                 {ExchangeLane::Kind::LongAddress, 0x260A000101}},
        LaneCase{"Cmd77NamesItsLoop", Frame(0x26FF, 0x000001, 77, {3, 1, 5, 0x02, 0x80, 0x00, 0x00}),
                 {ExchangeLane::Kind::Loop, 0x301}},
        LaneCase{"Cmd77TooShortForItsLoop", Frame(0x26FF, 0x000001, 77, {3}),
                 {ExchangeLane::Kind::LongAddress, 0x26FF000001}},
        LaneCase{"ShortFrame", {0x02, 0x85, 0x00, 0x00}, {ExchangeLane::Kind::PollingAddress, 5}},
        LaneCase{"CutBeforeItsByteCount", {0x82, 0xA6, 0x0A}, {ExchangeLane::Kind::Unknown, 0}},
        LaneCase{"Empty", {}, {ExchangeLane::Kind::Unknown, 0}}),
    [](const ::testing::TestParamInfo<LaneCase>& info) { return std::string(info.param.name); });

} // namespace
