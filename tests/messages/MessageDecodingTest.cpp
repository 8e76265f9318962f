#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "messages/HartMessage.h"
#include "text/TextError.h"

namespace {

// Decodes the datagram (its whole length) or fails the test.
std::unique_ptr<CHartResponse> Decode(const std::vector<uint8_t>& datagram, const std::string& prefix = "")
{
    return std::make_unique<CHartResponse>(datagram.data(), static_cast<int>(datagram.size()), prefix);
}

std::string RefusalText(const uint8_t* datagram, int length)
{
    try {
        CHartResponse response(datagram, length, "P");
    } catch (const CTextError& error) {
        return error.GetText();
    }
    return "(accepted)";
}

// A datagram with the given header bytes and byte count, followed by
// dataBytes bytes 0x01, 0x02, ...
std::vector<uint8_t> Datagram(uint16_t byteCount, std::size_t dataBytes, uint8_t msgId = 3)
{
    std::vector<uint8_t> datagram = {0x01, 0x01, msgId, 0x00, 0x00, 0x01, static_cast<uint8_t>(byteCount >> 8),
                                     static_cast<uint8_t>(byteCount & 0xFF)};
    for (std::size_t i = 0; i < dataBytes; ++i) datagram.push_back(static_cast<uint8_t>(i + 1));
    return datagram;
}

} // namespace

TEST(MessageDecoding, DecodesHeaderAndData)
{
    auto response = Decode({0x01, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00, 0x0A, 0xAA, 0xBB});
    EXPECT_EQ(response->GetMsgType(), 1);
    EXPECT_EQ(response->GetMsgId(), 3);
    EXPECT_EQ(response->GetStatus(), 0);
    EXPECT_EQ(response->GetTranId(), 5);
    ASSERT_EQ(response->GetDataLength(), 2);
    EXPECT_EQ(response->Data()[0], 0xAA);
    EXPECT_EQ(response->Data()[1], 0xBB);
    EXPECT_EQ(response->Data()[2], 0x00);
    EXPECT_TRUE(response->IsResponseType());
}

TEST(MessageDecoding, StoresTypeStatusAndTranIdUntested)
{
    auto response = Decode({0x01, 0xF3, 0x04, 0x9C, 0xAB, 0xCD, 0x00, 0x08});
    EXPECT_EQ(response->GetMsgType(), 0xF3);
    EXPECT_EQ(response->GetMsgId(), 4);
    EXPECT_EQ(response->GetStatus(), 0x9C);
    EXPECT_EQ(response->GetTranId(), 0xABCD);
}

TEST(MessageDecoding, RefusalsInTheirOrder)
{
    struct Case {
        std::vector<uint8_t> datagram;
        int lengthDelta; // added to the datagram's size
        const char* text;
    } cases[] = {
        {{0x01, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00}, 0, "CHartResponse Error: Invalid arguments."},
        {{0x01, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00, 0x08}, -8, "CHartResponse Error: Invalid arguments."},
        {{0x01, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00, 0x08}, -9, "CHartResponse Error: Invalid arguments."},
        {{0x02, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00, 0x08}, 0, "Unsupported Response Message Version: 2."},
        {{0x00, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00, 0x08}, 0, "Unsupported Response Message Version: 0."},
        {{0xFF, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00, 0x08}, 0, "Unsupported Response Message Version: 255."},
        {{0x01, 0x01, 0x05, 0x00, 0x00, 0x05, 0x00, 0x08}, 0, "Unsupported Response Message Id: 5."},
        {{0x01, 0x01, 0xFF, 0x00, 0x00, 0x05, 0x00, 0x08}, 0, "Unsupported Response Message Id: 255."},
        // The version is checked before the message id.
        {{0x02, 0x01, 0x05, 0x00, 0x00, 0x05, 0x00, 0x08}, 0, "Unsupported Response Message Version: 2."},
        {{0x01, 0x01, 0x04, 0x00, 0x00, 0x05, 0x00, 0x08}, 0, "(accepted)"},
        {{0x01, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x08}, 0, "(accepted)"},
    };
    for (const Case& c : cases) {
        const int length = static_cast<int>(c.datagram.size()) + c.lengthDelta;
        EXPECT_EQ(RefusalText(c.datagram.data(), length), c.text) << "length " << length;
    }
    EXPECT_EQ(RefusalText(nullptr, 20), "CHartResponse Error: Invalid arguments.");
}

