// A received frame read once: where it starts, its parts, its check byte;
// and the readers of a response read that value as they read the bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "messages/HartExchangeContext.h"
#include "messages/HartMessage.h"
#include "messages/HartReplyDecoder.h"
#include "messages/HartReplyFrame.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes WithCheck(Bytes frame)
{
    uint8_t check = 0;
    for (uint8_t byte : frame) check ^= byte;
    frame.push_back(check);
    return frame;
}

Bytes Message(const Bytes& data, uint8_t msgType = 1)
{
    const std::size_t total = data.size() + 8;
    Bytes message{1, msgType, 3, 0, 0, 7, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
    message.insert(message.end(), data.begin(), data.end());
    return message;
}

Bytes Preambled(std::size_t count, const Bytes& frame)
{
    Bytes data(count, 0xFF);
    data.insert(data.end(), frame.begin(), frame.end());
    return data;
}

// A long-address Cmd 0 reply of a HART 7 device 26 4E 0A 0B 0C (identity at bytes 9-..).
Bytes IdentityReply()
{
    return WithCheck({0x86, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, 0x00, 0x0E, 0x00, 0x40, 0xFE, 0x26, 0x4E, 0x05, 0x07, 0x01,
                      0x02, 0x03, 0x08, 0x0A, 0x0B, 0x0C});
}

struct FrameCase {
    const char* what;
    Bytes data;
    std::size_t start;
    std::size_t length;
    bool whole;
    bool isReply;
    unsigned command;
    std::size_t byteCount;
    std::size_t dataArrived;
    bool hasStatus;
    uint8_t responseCode;
    uint8_t deviceStatus;
    std::size_t payloadSize;
    FrameCheck check;
};

TEST(HartReplyFrameTest, ReadsWhereTheFrameStartsItsPartsAndItsCheckByte)
{
    const Bytes shortAck = WithCheck({0x06, 0x80, 0x01, 0x06, 0x08, 0x40, 1, 2, 3, 4});
    Bytes wrongCheck = shortAck;
    wrongCheck.back() ^= 0x55;
    Bytes cut = shortAck;
    cut.resize(7);
    const FrameCase cases[] = {
        {"nothing", {}, 0, 0, false, false, 0, 0, 0, false, 0, 0, 0, FrameCheck::Missing},
        {"preambles only", Bytes(3, 0xFF), 3, 0, false, false, 0, 0, 0, false, 0, 0, 0, FrameCheck::Missing},
        {"no byte count", {0x86, 0xA6, 0x4E, 0x0A}, 0, 4, false, false, 0, 0, 0, false, 0, 0, 0, FrameCheck::Missing},
        {"short reply", shortAck, 0, 11, true, true, 1, 6, 6, true, 0x08, 0x40, 4, FrameCheck::Right},
        {"after two preambles", Preambled(2, shortAck), 2, 11, true, true, 1, 6, 6, true, 0x08, 0x40, 4,
         FrameCheck::Right},
        {"wrong check byte", wrongCheck, 0, 11, true, true, 1, 6, 6, true, 0x08, 0x40, 4, FrameCheck::Wrong},
        {"cut in its payload", cut, 0, 7, true, true, 1, 6, 3, true, 0x08, 0x40, 1, FrameCheck::Missing},
        {"a request", WithCheck({0x82, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, 0x00, 0x00}), 0, 9, true, false, 0, 0, 0, false,
         0x67, 0, 0, FrameCheck::Right}, // the check byte sits where a reply's code would
        {"one status byte", WithCheck({0x06, 0x80, 0x01, 0x01, 0x20}), 0, 6, true, true, 1, 1, 1, false, 0x20, 0, 0,
         FrameCheck::Right},
        {"long identity", IdentityReply(), 0, 23, true, true, 0, 14, 14, true, 0x00, 0x40, 12, FrameCheck::Right},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const HartReplyFrame read = ReadHartReplyFrame(c.data.data(), c.data.size());
        EXPECT_EQ(read.start, c.start);
        EXPECT_EQ(read.length, c.length);
        EXPECT_EQ(read.whole, c.whole);
        EXPECT_EQ(read.isReply, c.isReply);
        EXPECT_EQ(read.command, c.command);
        EXPECT_EQ(read.byteCount, c.byteCount);
        EXPECT_EQ(read.dataArrived, c.dataArrived);
        EXPECT_EQ(read.hasStatus, c.hasStatus);
        EXPECT_EQ(read.responseCode, c.responseCode);
        EXPECT_EQ(read.deviceStatus, c.deviceStatus);
        EXPECT_EQ(read.payloadSize, c.payloadSize);
        EXPECT_EQ(read.check, c.check);
    }
    EXPECT_EQ(ReadHartReplyFrame(nullptr, 5).length, 0u);
    // A sub-device's reply begins at its delimiter: 0xFF is one.
    EXPECT_EQ(ReadHartFrameAt(Preambled(1, shortAck).data(), 12).start, 0u);
}

// Every prefix of a frame, at its exact size, so a sanitizer sees any read past it.
TEST(HartReplyFrameTest, NeverReadsPastTheBytes)
{
    const Bytes whole = Preambled(2, IdentityReply());
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const HartReplyFrame read = ReadHartReplyFrame(prefix.data(), prefix.size());
        EXPECT_LE(read.start + read.length, size);
    }
}

