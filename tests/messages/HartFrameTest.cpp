#include <gtest/gtest.h>

#include <vector>

#include "messages/HartFrame.h"
#include "text/TextError.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint8_t XorAll(const Bytes& frame)
{
    uint8_t check = 0;
    for (uint8_t byte : frame) check ^= byte;
    return check;
}

} // namespace

TEST(HartFrame, ShortCmd0Frame)
{
    EXPECT_EQ(Bytes(kShortCmd0Frame.begin(), kShortCmd0Frame.end()), (Bytes{0x02, 0x80, 0x00, 0x00, 0x82}));
    EXPECT_EQ(CalcCheckByte(kShortCmd0Frame.data(), 4), kShortCmd0Frame[4]);
}

TEST(HartFrame, BuildsLongAddressFrames)
{
    const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    struct Case {
        const char* name;
        uint16_t type;
        uint32_t id;
        uint16_t command;
        std::size_t dataCount;
        Bytes expected; // without the check byte
    } cases[] = {
        {"cmd 0", 0x1234, 0x0A0B0C, 0, 0, {0x82, 0x92, 0x34, 0x0A, 0x0B, 0x0C, 0x00, 0x00}},
        {"type bits 14-15 dropped", 0xFF34, 0x0A0B0C, 0, 0, {0x82, 0xBF, 0x34, 0x0A, 0x0B, 0x0C, 0x00, 0x00}},
        {"id above 24 bits dropped", 0x1234, 0xFF0A0B0C, 0, 0, {0x82, 0x92, 0x34, 0x0A, 0x0B, 0x0C, 0x00, 0x00}},
        {"data", 0x0001, 0x000002, 20, 3, {0x82, 0x80, 0x01, 0x00, 0x00, 0x02, 20, 0x03, 0xAA, 0xBB, 0xCC}},
        {"cmd 253 direct", 0x0001, 0x000002, 253, 0, {0x82, 0x80, 0x01, 0x00, 0x00, 0x02, 253, 0x00}},
        {"cmd 254 extended", 0x0001, 0x000002, 254, 0, {0x82, 0x80, 0x01, 0x00, 0x00, 0x02, 31, 0x02, 0x00, 0xFE}},
        {"cmd 1000 extended", 0x0001, 0x000002, 1000, 0, {0x82, 0x80, 0x01, 0x00, 0x00, 0x02, 31, 0x02, 0x03, 0xE8}},
        {"cmd 65535 with data", 0x0001, 0x000002, 65535, 3,
         {0x82, 0x80, 0x01, 0x00, 0x00, 0x02, 31, 0x05, 0xFF, 0xFF, 0xAA, 0xBB, 0xCC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes expected = c.expected;
        expected.push_back(XorAll(c.expected));
        const Bytes frame = BuildRequestFrame(c.type, c.id, c.command, data, c.dataCount);
        EXPECT_EQ(frame, expected);
        EXPECT_EQ(frame.size(), 9u + frame[7]);
    }
}

TEST(HartFrame, Cmd0ExampleFrame)
{
    EXPECT_EQ(BuildRequestFrame(0x1234, 0x0A0B0C, 0, nullptr, 0),
              (Bytes{0x82, 0x92, 0x34, 0x0A, 0x0B, 0x0C, 0x00, 0x00, 0x29}));
}

TEST(HartFrame, ByteCountAbove255IsRefused)
{
    const Bytes data(300, 0x5A);
    struct Case {
        uint16_t command;
        std::size_t dataCount;
        bool accepted;
    } cases[] = {{1, 255, true}, {1, 256, false}, {1000, 253, true}, {1000, 254, false}, {1, 300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << ", data " << c.dataCount);
        if (c.accepted) {
            const Bytes frame = BuildRequestFrame(1, 2, c.command, data.data(), c.dataCount);
            EXPECT_EQ(frame[7], 255);
            EXPECT_EQ(frame.size(), 264u);
            EXPECT_EQ(XorAll(frame), 0); // the check byte covers all 263 bytes before it
        } else {
            try {
                BuildRequestFrame(1, 2, c.command, data.data(), c.dataCount);
                ADD_FAILURE() << "accepted";
            } catch (const CTextError& error) {
                EXPECT_STREQ(error.GetText(), "BuildRequestFrame Error: Too many data bytes.");
            }
        }
    }
}

TEST(HartFrame, CheckByte)
{
    const Bytes frame = {0x82, 0x92, 0x34, 0x0A, 0x0B, 0x0C, 0x00, 0x00, 0x29};
    EXPECT_EQ(CalcCheckByte(frame.data(), 0), 0);
    EXPECT_EQ(CalcCheckByte(frame.data(), 8), 0x29);
    EXPECT_EQ(CalcCheckByte(frame.data(), 9), 0);
    EXPECT_EQ(CalcCheckByte(frame.data(), 1), 0x82);
    const Bytes ones(255, 0x01);
    EXPECT_EQ(CalcCheckByte(ones.data(), 255), 0x01);
}

// The three readings side by side: the command's position under each (the
// byte count, response code, device status and payload follow it one by
// one). They agree on long frames; on a short frame the Payload reading skips
// no expansion bytes, the Explained reading skips them, and the DeviceList
// reading takes a 5-byte address whatever bit 7 says.
TEST(HartFrame, ReadingsOfEveryDelimiterForm)
{
    struct Case {
        uint8_t delimiter;
        std::size_t payload, explained, deviceList;
    } cases[] = {
        {0x86, 6, 6, 6}, {0xA6, 7, 7, 7}, {0xC6, 8, 8, 8}, {0xE6, 9, 9, 9}, {0x80, 6, 6, 6}, {0x82, 6, 6, 6},
        {0xFF, 9, 9, 9}, {0x06, 2, 2, 6}, {0x26, 2, 3, 7}, {0x46, 2, 4, 8}, {0x66, 2, 5, 9}, {0x01, 2, 2, 6},
        {0x00, 2, 2, 6}, {0x7F, 2, 5, 9},
    };
    for (const Case& c : cases) {
        const bool longFrame = (c.delimiter & 0x80) != 0;
        const std::pair<FrameReading, std::size_t> readings[] = {
            {FrameReading::Payload, c.payload},
            {FrameReading::Explained, c.explained},
            {FrameReading::DeviceList, c.deviceList},
        };
        for (const auto& [reading, command] : readings) {
            SCOPED_TRACE(testing::Message() << "delimiter " << int(c.delimiter) << " reading " << int(reading));
            const HartFrameLayout at = ReadFrameLayout(c.delimiter, reading);
            EXPECT_EQ(at.longAddress, longFrame || reading == FrameReading::DeviceList);
            EXPECT_EQ(at.command, command);
            EXPECT_EQ(at.command, 1 + at.addressSize + at.expansion);
            EXPECT_EQ(at.byteCount, command + 1);
            EXPECT_EQ(at.data, command + 2);
            EXPECT_EQ(at.responseCode, command + 2);
            EXPECT_EQ(at.deviceStatus, command + 3);
            EXPECT_EQ(at.payload, command + 4);
        }
    }
}

// The long address of a device as requests carry it (without the master bit)
// and as the facts and the simulator match it.
TEST(HartFrame, LongAddressOfTypeAndId)
{
    EXPECT_EQ(LongAddress(0x260A, 0x000001), (HartLongAddress{0x26, 0x0A, 0x00, 0x00, 0x01}));
    EXPECT_EQ(LongAddress(0xE1F0, 0xABCDEF), (HartLongAddress{0x21, 0xF0, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(LongAddress(0xFFFF, 0xFF123456), (HartLongAddress{0x3F, 0xFF, 0x12, 0x34, 0x56}));
    const std::vector<uint8_t> frame = BuildRequestFrame(0xE1F0, 0xABCDEF, 0, nullptr, 0);
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 1, frame.begin() + 6),
              (std::vector<uint8_t>{0xA1, 0xF0, 0xAB, 0xCD, 0xEF}));
}

TEST(HexDigitValue, AcceptsHexDigitsOnly)
{
    struct Case {
        char character;
        bool accepted;
        uint8_t value;
    } cases[] = {
        {'0', true, 0},   {'7', true, 7},   {'9', true, 9},   {'a', true, 10},  {'c', true, 12},
        {'f', true, 15},  {'A', true, 10},  {'C', true, 12},  {'F', true, 15},  {'g', false, 0},
        {'G', false, 0},  {' ', false, 0},  {'x', false, 0},  {'/', false, 0},  {':', false, 0},
        {'@', false, 0},  {'`', false, 0},  {'\0', false, 0}, {static_cast<char>(0x80), false, 0},
        {static_cast<char>(0xB0), false, 0}, {static_cast<char>(0xFF), false, 0},
    };
    for (const Case& c : cases) {
        uint8_t value = 0x77;
        EXPECT_EQ(HexDigitValue(c.character, value), c.accepted) << int(static_cast<unsigned char>(c.character));
        EXPECT_EQ(value, c.accepted ? c.value : 0x77) << int(static_cast<unsigned char>(c.character));
    }
}

TEST(HexDigitValue, ExactlyTwentyTwoCharactersAreDigits)
{
    int accepted = 0;
    for (int code = 0; code < 256; ++code) {
        uint8_t value = 0;
        if (HexDigitValue(static_cast<char>(code), value)) ++accepted;
    }
    EXPECT_EQ(accepted, 22);
}

TEST(XorCheckByte, AnyLengthAndTheEightBitCountOnTopOfIt)
{
    // 300 bytes 0..299 (mod 256): more than an 8-bit count reaches.
    std::vector<uint8_t> bytes(300);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    uint8_t expected = 0;
    for (uint8_t byte : bytes) expected ^= byte;
    EXPECT_EQ(XorCheckByte(bytes.data(), bytes.size()), expected);
    EXPECT_EQ(XorCheckByte(bytes.data(), 0), 0);
    for (std::size_t count : {1u, 8u, 255u}) {
        EXPECT_EQ(CalcCheckByte(bytes.data(), static_cast<uint8_t>(count)), XorCheckByte(bytes.data(), count));
    }
    EXPECT_EQ(CalcCheckByte(nullptr, 5), 0);
}

TEST(HoldsFrameWithRightCheckByte, AWholeFrameAfterAnyPreambleWithItsCheckByte)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool holds;
    };
    // A short-address Cmd 0 reply: 06 80 00, byte count 2, code and status, check 0x84.
    const Case cases[] = {
        {"short frame", {0x06, 0x80, 0x00, 0x02, 0x00, 0x00, 0x84}, true},
        {"after preambles", {0xFF, 0xFF, 0x06, 0x80, 0x00, 0x02, 0x00, 0x00, 0x84}, true},
        {"bytes after the check byte", {0x06, 0x80, 0x00, 0x02, 0x00, 0x00, 0x84, 0x00}, true},
        {"wrong check byte", {0x06, 0x80, 0x00, 0x02, 0x00, 0x00, 0x85}, false},
        {"check byte missing", {0x06, 0x80, 0x00, 0x02, 0x00, 0x00}, false},
        {"a byte count beyond the bytes", {0x06, 0x80, 0x00, 0x09, 0x00, 0x00, 0x84}, false},
        {"no byte count", {0x06, 0x80, 0x00}, false},
        {"preambles only", {0xFF, 0xFF}, false},
        {"long frame", {0x86, 0xA6, 0x0A, 0x00, 0x01, 0x01, 0x01, 0x07, 0x00, 0x00, 0x0C, 0x42, 0xFF, 0xFF, 0xFF, 0x9D},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HoldsFrameWithRightCheckByte(c.bytes.data(), c.bytes.size()), c.holds);
    }
    EXPECT_FALSE(HoldsFrameWithRightCheckByte(nullptr, 4));
}