TEST(MessageDecoding, DataLengthIsCutToWhatArrivedAndTo512)
{
    struct Case {
        uint16_t byteCount;
        std::size_t dataBytes;
        uint16_t expected;
    } cases[] = {
        {8, 0, 0},       {8, 5, 0},       {0, 4, 0},          {7, 4, 0},         {10, 2, 2},
        {12, 20, 4},     {28, 3, 3},      {0xFFFF, 0, 0},     {600, 600, 512},   {520, 600, 512},
        {519, 600, 511}, {0xFFFF, 520, 512}, {300, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte count " << c.byteCount << ", data bytes " << c.dataBytes);
        const std::vector<uint8_t> datagram = Datagram(c.byteCount, c.dataBytes);
        auto response = Decode(datagram);
        ASSERT_EQ(response->GetDataLength(), c.expected);
        for (std::size_t i = 0; i < kMaxMessageData; ++i) {
            ASSERT_EQ(response->Data()[i], i < c.expected ? datagram[8 + i] : 0) << i;
        }
    }
}

TEST(MessageDecoding, ReadsNothingPastTheGivenLength)
{
    // The buffer holds more than the length handed over; the rest is not data.
    std::vector<uint8_t> datagram = Datagram(20, 12);
    CHartResponse response(datagram.data(), 11, "");
    EXPECT_EQ(response.GetDataLength(), 3);
    EXPECT_EQ(response.Data()[3], 0);
}

TEST(MessageDecoding, GetDataCopiesOnlyTheData)
{
    auto response = Decode({0x01, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00, 0x0A, 0xAA, 0xBB});
    std::array<uint8_t, kMaxMessageData> buffer;
    buffer.fill(0xEE);
    response->GetData(buffer.data());
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(buffer[1], 0xBB);
    EXPECT_EQ(buffer[2], 0xEE);
}

TEST(MessageDecoding, ResponseTypes)
{
    struct Case {
        uint8_t type;
        bool response;
    } cases[] = {{1, true}, {0x81, true}, {0x86, true}, {0, false}, {2, false}, {0x80, false}, {0x82, false}, {0xFF, false}};
    for (const Case& c : cases) {
        auto response = Decode({0x01, c.type, 0x03, 0x00, 0x00, 0x01, 0x00, 0x08});
        EXPECT_EQ(response->IsResponseType(), c.response) << int(c.type);
    }
}

TEST(MessageDecoding, RendersWithoutDataLine)
{
    auto response = Decode({0x01, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00, 0x08}, "01/02/24 10:11:12:13 Response:");
    EXPECT_EQ(response->GetPrefix(), "01/02/24 10:11:12:13 Response:");
    EXPECT_EQ(response->ToString(),
              "01/02/24 10:11:12:13 Response: HartMessage Header: Ver: 1, MsgType: 1, MsgId: 3, Header Status (hex): "
              "00\r\nTranId: 5, Data ByteCount: 0");
}

TEST(MessageDecoding, RendersEveryDataByte)
{
    auto response = Decode({0x01, 0x81, 0x03, 0x40, 0x01, 0x00, 0x00, 0x0B, 0x0A, 0xff, 0x00});
    EXPECT_EQ(response->ToString(),
              "HartMessage Header: Ver: 1, MsgType: 129, MsgId: 3, Header Status (hex): 40\r\n"
              "TranId: 256, Data ByteCount: 3\r\nData: 0A FF 00 ");
}

TEST(MessageDecoding, ResponseCodeFollowsTheFrameReadingRule)
{
    struct Case {
        uint8_t delimiter;
        std::size_t position;
    } cases[] = {{0x06, 4}, {0x66, 4}, {0x86, 8}, {0xA6, 9}, {0xC6, 10}, {0xE6, 11}};
    for (const Case& c : cases) {
        std::vector<uint8_t> datagram = Datagram(8 + 16, 0);
        datagram.push_back(c.delimiter);
        for (uint8_t i = 1; i < 16; ++i) datagram.push_back(static_cast<uint8_t>(0xB0 + i));
        auto response = Decode(datagram);
        EXPECT_EQ(response->GetResponseCode(), 0xB0 + c.position) << "delimiter " << int(c.delimiter);
    }
}

TEST(MessageDecoding, ResponseCodeWithoutDataIsZero)
{
    EXPECT_EQ(Decode({0x01, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00, 0x08, 0x86, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                      0x07, 0x08})
                  ->GetResponseCode(),
              0);
    EXPECT_EQ(CreatePduRequest(1, nullptr, 0)->GetResponseCode(), 0);
}

TEST(MessageDecoding, ResponseCodePastTheDataReadsZero)
{
    // A one-byte frame: the response code lies in the zeroed rest of the buffer.
    EXPECT_EQ(Decode({0x01, 0x01, 0x03, 0x00, 0x00, 0x05, 0x00, 0x09, 0xE6})->GetResponseCode(), 0);
}
