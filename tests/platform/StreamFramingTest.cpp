#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/StreamFraming.h"

namespace {

constexpr std::size_t kLimit = 511;

struct FramingCase {
    const char* name;
    std::vector<uint8_t> bytes;
    StreamFrameState state;
    std::size_t length;
};

// A header whose byte count is count, followed by extra bytes of data.
std::vector<uint8_t> Message(uint16_t count, std::size_t extra)
{
    std::vector<uint8_t> bytes{1, 1, 3, 0, 0, 5, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    bytes.resize(bytes.size() + extra, 0xAB);
    return bytes;
}

TEST(StreamFramingTest, TheHeaderFirstThenItsByteCountJudgesTheMessage)
{
    const FramingCase cases[] = {
        {"nothing yet", {}, StreamFrameState::NeedMore, 8},
        {"seven header bytes", {1, 1, 3, 0, 0, 5, 0}, StreamFrameState::NeedMore, 8},
        {"header alone, count 8", Message(8, 0), StreamFrameState::Whole, 8},
        {"header of count 10, one data byte", Message(10, 1), StreamFrameState::NeedMore, 10},
        {"header of count 10, both data bytes", Message(10, 2), StreamFrameState::Whole, 10},
        {"the next message's bytes stay", Message(10, 9), StreamFrameState::Whole, 10},
        {"count 511, the limit, judged before its data", Message(511, 0), StreamFrameState::NeedMore, 511},
        {"count 512, above the limit", Message(512, 0), StreamFrameState::TooLong, 512},
        {"count 65535", Message(65535, 0), StreamFrameState::TooLong, 65535},
        {"count 7", Message(7, 0), StreamFrameState::TooShort, 7},
        {"count 0", Message(0, 30), StreamFrameState::TooShort, 0},
    };
    for (const FramingCase& c : cases) {
        const StreamFrame frame = CutStreamFrame(c.bytes.data(), c.bytes.size(), kLimit);
        EXPECT_EQ(frame.state, c.state) << c.name;
        EXPECT_EQ(frame.length, c.length) << c.name;
    }
}

// Never a byte past what is there: the whole header is read only once all
// eight bytes are (ASan sees a read past the exact-size copy).
TEST(StreamFramingTest, EveryPrefixIsReadWithinItsBytes)
{
    const std::vector<uint8_t> stream = Message(20, 12);
    for (std::size_t size = 0; size <= stream.size(); ++size) {
        std::vector<uint8_t> prefix(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
        const StreamFrame frame = CutStreamFrame(prefix.data(), prefix.size(), kLimit);
        EXPECT_EQ(frame.state, size < 20 ? StreamFrameState::NeedMore : StreamFrameState::Whole) << size;
        EXPECT_EQ(frame.length, size < 8 ? 8u : 20u) << size;
    }
}

} // namespace
