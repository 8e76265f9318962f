#include <gtest/gtest.h>

#include <cstdio>

#include <array>
#include <vector>

#include "messages/HartMessage.h"

namespace {

std::vector<uint8_t> Encoded(const CHartRequest& request)
{
    std::array<uint8_t, kMaxEncodedMessage> buffer{};
    const uint16_t length = request.Encode(buffer.data());
    EXPECT_EQ(length, request.GetLength());
    return std::vector<uint8_t>(buffer.begin(), buffer.begin() + length);
}

std::vector<uint8_t> Counting(std::size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

} // namespace

TEST(MessageEncoding, SetDataTakesTheCountAsSixteenBitsCappedAt512)
{
    const std::vector<uint8_t> source = Counting(600);
    struct Case {
        int count;
        uint16_t expectedLength;
    } cases[] = {
        {0, 0}, {1, 1}, {511, 511}, {512, 512}, {513, 512}, {600, 512},
        {-1, 512},          // 65535 as 16 bits
        {-65536 + 10, 10},  // 10 as 16 bits
        {65536 + 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        CHartRequest request(kMsgIdHartPdu, 1);
        request.SetData(source.data(), c.count);
        EXPECT_EQ(request.GetDataLength(), c.expectedLength);
        EXPECT_EQ(request.GetLength(), c.expectedLength + 8);
        const std::vector<uint8_t> wire = Encoded(request);
        ASSERT_EQ(wire.size(), c.expectedLength + 8u);
        EXPECT_EQ(wire[6], (c.expectedLength + 8) >> 8);
        EXPECT_EQ(wire[7], (c.expectedLength + 8) & 0xFF);
        EXPECT_TRUE(std::equal(wire.begin() + 8, wire.end(), source.begin()));
    }
}

TEST(MessageEncoding, SetDataOf600BytesEncodesByteCount0208)
{
    const std::vector<uint8_t> source = Counting(600);
    CHartRequest request(kMsgIdHartPdu, 1);
    request.SetData(source.data(), 600);
    EXPECT_EQ(request.GetLength(), 520);
    const std::vector<uint8_t> wire = Encoded(request);
    EXPECT_EQ(wire[6], 0x02);
    EXPECT_EQ(wire[7], 0x08);
}

TEST(MessageEncoding, EmptyRequestIsTheHeaderAlone)
{
    CHartRequest request(kMsgIdHartPdu, 7);
    request.SetData(nullptr, 0);
    EXPECT_EQ(Encoded(request), (std::vector<uint8_t>{0x01, 0x00, 0x03, 0x00, 0x00, 0x07, 0x00, 0x08}));
}

TEST(MessageEncoding, SetDataWithoutBytesGivesNoData)
{
    CHartRequest request(kMsgIdHartPdu, 1);
    request.SetData(nullptr, 5);
    EXPECT_EQ(request.GetDataLength(), 0);
    EXPECT_EQ(request.GetLength(), 8);
}

TEST(MessageEncoding, SetDataZeroesWhatAnEarlierCallLeft)
{
    const std::vector<uint8_t> longer(100, 0xEE);
    const uint8_t shorter[2] = {0x01, 0x02};
    CHartRequest request(kMsgIdHartPdu, 1);
    request.SetData(longer.data(), 100);
    request.SetData(shorter, 2);
    EXPECT_EQ(request.GetDataLength(), 2);
    for (std::size_t i = 2; i < kMaxMessageData; ++i) ASSERT_EQ(request.Data()[i], 0) << i;
}

TEST(MessageEncoding, SessionInitiateRequest)
{
    auto request = CreateInitSessionRequest(2, 600000, 1);
    EXPECT_EQ(request->GetMsgId(), kMsgIdSessionInitiate);
    EXPECT_EQ(Encoded(*request), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x0D, 0x01, 0x00,
                                                       0x09, 0x27, 0xC0}));
}

TEST(MessageEncoding, PduRequestCarriesTranIdHighByteFirstAndId3)
{
    const uint8_t frame[3] = {0xAA, 0xBB, 0xCC};
    auto request = CreatePduRequest(258, frame, 3);
    EXPECT_EQ(Encoded(*request), (std::vector<uint8_t>{0x01, 0x00, 0x03, 0x00, 0x01, 0x02, 0x00, 0x0B, 0xAA, 0xBB,
                                                       0xCC}));
}

TEST(MessageEncoding, PduRequestCutsTheFrameTo512AndToleratesNone)
{
    const std::vector<uint8_t> frame = Counting(700);
    EXPECT_EQ(CreatePduRequest(1, frame.data(), 700)->GetDataLength(), 512);
    EXPECT_EQ(CreatePduRequest(1, nullptr, 700)->GetDataLength(), 0);
}