// The response's decoding reads the frame; its line is the one the bytes give.
TEST(HartReplyFrameTest, TheDecodedLineOfAResponseIsTheLineOfItsBytes)
{
    const Bytes shortAck = WithCheck({0x06, 0x80, 0x01, 0x06, 0x08, 0x40, 1, 2, 3, 4});
    Bytes wrongCheck = shortAck;
    wrongCheck.back() ^= 0x55;
    Bytes claimsMore = Message(shortAck);
    claimsMore[7] += 3;
    Bytes trailing = Message(shortAck);
    trailing.push_back(0xAB);
    const Bytes messages[] = {Message(shortAck), Message(Preambled(3, shortAck)), Message(wrongCheck),
                              Message(IdentityReply()), Message(shortAck, 2), Message(shortAck, 3), Message({}),
                              Message({0x86, 0xA6}), claimsMore, trailing};
    HartReplyContext context;
    context.request = ReadHartReplyRequest(Bytes{0x02, 0x80, 0x01, 0x00, 0x83}.data(), 5);
    CHartResponse response;
    for (const Bytes& message : messages) {
        response.Decode(message.data(), static_cast<int>(message.size()), "");
        EXPECT_EQ(DecodeHartResponse(response, context), DecodeHartMessage(message.data(), message.size(), context));
        EXPECT_EQ(response.GetResponseCode(), CHartResponse(message.data(), static_cast<int>(message.size()), "")
                                                  .CHartMessage::GetResponseCode());
    }
}

// The exchange context learns a device's revision from its identity reply,
// preamble bytes or none.
TEST(HartReplyFrameTest, TheContextLearnsTheRevisionFromTheReplysFrame)
{
    const Bytes request = WithCheck({0x82, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, 0x00, 0x00});
    for (std::size_t preambles : {0u, 3u}) {
        SCOPED_TRACE(preambles);
        CHartExchangeContext context;
        context.NoteRequest(request.data(), request.size());
        EXPECT_FALSE(context.Context().hartRevision);
        const Bytes message = Message(Preambled(preambles, IdentityReply()));
        const CHartResponse response(message.data(), static_cast<int>(message.size()), "");
        context.NoteReply(response);
        const Bytes again = WithCheck({0x82, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, 0x01, 0x00});
        context.NoteRequest(again.data(), again.size());
        EXPECT_EQ(context.Context().hartRevision, 7u);
    }
}

} // namespace
