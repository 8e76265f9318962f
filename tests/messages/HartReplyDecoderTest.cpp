#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "messages/HartReplyDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> pieces)
{
    Bytes joined;
    for (const Bytes& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    return joined;
}

// The frame with its check byte appended.
Bytes WithCheck(Bytes frame)
{
    uint8_t check = 0;
    for (uint8_t byte : frame) check ^= byte;
    frame.push_back(check);
    return frame;
}

// Delimiter 0x86, address 26 4E 0A 0B 0C, then the command and byte count.
Bytes LongHeader(uint8_t command, uint8_t byteCount)
{
    return {0x86, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, command, byteCount};
}

std::string Decode(const Bytes& frame)
{
    // A copy of exactly the frame's size, so a read past it is caught.
    const Bytes exact(frame);
    return DecodeHartReply(exact.data(), exact.size());
}

// The HART 5 identity fields, then what HART 6 and HART 7 add.
const Bytes kIdentity5 = {0xFE, 0x26, 0x4E, 0x05, 0x05, 0x01, 0x02, 0x19, 0x00, 0x0A, 0x0B, 0x0C};
const Bytes kIdentity6 = {0x05, 0x04, 0x01, 0x0C};
const Bytes kIdentity7 = {0x00, 0x00, 0x26, 0x00, 0x26, 0x01};
const char* const kIdentity5Text = "expanded device type 0x264E; min preambles 5; HART revision 5; device revision 1; "
                                   "software revision 2; hardware revision 3; physical signalling 1; flags 0x00; "
                                   "device ID 0x0A0B0C";

const Bytes kSpacesPacked = {0x82, 0x08, 0x20};

struct Case {
    const char* name;
    Bytes frame;
    std::string line;
};

} // namespace