TEST(MessageEncoding, OnlyTheLowByteOfTheMessageIdGoesOnTheWire)
{
    CHartRequest request(0x1203, 1);
    EXPECT_EQ(request.GetMsgId(), 0x1203);
    EXPECT_EQ(Encoded(request)[2], 0x03);
}

TEST(MessageRendering, SessionInitiateRequestWithoutPrefix)
{
    auto request = CreateInitSessionRequest(2, 600000, 1);
    EXPECT_EQ(request->ToString(),
              "HartMessage Header: Ver: 1, MsgType: 0, MsgId: 0, Header Status (hex): 00\r\n"
              "TranId: 2, Data ByteCount: 5\r\n"
              "Data: 01 00 09 27 C0 ");
}

TEST(MessageRendering, PrefixIsFollowedByOneMoreSpace)
{
    auto request = CreatePduRequest(9, nullptr, 0);
    request->SetPrefix("01/02/24 10:11:12:13 Request: ");
    EXPECT_EQ(request->ToString(),
              "01/02/24 10:11:12:13 Request:  HartMessage Header: Ver: 1, MsgType: 0, MsgId: 3, Header Status (hex): "
              "00\r\nTranId: 9, Data ByteCount: 0");
}

TEST(MessageRendering, EveryDataByteIsFollowedByASpace)
{
    const uint8_t data[2] = {0x1A, 0x2B};
    auto request = CreatePduRequest(1, data, 2);
    const std::string text = request->ToString();
    const std::string tail = "\r\nData: 1A 2B ";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(MessageRendering, HeaderShowsTypeInDecimalAndStatusInUpperCaseHex)
{
    EXPECT_EQ(CHartMessageHeader(0x86, 4, 0xAB).ToString(),
              "HartMessage Header: Ver: 1, MsgType: 134, MsgId: 4, Header Status (hex): AB\r\n");
    EXPECT_EQ(CHartMessageHeader(0, -1, 0x0F).ToString(),
              "HartMessage Header: Ver: 1, MsgType: 0, MsgId: -1, Header Status (hex): 0F\r\n");
}

// Every transaction id and byte count reads as "%d" does, whatever its
// number of digits; a rendering appended to a text leaves that text whole.
TEST(MessageRendering, NumbersOfEveryWidthReadAsPrintfGivesThem)
{
    const uint8_t data[3] = {0x00, 0x7F, 0xFF};
    for (const uint16_t tranId : {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 65535}) {
        auto request = CreatePduRequest(tranId, data, 3);
        char expected[160];
        std::snprintf(expected, sizeof expected,
                      "HartMessage Header: Ver: 1, MsgType: 0, MsgId: 3, Header Status (hex): 00\r\n"
                      "TranId: %d, Data ByteCount: %d\r\nData: 00 7F FF ",
                      tranId, 3);
        EXPECT_EQ(request->ToString(), expected) << tranId;
        std::string text = "before ";
        request->AppendTo(text);
        EXPECT_EQ(text, std::string("before ") + expected) << tranId;
    }
    std::vector<uint8_t> many(600, 0xAB);
    auto request = CreatePduRequest(1, many.data(), static_cast<int>(many.size()));
    const std::string text = request->ToString();
    EXPECT_NE(text.find("Data ByteCount: 512\r\nData: AB AB "), std::string::npos);
    EXPECT_EQ(text.size() - text.find("Data: ") - 6, 3u * 512u);
}

TEST(ClassifyStatus, MapsEachStatusOntoItsClass)
{
    struct Case {
        uint8_t status;
        uint8_t expected;
    } cases[] = {
        {0x00, 0x00}, {0xFF, 0xFF}, {0x80, 0x80}, {0x90, 0x80}, {0xFE, 0x80}, {0x20, 0x20}, {0x21, 0x21},
        {0x22, 0x22}, {0x23, 0x23}, {0x40, 0x40}, {0x05, 0x01}, {0x0F, 0x20}, {0x09, 0xFF}, {0x60, 0x18},
        {0x65, 0x18}, {0x7F, 0x18}, {0x08, 0x18}, {0x0E, 0x18}, {0x18, 0x18}, {0x1B, 0x18}, {0x1E, 0x18},
        {0x1F, 0x18}, {0x01, 0x01}, {0x04, 0x01}, {0x06, 0x01}, {0x07, 0x01}, {0x0A, 0x01}, {0x0D, 0x01},
        {0x10, 0x01}, {0x17, 0x01}, {0x1C, 0x01}, {0x1D, 0x01}, {0x24, 0x01}, {0x3F, 0x01}, {0x41, 0x01},
        {0x5F, 0x01},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyStatus(c.status), c.expected) << "status " << int(c.status);
    }
}

TEST(ClassifyStatus, OnlyStatusZeroIsSuccess)
{
    for (int status = 1; status < 256; ++status) {
        EXPECT_NE(ClassifyStatus(static_cast<uint8_t>(status)), 0) << status;
    }
}