TEST(DecodeHartReply, ExplainsRealReplies)
{
    const Case cases[] = {
        {"Cmd 0 HART 5, short frame",
         WithCheck(Join({{0x06, 0x80, 0x00, 14, 0x00, 0x00}, kIdentity5})),
         std::string("Decoded: Cmd 0 Read Unique Identifier; short frame; status: success (0); device status: 0x00; ") +
             kIdentity5Text + "; check byte ok"},
        {"Cmd 0 HART 6",
         WithCheck(Join({LongHeader(0, 18), {0x00, 0x40}, kIdentity5, kIdentity6})),
         std::string("Decoded: Cmd 0 Read Unique Identifier; status: success (0); device status: 0x40 "
                     "(configuration changed); ") +
             kIdentity5Text +
             "; min response preambles 5; max device variables 4; configuration change counter 268; check byte ok"},
        {"Cmd 0 HART 7",
         WithCheck(Join({LongHeader(0, 24), {0x00, 0x00}, kIdentity5, kIdentity6, kIdentity7})),
         std::string("Decoded: Cmd 0 Read Unique Identifier; status: success (0); device status: 0x00; ") +
             kIdentity5Text +
             "; min response preambles 5; max device variables 4; configuration change counter 268; extended "
             "device status 0x00; manufacturer ID 0x0026; private label distributor 0x0026; device profile 1; "
             "check byte ok"},
        {"Cmd 0 not a HART identity",
         WithCheck(Join({LongHeader(0, 4), {0x00, 0x00, 0xFD, 0x26}})),
         "Decoded: Cmd 0 Read Unique Identifier; status: success (0); device status: 0x00; byte 0 0xFD (expected "
         "0xFE); 1 more byte: 26; payload too short: 2 of 12 bytes; check byte ok"},
        {"Cmd 1",
         WithCheck(Join({LongHeader(1, 7), {0x00, 0x00, 32, 0x41, 0x48, 0x00, 0x00}})),
         "Decoded: Cmd 1 Read Primary Variable; status: success (0); device status: 0x00; PV 12.5 (units 32 degC); "
         "check byte ok"},
        {"Cmd 2 behind an expansion byte",
         WithCheck({0xA6, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, 0x00, 2, 10, 0x00, 0x00, 0x41, 0xA0, 0x00, 0x00, 0x7F, 0x80,
                    0x00, 0x00}),
         "Decoded: Cmd 2 Read Loop Current And Percent Of Range; 1 expansion byte; status: success (0); device "
         "status: 0x00; loop current 20 mA; percent of range Inf; check byte ok"},
        {"Cmd 3 with four variables",
         WithCheck(Join({LongHeader(3, 26),
                         {0x00, 0x00, 0x40, 0x80, 0x00, 0x00, 32, 0x41, 0x48, 0x00, 0x00, 7, 0x3F, 0xC0, 0x00, 0x00,
                          39, 0x7F, 0xA0, 0x00, 0x00, 200, 0xBF, 0xA0, 0x00, 0x00}})),
         "Decoded: Cmd 3 Read Dynamic Variables And Loop Current; status: success (0); device status: 0x00; loop "
         "current 4 mA; PV 12.5 (units 32 degC); SV 1.5 (units 7 bar); TV NaN (units 39 mA); QV -1.25 (units 200); "
         "check byte ok"},
        {"Cmd 13",
         WithCheck(Join({LongHeader(13, 23),
                         {0x00, 0x00, 0x50, 0x90, 0xED, 0xC6, 0x08, 0x20},
                         kSpacesPacked, kSpacesPacked, kSpacesPacked, kSpacesPacked,
                         {0x05, 0x03, 0x7C}})),
         "Decoded: Cmd 13 Read Tag Descriptor Date; status: success (0); device status: 0x00; tag \"TIC-1   \"; "
         "descriptor \"                \"; date 2024-03-05; check byte ok"},
        {"Cmd 20 with a quote and a control byte",
         WithCheck(Join({LongHeader(20, 34), {0x00, 0x00, 'T', 'A', 'G', '"', 0x07}, Bytes(27, 0x00)})),
         "Decoded: Cmd 20 Read Long Tag; status: success (0); device status: 0x00; long tag \"TAG\\\"\\x07\"; check "
         "byte ok"},
        {"Cmd 128",
         WithCheck(Join({LongHeader(128, 17), {0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0x04}, Bytes(5, 0x00)})),
         "Decoded: Cmd 128 Read Gateway Parameters; status: success (0); device status: 0x00; parameters 01 02 03 "
         "04 05 06 07 08; device count 4; 5 more bytes: 00 00 00 00 00; check byte ok"},
        {"Cmd 170 with a part entry",
         WithCheck(Join({LongHeader(170, 18),
                         {0x00, 0x00, 0x00, 0x00, 0x02, 0x26, 0x4E, 0x00, 0x00, 0x01, 0x26, 0x4E, 0x00, 0x00, 0x02,
                          0x26, 0x4E, 0x00}})),
         "Decoded: Cmd 170 Read Connected Device List; status: success (0); device status: 0x00; leading bytes 00 "
         "00 02; 2 devices: 0x264E/0x000001, 0x264E/0x000002; 3 more bytes: 26 4E 00; check byte ok"},
        {"Cmd 31 carrying command 1000",
         WithCheck(Join({LongHeader(31, 4), {0x00, 0x00, 0x03, 0xE8}})),
         "Decoded: Cmd 31 Extended Command 1000; status: success (0); device status: 0x00; no payload; check byte ok"},
        {"communication error",
         WithCheck(Join({LongHeader(1, 2), {0x88, 0x00}})),
         "Decoded: Cmd 1 Read Primary Variable; status: communication error 0x88 (longitudinal parity (checksum) "
         "error); second status byte 0x00 (reserved); no payload; check byte ok"},
        {"communication error bits, payload not read as the command's",
         WithCheck(Join({LongHeader(1, 3), {0xE6, 0x00, 0x20}})),
         "Decoded: Cmd 1 Read Primary Variable; status: communication error 0xE6 (vertical parity error, overrun "
         "error, buffer overflow, bit 0x04); second status byte 0x00 (reserved); payload (1 byte): 20; check byte ok"},
        {"error-only reply",
         WithCheck(Join({LongHeader(1, 2), {64, 0x00}})),
         "Decoded: Cmd 1 Read Primary Variable; status: command not implemented (64); device status: 0x00; no "
         "payload; check byte ok"},
        {"command-specific code and device status bits",
         WithCheck(Join({LongHeader(6, 2), {9, 0xD3}})),
         "Decoded: Cmd 6 Write Polling Address; status: command-specific code 9; device status: 0xD3 (field device "
         "malfunction, configuration changed, more status available, non-primary variable out of limits, primary "
         "variable out of limits); no payload; check byte ok"},
        {"truncated payload",
         Join({LongHeader(0, 24), {0x00, 0x00, 0xFE, 0x26, 0x4E, 0x05, 0x07, 0x01, 0x02}}),
         "Decoded: Cmd 0 Read Unique Identifier; status: success (0); device status: 0x00; expanded device type "
         "0x264E; min preambles 5; HART revision 7; device revision 1; software revision 2; payload truncated: 7 of "
         "22 bytes; check byte missing"},
        {"byte count below the layout",
         WithCheck(Join({LongHeader(1, 4), {0x00, 0x00, 32, 0x41}})),
         "Decoded: Cmd 1 Read Primary Variable; status: success (0); device status: 0x00; 2 more bytes: 20 41; "
         "payload too short: 2 of 5 bytes; check byte ok"},
        {"bad check byte",
         Join({LongHeader(38, 2), {0x00, 0x00, 0x12}}),
         "Decoded: Cmd 38 Reset Configuration Changed Flag; status: success (0); device status: 0x00; no payload; "
         "check byte 0x12 (expected 0x47)"},
        {"unknown command, bytes after the check byte",
         Join({WithCheck(Join({LongHeader(44, 4), {0x00, 0x00, 0x20, 0x01}})), {0x00, 0x00}}),
         "Decoded: Cmd 44; status: success (0); device status: 0x00; payload (2 bytes): 20 01; check byte ok; 2 "
         "bytes after the check byte"},
        {"no status bytes", WithCheck(LongHeader(0, 0)), "Decoded: Cmd 0 Read Unique Identifier; no status bytes; "
                                                         "check byte ok"},
        {"status bytes missing", LongHeader(48, 2),
         "Decoded: Cmd 48 Read Additional Device Status; status missing; no payload; check byte missing"},
        {"device status missing", Join({LongHeader(48, 9), {0x00}}),
         "Decoded: Cmd 48 Read Additional Device Status; status: success (0); device status missing; payload "
         "truncated: 0 of 7 bytes; check byte missing"},
        {"frame of 3 bytes", {0x06, 0x80, 0x00}, "Decoded: frame too short (3 bytes)"},
        {"long frame without its byte count", {0x86, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, 0x00},
         "Decoded: frame too short (7 bytes)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.frame), c.line) << c.name;
    }
}

TEST(DecodeHartReply, NoFrame)
{
    EXPECT_EQ(DecodeHartReply(nullptr, 20), "Decoded: frame too short (0 bytes)");
}

// Every prefix of these frames, and a frame claiming 255 data bytes, gives
// one line; each is held at its exact size, so the sanitizer sees any read
// past the end.
TEST(DecodeHartReply, NeverReadsPastTheFrame)
{
    const Bytes frames[] = {
        WithCheck(Join({LongHeader(0, 24), {0x00, 0x00}, kIdentity5, kIdentity6, kIdentity7})),
        WithCheck(Join({LongHeader(3, 26), Bytes(26, 0x41)})),
        WithCheck(Join({LongHeader(13, 23), Bytes(23, 0x82)})),
        WithCheck(Join({LongHeader(20, 34), Bytes(34, 'x')})),
        WithCheck(Join({LongHeader(128, 17), Bytes(17, 0x01)})),
        WithCheck(Join({LongHeader(170, 18), Bytes(18, 0x02)})),
        WithCheck(Join({LongHeader(31, 6), Bytes(6, 0x03)})),
        WithCheck(Join({{0xE6, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, 0x01, 0x02, 0x03, 0x20, 7}, Bytes(7, 0x00)})),
        Join({LongHeader(20, 255), {0x00, 0x00, 'a', 'b'}}),
    };
    for (const Bytes& frame : frames) {
        for (std::size_t length = 0; length <= frame.size(); ++length) {
            const Bytes prefix(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length));
            const std::string line = DecodeHartReply(prefix.data(), prefix.size());
            EXPECT_EQ(line.rfind("Decoded: ", 0), 0u) << line;
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        }
    }
}

TEST(HartCommandName, NamesKnownCommandsOnly)
{
    EXPECT_EQ(HartCommandName(21), "Read Unique Identifier Associated With Long Tag");
    EXPECT_EQ(HartCommandName(170), "Read Connected Device List");
    EXPECT_EQ(HartCommandName(4), "");
    EXPECT_EQ(HartCommandName(1000), "");
}
