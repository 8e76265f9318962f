#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "messages/HartCodeTable.h"
#include "messages/HartExchangeContext.h"
#include "messages/HartPayloadLayouts.h"
#include "messages/HartReplyDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Facts = std::vector<std::string>;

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

// A success reply of the device above with the payload.
Bytes Reply(uint8_t command, const Bytes& payload, uint8_t code = 0, uint8_t status = 0)
{
    return WithCheck(Join({LongHeader(command, static_cast<uint8_t>(payload.size() + 2)), {code, status}, payload}));
}

Bytes Float(uint8_t a, uint8_t b, uint8_t c = 0, uint8_t d = 0) { return {a, b, c, d}; }

HartReplyContext RequestTo(const Bytes& request, bool fromGateway = false)
{
    HartReplyContext context;
    context.request = ReadHartReplyRequest(request.data(), request.size());
    context.fromGateway = fromGateway;
    return context;
}

std::string Decode(const Bytes& frame, const HartReplyContext& context = {})
{
    // A copy of exactly the frame's size, so a read past it is caught.
    const Bytes exact(frame);
    return DecodeHartReply(exact.data(), exact.size(), context);
}

// The HART 5 identity, and the fields HART 6 and HART 7 add.
const Bytes kIdentity5 = {0xFE, 0x26, 0x4E, 0x05, 0x05, 0x01, 0x02, 0x19, 0x00, 0x0A, 0x0B, 0x0C};
const Bytes kIdentity6Head = {0xFE, 0x26, 0x4E, 0x05, 0x06, 0x01, 0x02, 0x18, 0x00, 0x0A, 0x0B, 0x0C};
const Bytes kIdentity7Head = {0xFE, 0x26, 0x4E, 0x05, 0x07, 0x01, 0x02, 0x18, 0x00, 0x0A, 0x0B, 0x0C};
const Bytes kIdentity6 = {0x05, 0x04, 0x01, 0x0C, 0x01};
const Bytes kIdentity7 = {0x00, 0x26, 0x00, 0x26, 0x01};

const Bytes kSpacesPacked = {0x82, 0x08, 0x20};

// A Cmd 15 reply with 250 in byte 16.
const Bytes kCmd15 = Reply(15, Join({{0, 1, 12}, Float(0x42, 0xC8), Float(0, 0), Float(0x3F, 0x00), {0, 250, 0}}));

HartReplyContext Revision(unsigned revision)
{
    HartReplyContext context;
    context.hartRevision = revision;
    return context;
}

struct Case {
    const char* name;
    Bytes frame;
    Facts facts;          // each appears in the line
    Facts absent = {};    // none appears
    HartReplyContext context = {};
};

void ExpectFacts(const Case& c)
{
    const std::string line = Decode(c.frame, c.context);
    for (const std::string& fact : c.facts) EXPECT_NE(line.find(fact), std::string::npos) << c.name << ": " << line;
    for (const std::string& wrong : c.absent) EXPECT_EQ(line.find(wrong), std::string::npos) << c.name << ": " << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << c.name;
}

// The request line 82 A6 0A 00 01 01 <command> 00 and its check byte.
Bytes RequestFrame(uint8_t command, Bytes data = {})
{
    return WithCheck(Join({{0x82, 0xA6, 0x0A, 0x00, 0x01, 0x01, command, static_cast<uint8_t>(data.size())}, data}));
}

// A reply of the device 26 0A 00 01 01.
Bytes DeviceReply(uint8_t command, const Bytes& data)
{
    return WithCheck(Join({{0x86, 0xA6, 0x0A, 0x00, 0x01, 0x01, command, static_cast<uint8_t>(data.size())}, data}));
}

} // namespace

TEST(DecodeHartReply, FormatOfAProcessValueReply)
{
    EXPECT_EQ(Decode(Reply(3, Join({Float(0x41, 0x40), {12}, Float(0x42, 0x48), {32}, Float(0x41, 0xC8)}))),
              "Decoded: Cmd 3 Read Dynamic Variables And Loop Current; status: success (0); device status: 0x00; "
              "loop current 12 mA; PV 50 kPa; SV 25 degC; check byte ok");
}

TEST(DecodeHartReply, IdentityByRevision)
{
    const Case cases[] = {
        {"HART 5: manufacturer in byte 1, device type in byte 2",
         WithCheck(Join({{0x06, 0x80, 0x00, 14, 0x00, 0x00}, kIdentity5})),
         {"Cmd 0 Read Unique Identifier; short frame", "manufacturer Rosemount (38); device type 0x4E",
          "HART revision 5", "hardware revision 3; physical signalling Bell 202 voltage (1)", "device ID 0x0A0B0C",
          "check byte ok"},
         {"expanded device type"}},
        {"HART 7", Reply(0, Join({kIdentity7Head, kIdentity6, kIdentity7})),
         {"expanded device type 0x264E", "HART revision 7", "physical signalling Bell 202 current (0)",
          "min response preambles 5; max device variables 4; configuration change counter 268",
          "extended device status 0x01 (maintenance required)", "manufacturer Rosemount (0x0026)",
          "private label distributor Rosemount (0x0026)", "device profile process automation device (1)"},
         {"payload too short"}},
        // Before HART 7, bytes 1 and 2 are the manufacturer and the device type
        // (SOR 815DT Smart, form 1588: its HART 6 Cmd 11 reply table).
        {"HART 6: manufacturer in byte 1, device type in byte 2",
         Reply(11, Join({kIdentity6Head, kIdentity6})),
         {"manufacturer Rosemount (38); device type 0x4E; min preambles 5; HART revision 6",
          "device ID 0x0A0B0C; min response preambles 5; max device variables 4; configuration change counter 268",
          "extended device status 0x01 (maintenance required); check byte ok"},
         {"expanded device type", "payload too short", "more byte"}},
        {"HART 7 identity cut short by its count", Reply(0, kIdentity7Head),
         {"HART revision 7", "payload too short: 12 of 22 bytes"}},
        {"not an identity", Reply(0, {0xFD, 0x26}),
         {"byte 0 0xFD (expected 0xFE)", "payload too short: 2 of 12 bytes"}},
        {"Cmd 11 like Cmd 0", Reply(11, kIdentity5), {"Cmd 11 Read Unique Identifier Associated With Tag",
                                                       "manufacturer Rosemount (38)"}},
    };
    for (const Case& c : cases) ExpectFacts(c);
}

TEST(DecodeHartReply, ProcessValues)
{
    const Case cases[] = {
        {"Cmd 1", Reply(1, Join({{32}, Float(0x41, 0x48)})), {"PV 12.5 degC"}},
        {"Cmd 1 in inH2O@68F", Reply(1, Join({{1}, Float(0x41, 0x48)})), {"PV 12.5 inH2O@68F"}},
        {"Cmd 1 in a manufacturer unit", Reply(1, Join({{240}, Float(0x3F, 0x80)})),
         {"PV 1 (units 240, manufacturer-specific)"}},
        {"Cmd 2", Reply(2, Join({Float(0x41, 0xA0), Float(0x42, 0xC8)})),
         {"loop current 20 mA", "percent of range 100 %"}},
        {"Cmd 3 with a not-used variable",
         Reply(3, Join({Float(0x40, 0x80), {19}, Float(0x41, 0x20), {250}, Float(0x7F, 0xA0)})),
         {"loop current 4 mA; PV 10 m3/h; SV NaN (units not used)"}},
        {"Cmd 9 with two slots and a time stamp",
         Reply(9, Join({{0x00},
                        {0, 65}, {12}, Float(0x42, 0x48), {0xC0},
                        {246, 64}, {32}, Float(0x41, 0xC8), {0x58},
                        {0x06, 0x59, 0x2E, 0x00}})),
         {"Cmd 9 Read Device Variables With Status", "extended device status 0x00",
          "slot 0: device variable 0 50 kPa, pressure (65), status 0xC0 (good, not limited)",
          "slot 1: device variable PV (246) 25 degC, temperature (64), status 0x58 (poor accuracy, low limited, "
          "more device variable status available)",
          "time stamp 00:55:28.368"}},
        // The slots are read by the reply's length: slots and a time stamp (HART
        // 7: 13, 21, ... 69 bytes, Biffi ICON3000 MDE 254 table 28), whole
        // slots without one (before HART 7), or whole slots and a rest.
        {"Cmd 9 with two slots and no time stamp",
         Reply(9, Join({{0x00}, {0, 65}, {12}, Float(0x42, 0x48), {0xC0}, {246, 64}, {32}, Float(0x41, 0xC8), {0x58}})),
         {"slot 0: device variable 0 50 kPa, pressure (65)",
          "slot 1: device variable PV (246) 25 degC, temperature (64)",
          "status 0x58 (poor accuracy, low limited, more device variable status available); check byte ok"},
         {"time stamp", "more byte", "payload too short"}},
        {"Cmd 9 with one slot and a rest that is no time stamp",
         Reply(9, Join({{0x00}, {0, 65}, {12}, Float(0x42, 0x48), {0xC0}, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}})),
         {"slot 0: device variable 0 50 kPa", "status 0xC0 (good, not limited); 6 more bytes: 01 02 03 04 05 06"},
         {"time stamp", "slot 1"}},
        {"Cmd 9 with only a time stamp", Reply(9, {0x00, 0x00, 0x00, 0x00, 0x20}),
         {"extended device status 0x00; time stamp 00:00:00.001"}, {"slot 0"}},
        {"Cmd 33", Reply(33, Join({{1, 7}, Float(0x3F, 0xC0)})), {"device variable 1 1.5 bar"}},
        {"Cmd 8", Reply(8, {64, 65, 0, 66}),
         {"PV classification temperature (64)", "QV classification volumetric flow (66)"}},
        // Beyond the common few: a valve actuator's; one without a source stays its number.
        {"Cmd 8 of a valve actuator", Reply(8, {91, 92, 0, 0}),
         {"PV classification valve actuator (91)", "SV classification 92"}},
    };
    for (const Case& c : cases) ExpectFacts(c);
}

TEST(DecodeHartReply, DeviceInformation)
{
    const Case cases[] = {
        {"Cmd 12 packed message", Reply(12, Join({{0x50, 0x90, 0xED, 0xC6, 0x08, 0x20}, Bytes(7, 0), kSpacesPacked,
                                                  kSpacesPacked, kSpacesPacked, Bytes(2, 0x82)})),
         {"Cmd 12 Read Message", "message \"TIC-1   "}},
        {"Cmd 13", Reply(13, Join({{0x50, 0x90, 0xED, 0xC6, 0x08, 0x20}, kSpacesPacked, kSpacesPacked,
                                   kSpacesPacked, kSpacesPacked, {0x05, 0x03, 0x7C}})),
         {"tag \"TIC-1   \"", "date 2024-03-05"}},
        {"Cmd 14", Reply(14, Join({{0x00, 0x01, 0x02}, {12}, Float(0x43, 0x48), Float(0xC3, 0x48), Float(0x3F, 0x80)})),
         {"transducer serial number 258", "limits units kPa", "upper transducer limit 200 kPa",
          "lower transducer limit -200 kPa", "minimum span 1 kPa"}},
        {"Cmd 15", Reply(15, Join({{0, 1, 12}, Float(0x42, 0xC8), Float(0, 0), Float(0x3F, 0x00), {0, 250, 0}})),
         {"alarm selection high (0); transfer function square root (1); range units kPa",
          "upper range value 100 kPa; lower range value 0 kPa; damping 0.5 s",
          "write protect not write protected (0)", "analog channel flags 0x00"}},
        // Byte 16 is the private label distributor code before HART 7 (SOR
        // 815DT Smart, form 1588, Cmd 15 table) and reserved from HART 7
        // (SITRANS F US protocol manual, table 4-14): named by the revision
        // the device's identity told, both meanings without it.
        {"Cmd 15 of a HART 6 device", kCmd15,
         {"write protect not write protected (0); private label distributor code 250"}, {"reserved"}, Revision(6)},
        {"Cmd 15 of a HART 7 device", kCmd15, {"write protect not write protected (0); reserved 250; analog"},
         {"private label"}, Revision(7)},
        {"Cmd 15 of a device of unknown revision", kCmd15,
         {"private label distributor code (before HART 7) or reserved (from HART 7) 250"}},
        // From HART 7 the reply ends with the analog channel flags, in words.
        {"Cmd 15 of a HART 7 device with an analog input",
         Reply(15, Join({{0, 1, 12}, Float(0x42, 0xC8), Float(0, 0), Float(0x3F, 0x00), {0, 250, 0x01}})),
         {"analog channel flags 0x01 (analog input channel)"}, {"payload too short"}, Revision(7)},
        {"Cmd 15 of a HART 7 device cut before its flags",
         Reply(15, Join({{0, 1, 12}, Float(0x42, 0xC8), Float(0, 0), Float(0x3F, 0x00), {0, 250}})),
         {"reserved 250", "payload too short: 17 of 18 bytes"}, {"analog channel flags"}, Revision(7)},
        {"Cmd 15 of a HART 5 device without the flags",
         Reply(15, Join({{0, 1, 12}, Float(0x42, 0xC8), Float(0, 0), Float(0x3F, 0x00), {0, 250}})),
         {"private label distributor code 250"}, {"payload too short"}, Revision(5)},
        {"Cmd 16", Reply(16, {0x01, 0xE2, 0x40}), {"final assembly number 123456"}},
        {"Cmd 19 echoes Cmd 16", Reply(19, {0x00, 0x00, 0x07}), {"Cmd 19 Write Final Assembly Number",
                                                                   "final assembly number 7"}},
        {"Cmd 20 with a quote, a control byte and bytes after the zero",
         Reply(20, Join({{'T', 'A', 'G', '"', 0x07, 0x00, 0x41}, Bytes(25, 0x00)})),
         {"long tag \"TAG\\\"\\x07\"", "after the long tag: 00 41"}},
        // A long tag is Latin-1: its characters shown as they are (in UTF-8),
        // only control characters (C0, DEL and C1) as escapes: Ö, ü, the
        // no-break space and ÿ in UTF-8.
        {"Cmd 20 with Latin-1 letters and a C1 control byte",
         Reply(20, Join({{'P', 'u', 'm', 'p', 'e', ' ', '5', ' ', 0xD6, 'l', 'k', 0xFC, 'h', 'l', 'e', 'r', 0x85, 0x7F,
                          0xA0, 0xFF},
                         Bytes(12, 0x00)})),
         {"long tag \"Pumpe 5 \xC3\x96lk\xC3\xBChler\\x85\\x7F\xC2\xA0\xC3\xBF\""}, {"\\xD6", "\\xFC"}},
        {"Cmd 35 write echoes the range", Reply(35, Join({{7}, Float(0x41, 0x20), Float(0, 0)})),
         {"range units bar; upper range value 10 bar"}},
        {"Cmd 44", Reply(44, {12}), {"Cmd 44 Write Primary Variable Units; status: success (0); device status: "
                                     "0x00; PV units kPa"}},
        {"Cmd 90", Reply(90, Join({{5, 3, 124}, {0, 0, 0, 0}, {1, 1, 124}, {0, 0, 0, 32}, {0}})),
         {"date 2024-03-05; time 00:00:00.000", "last set time 00:00:00.001"}},
    };
    for (const Case& c : cases) ExpectFacts(c);
}

TEST(DecodeHartReply, AdditionalStatus)
{
    const Case cases[] = {
        {"HART 7 Cmd 48", Reply(48, {1, 2, 3, 4, 5, 6, 0x02, 0x00, 0x03, 0x08, 0x01, 0x10, 0x10, 0x00, 0xAA}, 0, 0x10),
         {"device status: 0x10 (more status available)", "device-specific status 01 02 03 04 05 06",
          "extended device status 0x02 (device variable alert)", "operating mode 0x00",
          "standardized status 0 0x03 (simulation active, non-volatile memory defect)",
          "standardized status 1 0x08 (battery or power supply needs maintenance)",
          "analog channel saturated 0x01", "standardized status 2 0x10 (stale data notice)",
          "standardized status 3 0x10 (radio failure)", "analog channel fixed 0x00",
          "device-specific status AA"}},
        {"HART 5 Cmd 48", Reply(48, {0, 0, 0, 0, 0, 1}), {"device-specific status 00 00 00 00 00 01"},
         {"payload too short"}},
    };
    for (const Case& c : cases) ExpectFacts(c);
}

// Numbers the decoder names, each from the table its source gives (the
// table files name them).
TEST(DecodeHartReply, NamedNumbers)
{
    const Case cases[] = {
        // Flag assignments (Biffi ICON3000 MDE 254, table 127).
        {"Cmd 0 flags", Reply(0, {0xFE, 0x26, 0x4E, 0x05, 0x05, 0x01, 0x02, 0x19, 0x49, 0x0A, 0x0B, 0x0C}),
         {"flags 0x49 (multi-sensor field device, IEEE 802.15.4 DSSS O-QPSK modulation, C8PSK capable); device ID"}},
        {"Cmd 0 flags with an undefined bit", Reply(0, {0xFE, 0x26, 0x4E, 0x05, 0x05, 0x01, 0x02, 0x19, 0x90, 0x0A, 0x0B,
                                                         0x0C}),
         {"flags 0x90 (C8PSK in multi-drop only, bit 0x10)"}},
        // Lock codes and lock status (Flowserve MX/QX HART, FCD LMENIM2340-00).
        {"Cmd 71", Reply(71, {2}), {"Cmd 71 Lock Device", "lock code lock permanent (2)"}},
        {"Cmd 71 with a code without a name", Reply(71, {9}), {"lock code 9"}},
        {"Cmd 76", Reply(76, {0x07}),
         {"Cmd 76 Read Lock Device State", "lock status 0x07 (device locked, lock is permanent, locked by primary master)"}},
        {"Cmd 76 unlocked", Reply(76, {0x00}), {"lock status 0x00; check byte ok"}},
        // The delimiter's physical layer type (bits 4-3), said only when set.
        {"a synchronous frame", WithCheck({0x8E, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, 1, 7, 0, 0, 12, 0x42, 0x48, 0, 0}),
         {"Cmd 1 Read Primary Variable; physical layer synchronous (1); status: success (0)", "PV 50 kPa"}},
        {"physical layer type 3", WithCheck({0x9E, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, 1, 2, 0, 0}),
         {"Cmd 1 Read Primary Variable; physical layer 3; status"}},
        {"an asynchronous frame", Reply(1, Join({{12}, Float(0x42, 0x48)})), {"PV 50 kPa"}, {"physical layer"}},
        // Units code 189 with classifications 103-106 (FieldComm Group, "How to
        // use the unit code expansion tables"); the same code with another
        // classification keeps its number.
        {"Cmd 9 expansion-range units by the slot's classification",
         Reply(9, Join({{0x00}, {0, 104, 189}, Float(0x41, 0x20), {0xC0}, {1, 106, 189}, Float(0x40, 0x00), {0xC0},
                        {2, 66, 189}, Float(0x3F, 0x80), {0xC0}})),
         {"slot 0: device variable 0 10 US liquid bbl/min, 104", "slot 1: device variable 1 2 US liquid bbl/d, 106",
          "slot 2: device variable 2 1 (units 189, expansion range), volumetric flow (66)"}},
        {"Cmd 104 trigger units by the trigger classification",
         Reply(104, Join({{0, 1, 105, 189}, Float(0x3F, 0x80)})),
         {"trigger classification 105; trigger units US liquid bbl/h; trigger level 1 US liquid bbl/h"}},
        // Real-time clock flags (same source).
        {"Cmd 90 clock flags", Reply(90, Join({{5, 3, 124}, {0, 0, 0, 0}, {1, 1, 124}, {0, 0, 0, 32}, {0x03}})),
         {"last set time 00:00:00.001; clock flags 0x03 (non-volatile clock, clock uninitialized)"}},
        // Communication statistics (Biffi ICON3000 MDE 254, table 86).
        {"Cmd 95", Reply(95, {0x01, 0x02, 0x00, 0xFF, 0x00, 0x00}),
         {"Cmd 95 Read Device Communications Statistics",
          "STX messages received 258; ACK messages sent 255; BACK messages sent 0; check byte ok"},
         {"payload ("}},
    };
    for (const Case& c : cases) ExpectFacts(c);
}

// The burst commands: periods in 1/32 ms shown in seconds, trigger and
// control codes named (Biffi ICON3000 MDE 254, tables 125 and 133), the HART 7
// layouts of Cmd 105 and 108 as the Flowserve MX/QX HART manual prints them.
TEST(DecodeHartReply, BurstCommands)
{
    // 0.5 s and 60 s in 1/32 ms.
    const Bytes halfSecond = {0x00, 0x00, 0x3E, 0x80};
    const Bytes minute = {0x00, 0x1D, 0x4C, 0x00};
    const Bytes cmd105 = Reply(105, Join({{1, 31, 0, 1, 246, 250, 250, 250, 250, 250, 2, 3, 0x00, 0x09}, halfSecond,
                                          minute, {1, 65, 12}, Float(0x3F, 0x80)}));
    const Case cases[] = {
        {"Cmd 103", Reply(103, Join({{2}, halfSecond, minute})),
         {"Cmd 103 Write Burst Period", "burst message 2; update period 0.5 s; maximum update period 60 s; check"},
         {"payload ("}},
        {"Cmd 104", Reply(104, Join({{1, 2, 65, 12}, Float(0x42, 0x48)})),
         {"Cmd 104 Write Burst Trigger", "burst message 1; trigger mode rising (2); trigger classification pressure "
                                         "(65); trigger units kPa; trigger level 50 kPa"}},
        {"Cmd 105 of a HART 7 device", cmd105,
         {"burst mode control enable burst on the token-passing data link layer only (1); command expansion flag 31",
          "slot 0 device variable 0; slot 1 device variable 1; slot 2 device variable PV (246)",
          "slot 7 device variable not used (250)", "burst message 2; maximum burst messages 3; burst command 9",
          "update period 0.5 s; maximum update period 60 s; trigger mode window (1)",
          "trigger classification pressure (65); trigger units kPa; trigger level 1 kPa; check byte ok"},
         {"more byte", "payload too short"}, Revision(7)},
        {"Cmd 105 of a device of unknown revision, by its length", cmd105,
         {"slot 7 device variable not used (250)", "trigger level 1 kPa"}, {"more byte"}},
        {"Cmd 105 before HART 7", Reply(105, {0, 3, 0, 1, 2, 3}),
         {"burst mode control off (0); burst command 3; slot 0 device variable 0", "slot 3 device variable 3; check"},
         {"burst message", "more byte"}, Revision(5)},
        {"Cmd 107 of a HART 7 device", Reply(107, {0, 1, 2, 3, 250, 250, 250, 250, 1}),
         {"Cmd 107 Write Burst Device Variables", "slot 3 device variable 3", "slot 7 device variable not used (250); "
                                                                              "burst message 1; check"}},
        {"Cmd 108 of a HART 7 device", Reply(108, {0x00, 0x09, 1}), {"burst command 9; burst message 1; check"}},
        {"Cmd 108 before HART 7", Reply(108, {3}), {"burst command 3; check"}, {"burst message"}, Revision(5)},
        {"Cmd 109 of a HART 7 device", Reply(109, {3, 0}),
         {"burst mode control enable burst on the TDMA and token-passing data link layers (3); burst message 0"}},
        {"Cmd 109 before HART 7", Reply(109, {1}),
         {"burst mode control enable burst on the token-passing data link layer only (1); check"}, {"burst message"}},
        {"Cmd 109 with a code without a name", Reply(109, {4, 0}), {"burst mode control 4; burst message 0"}},
    };
    for (const Case& c : cases) ExpectFacts(c);
}

// Response codes that mean one thing for one command (Flowserve MX/QX HART,
// appendix E; Biffi ICON3000 MDE 254): a warning's data is still read, and
// held against the layout's size as a success's is.
TEST(DecodeHartReply, CommandSpecificResponseCodes)
{
    const Bytes slot = Join({{0, 65, 12}, Float(0x42, 0x48), {0xC0}});
    const Case cases[] = {
        {"Cmd 1 update failure", Reply(1, Join({{12}, Float(0x42, 0x48)}), 8),
         {"status: warning: update failure (8); device status: 0x00; PV 50 kPa; check byte ok"}},
        {"Cmd 3 update failure, cut short", Reply(3, Float(0x41, 0x40), 8),
         {"status: warning: update failure (8)", "loop current 12 mA", "payload too short: 4 of 9 bytes"}},
        {"Cmd 9 dynamic variables for device variables", Reply(9, Join({{0x00}, slot}), 14),
         {"status: warning: dynamic variables returned for device variables (14)",
          "slot 0: device variable 0 50 kPa"}},
        {"Cmd 9 response truncated", Reply(9, Join({{0x00}, slot}), 30),
         {"status: warning: command response truncated (30)", "slot 0: device variable 0 50 kPa"}},
        {"Cmd 38 counter mismatch", Reply(38, {}, 9),
         {"status: error: configuration change counter mismatch (9)", "no payload"}, {"payload too short"}},
        {"Cmd 48 update in progress", Reply(48, {0, 0, 0, 0, 0, 1}, 8),
         {"status: warning: update in progress (8)", "device-specific status 00 00 00 00 00 01"}},
        {"Cmd 71 invalid lock code", Reply(71, {7}, 10), {"status: error: invalid lock code (10)"}},
        {"Cmd 109 insufficient bandwidth", Reply(109, {1, 0}, 9), {"status: error: insufficient bandwidth (9)"}},
        {"Cmd 106 partly flushed", Reply(106, {}, 8),
         {"Cmd 106 Flush Delayed Responses; status: warning: all but running delayed responses flushed (8)"}},
        // The range values written, and those set from the applied process.
        {"Cmd 35 range code", Reply(35, Join({{7}, Float(0x41, 0x20), Float(0, 0)}), 9),
         {"status: error: lower range value too high (9)", "range units bar"}},
        {"Cmd 35 both out of limits", Reply(35, {}, 13),
         {"status: error: upper and lower range values out of limits (13)"}},
        {"Cmd 35 span too small, a warning with its data",
         Reply(35, Join({{7}, Float(0x41, 0x20), Float(0x41, 0x10)}), 14),
         {"status: warning: span too small (device accuracy may be impaired) (14)", "lower range value 9 bar"}},
        {"Cmd 36 applied process too low", Reply(36, {}, 10), {"status: error: applied process too low (10)"}},
        {"Cmd 37 upper range pushed", Reply(37, {}, 14),
         {"status: warning: new lower range value pushed upper range value over upper sensor limit (14)"}},
        {"Cmd 40 in multidrop mode", Reply(40, {}, 11), {"status: error: in multidrop mode (11)"}},
        {"Cmd 43 applied process too high", Reply(43, {}, 9), {"status: error: applied process too high (9)"}},
        // The two readings of the trim commands' 9 side by side.
        {"Cmd 45 not in the current mode", Reply(45, {}, 9),
         {"status: error: not in proper current mode (also read: not in fixed current mode) (9)"}},
        {"Cmd 46 in multidrop mode", Reply(46, {}, 11), {"status: error: in multidrop mode (11)"}},
        // Without a sourced name for its command a code stays its number.
        {"Cmd 35 code without a name", Reply(35, {}, 15), {"status: command-specific code 15"}},
        {"Cmd 40 code without a name", Reply(40, {}, 9), {"status: command-specific code 9"}},
        {"a code of another command", Reply(2, Join({Float(0x41, 0xA0), Float(0x42, 0xC8)}), 9),
         {"status: command-specific code 9"}},
        {"a single-meaning code before a command's own", Reply(6, {3, 0}, 2), {"status: invalid selection (2)"}},
    };
    for (const Case& c : cases) ExpectFacts(c);
}

// One case for each fault found by replaying hand-made replies.
TEST(DecodeHartReply, Faults)
{
    const Bytes cmd3Request = RequestFrame(3);
    const Case cases[] = {
        {"1: Cmd 31 with an extended number below 512",
         DeviceReply(31, Join({{0x00, 0x00, 0x00, 0x03}, Float(0x41, 0x40), {12}, Float(0x42, 0x48)})),
         {"Cmd 31 Extended Command 3 (below the first extended command)",
          "payload (9 bytes): 41 40 00 00 0C 42 48 00 00"},
         {"Read Dynamic Variables", "loop current"}},
        {"1: response code 20", DeviceReply(31, {20, 0x00, 0x00, 0x03}),
         {"status: invalid extended command number (20)"}},
        {"2: HART 5 identity", Reply(0, {0xFE, 0x26, 0x0B, 0x05, 0x05, 0x03, 0x02, 0x09, 0x00, 0x12, 0x34, 0x56}),
         {"manufacturer Rosemount (38); device type 0x0B", "HART revision 5"}, {"expanded device type"}},
        {"3: an STX frame has no status", RequestFrame(1),
         {"Cmd 1 Read Primary Variable; STX frame (master to device)", "no data", "check byte ok"},
         {"status:", "device status"}},
        {"4: preamble bytes", Join({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, DeviceReply(1, {0, 0, 12, 0x42, 0x48, 0, 0})}),
         {"Decoded: 5 preamble bytes; Cmd 1 Read Primary Variable", "PV 50 kPa", "check byte ok"},
         {"expansion"}},
        {"5: expansion bytes of a short frame",
         WithCheck({0x26, 0x80, 0xE1, 0x01, 0x07, 0x00, 0x00, 12, 0x42, 0x48, 0, 0}),
         {"Cmd 1 Read Primary Variable", "short frame", "expansion (1 byte): E1", "PV 50 kPa", "check byte ok"}},
        {"6: Cmd 128 from a device", Reply(128, Join({Bytes(8, 1), {0x00, 0x04}})),
         {"Cmd 128 (device-specific command)", "payload (10 bytes): 01 01 01 01 01 01 01 01 00 04"},
         {"device count", "Gateway"}},
        {"6: Cmd 128 from the gateway", Reply(128, Join({Bytes(8, 1), {0x00, 0x04}})),
         {"Cmd 128 Read Gateway Parameters", "device count 4"}, {}, RequestTo(RequestFrame(128), true)},
        {"7: a Cmd 1 reply to a Cmd 0 request", DeviceReply(1, {0, 0, 0, 0, 0, 0, 0}),
         {"reply to Cmd 1, request was Cmd 0"}, {}, RequestTo(RequestFrame(0))},
        {"7: another device's reply", Reply(3, Join({Float(0x41, 0x40)})),
         {"reply from long address 26 4E 0A 0B 0C, request to long address 26 0A 00 01 01"}, {},
         RequestTo(cmd3Request)},
        {"7: master and burst bits are not compared", WithCheck({0x86, 0x66, 0x0A, 0x00, 0x01, 0x01, 3, 6, 0, 0,
                                                                 0x41, 0x40, 0, 0}),
         {"loop current 12 mA"}, {"request", "reply to"}, RequestTo(cmd3Request)},
        {"9: empty success payload", DeviceReply(3, {0, 0}), {"no payload; payload too short: 0 of 9 bytes"}},
        {"9: Cmd 3 cut mid-variable", DeviceReply(3, Join({{0, 0}, Float(0x41, 0x40), {12, 0x42}})),
         {"loop current 12 mA; PV cut: 0C 42", "payload too short: 6 of 9 bytes"}},
        {"9: Cmd 31 too short for its number", DeviceReply(31, {0, 0, 0x02}),
         {"Cmd 31 Extended Command (too short for its extended number)", "payload (1 byte): 02"}},
        {"9: Cmd 31 cut after a byte of its number", Join({{0x86, 0xA6, 0x0A, 0x00, 0x01, 0x01, 31, 6, 0, 0, 0x02}}),
         {"extended number cut: 02", "payload truncated"}},
        {"10: impossible date", Reply(13, Join({Bytes(18, 0x82), {32, 13, 200}})),
         {"date day 32 month 13 year 200 (not a valid date)"}, {"2100"}},
        {"10: zero date", Reply(13, Join({Bytes(18, 0x82), {0, 0, 0}})),
         {"date day 0 month 0 year 0 (not a valid date)"}, {"1900-00-00"}},
        {"11: second byte of a communication error", DeviceReply(1, {0x88, 0x00}),
         {"status: communication error 0x88 (longitudinal parity (checksum) error); device status: 0x00"},
         {"reserved"}},
    };
    for (const Case& c : cases) ExpectFacts(c);
}

// Fault 8: the message around the frame.
TEST(DecodeHartMessage, HeaderAgainstWhatArrived)
{
    const Bytes frame = DeviceReply(1, {0, 0, 12, 0x42, 0x48, 0, 0});
    const struct {
        const char* name;
        Bytes datagram;
        Facts facts;
    } cases[] = {
        {"header claims more than arrived", Join({{1, 1, 3, 0, 0, 1, 0, 21}, Bytes(frame.begin(), frame.begin() + 5)}),
         {"frame too short (5 bytes): 86 A6 0A 00 01", "message header byte count 21, 13 bytes arrived"}},
        {"bytes past the header's count", Join({{1, 1, 3, 0, 0, 1, 0, static_cast<uint8_t>(8 + frame.size())}, frame,
                                                {0xEE}}),
         {"PV 50 kPa; check byte ok", "past the header's byte count (1 byte): EE"}},
        {"error message", {1, 3, 3, 2, 0, 1, 0, 8},
         {"Decoded: error message (message type 3), message id 3, error code 2"}},
        {"not a HART PDU", {1, 1, 0, 0, 0, 1, 0, 13, 1, 0, 0, 0x75, 0x30},
         {"message id 0 (not a HART PDU)", "data (5 bytes): 01 00 00 75 30"}},
        {"a good PDU", Join({{1, 1, 3, 0, 0, 1, 0, static_cast<uint8_t>(8 + frame.size())}, frame}),
         {"Decoded: Cmd 1 Read Primary Variable"}},
    };
    for (const auto& c : cases) {
        const Bytes exact(c.datagram);
        const std::string line = DecodeHartMessage(exact.data(), exact.size(), {});
        for (const std::string& fact : c.facts) EXPECT_NE(line.find(fact), std::string::npos) << c.name << ": " << line;
    }
    EXPECT_EQ(DecodeHartMessage(nullptr, 9, {}), "Decoded: message too short (0 bytes)");
}

TEST(DecodeHartMessage, PublishedBurstFramesNameTheirDevice)
{
    // A burst frame (delimiter 0x81) of Cmd 1 from 26 4E 0A 0B 0C in burst mode (bit 6).
    const Bytes burst = WithCheck({0x81, 0x66, 0x4E, 0x0A, 0x0B, 0x0C, 1, 7, 0, 0, 12, 0x42, 0x48, 0, 0});
    Bytes badCheck = burst;
    badCheck.back() ^= 0x11;
    const Bytes cut(burst.begin(), burst.begin() + 9);
    auto message = [](const Bytes& frame) {
        return Join({{1, 2, 3, 0, 0, 9, 0, static_cast<uint8_t>(8 + frame.size())}, frame});
    };
    HartReplyContext named;
    named.publisher = "PT-101";
    // A request that the published message does not answer is not held against it.
    named.request = ReadHartReplyRequest(RequestFrame(3).data(), RequestFrame(3).size());
    const struct {
        const char* name;
        Bytes datagram;
        HartReplyContext context;
        Facts facts;
    } cases[] = {
        {"unnamed", message(burst), {},
         {"Decoded: published message (message type 2); Cmd 1 Read Primary Variable; "
          "burst frame from long address 26 4E 0A 0B 0C, in burst mode; status: success (0)",
          "PV 50 kPa", "check byte ok"}},
        {"named", message(burst), named, {"burst frame from PT-101 (long address 26 4E 0A 0B 0C), in burst mode"}},
        {"bad check byte", message(badCheck), {}, {"published message", "check byte 0x"}},
        {"truncated", message(cut), {}, {"published message", "truncated"}},
    };
    for (const auto& c : cases) {
        const std::string line = DecodeHartMessage(c.datagram.data(), c.datagram.size(), c.context);
        for (const std::string& fact : c.facts) EXPECT_NE(line.find(fact), std::string::npos) << c.name << ": " << line;
        EXPECT_EQ(line.find("request was"), std::string::npos) << line;
    }
}

TEST(HartExchangeContext, KnowsTheGatewayFromItsShortAddressIdentity)
{
    CHartExchangeContext tracker;
    const Bytes shortCmd0 = {0x02, 0x80, 0x00, 0x00, 0x82};
    tracker.NoteRequest(shortCmd0.data(), shortCmd0.size());
    EXPECT_TRUE(tracker.Context().fromGateway);
    const Bytes identity = WithCheck(Join({{0x06, 0x80, 0x00, 24, 0x00, 0x00}, kIdentity7Head, kIdentity6, kIdentity7}));
    tracker.NoteReply(identity.data(), identity.size());
    const Bytes toGateway = WithCheck({0x82, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, 128, 0});
    tracker.NoteRequest(toGateway.data(), toGateway.size());
    EXPECT_TRUE(tracker.Context().fromGateway);
    EXPECT_EQ(tracker.Context().request.command, 128);
    const Bytes toDevice = RequestFrame(128);
    tracker.NoteRequest(toDevice.data(), toDevice.size());
    EXPECT_FALSE(tracker.Context().fromGateway);
    tracker.Reset();
    tracker.NoteRequest(toGateway.data(), toGateway.size());
    EXPECT_FALSE(tracker.Context().fromGateway);
}

// Each device's HART revision, from its identity reply, goes with the later
// requests to it: by its long address, and the gateway's at polling address 0.
TEST(HartExchangeContext, KnowsEachDevicesRevisionFromItsIdentity)
{
    CHartExchangeContext tracker;
    const Bytes toDevice = RequestFrame(15);
    tracker.NoteRequest(toDevice.data(), toDevice.size());
    EXPECT_FALSE(tracker.Context().hartRevision);

    const Bytes shortCmd0 = {0x02, 0x80, 0x00, 0x00, 0x82};
    tracker.NoteRequest(shortCmd0.data(), shortCmd0.size());
    const Bytes gatewayIdentity = WithCheck(Join({{0x06, 0x80, 0x00, 24, 0x00, 0x00}, kIdentity7Head, kIdentity6,
                                                  kIdentity7}));
    tracker.NoteReply(gatewayIdentity.data(), gatewayIdentity.size());
    const Bytes deviceCmd0 = RequestFrame(0);
    tracker.NoteRequest(deviceCmd0.data(), deviceCmd0.size());
    // Device 26 0A 00 01 01 is a HART 6 device.
    const Bytes deviceIdentity =
        DeviceReply(0, Join({{0x00, 0x00, 0xFE, 0x26, 0x0A, 0x05, 0x06, 0x01, 0x02, 0x18, 0x00, 0x00, 0x01, 0x01},
                             kIdentity6}));
    tracker.NoteReply(deviceIdentity.data(), deviceIdentity.size());

    tracker.NoteRequest(toDevice.data(), toDevice.size());
    EXPECT_EQ(tracker.Context().hartRevision, 6u);
    EXPECT_FALSE(tracker.Context().fromGateway);
    tracker.NoteRequest(shortCmd0.data(), shortCmd0.size());
    EXPECT_EQ(tracker.Context().hartRevision, 7u);
    const Bytes toOther = WithCheck({0x82, 0xA6, 0x0A, 0x00, 0x01, 0x02, 15, 0});
    tracker.NoteRequest(toOther.data(), toOther.size());
    EXPECT_FALSE(tracker.Context().hartRevision);
    tracker.Reset();
    tracker.NoteRequest(toDevice.data(), toDevice.size());
    EXPECT_FALSE(tracker.Context().hartRevision);
}

// A device that answers its identity again as before keeps its revision; one
// whose revision changed between its answers is followed each time, and a
// reply whose identity is refused (its response code) changes nothing. The
// same request again has the context of what was learned in between.
TEST(HartExchangeContext, FollowsTheRevisionOfEveryIdentityReplyWhetherRepeatedOrChanged)
{
    CHartExchangeContext tracker;
    const Bytes deviceCmd0 = RequestFrame(0);
    const Bytes toDevice = RequestFrame(15);
    const auto identityOfRevision = [](uint8_t code, uint8_t revision) {
        return DeviceReply(0, Join({{code, 0x00, 0xFE, 0x26, 0x0A, 0x05, revision, 0x01, 0x02, 0x18, 0x00, 0x00, 0x01,
                                     0x01},
                                    kIdentity6}));
    };
    const struct {
        uint8_t code;
        uint8_t revision;
        unsigned expected;
    } kReplies[] = {{0, 6, 6}, {0, 6, 6}, {0, 7, 7}, {0, 7, 7}, {0, 6, 6}, {0x20, 7, 6}, {0, 6, 6}};
    for (const auto& reply : kReplies) {
        tracker.NoteRequest(deviceCmd0.data(), deviceCmd0.size());
        const Bytes identity = identityOfRevision(reply.code, reply.revision);
        tracker.NoteReply(identity.data(), identity.size());
        tracker.NoteRequest(deviceCmd0.data(), deviceCmd0.size());
        EXPECT_EQ(tracker.Context().hartRevision, reply.expected)
            << "code " << int(reply.code) << ", revision " << int(reply.revision);
        tracker.NoteRequest(toDevice.data(), toDevice.size());
        EXPECT_EQ(tracker.Context().hartRevision, reply.expected);
    }

    // The gateway's Cmd 0 noted again once it answered: to the gateway, of its revision.
    const Bytes shortCmd0 = {0x02, 0x80, 0x00, 0x00, 0x82};
    tracker.NoteRequest(shortCmd0.data(), shortCmd0.size());
    EXPECT_FALSE(tracker.Context().hartRevision);
    const Bytes gatewayIdentity = WithCheck(Join({{0x06, 0x80, 0x00, 24, 0x00, 0x00}, kIdentity7Head, kIdentity6,
                                                  kIdentity7}));
    tracker.NoteReply(gatewayIdentity.data(), gatewayIdentity.size());
    tracker.NoteRequest(shortCmd0.data(), shortCmd0.size());
    EXPECT_TRUE(tracker.Context().fromGateway);
    EXPECT_EQ(tracker.Context().hartRevision, 7u);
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
        Reply(0, Join({kIdentity7Head, kIdentity6, kIdentity7})),
        Reply(0, kIdentity5),
        Reply(3, Bytes(24, 0x41)),
        Reply(9, Bytes(29, 0x42)),
        Reply(12, Bytes(24, 0x82)),
        Reply(13, Bytes(21, 0x82)),
        Reply(14, Bytes(16, 0x01)),
        Reply(15, Bytes(18, 0x01)),
        Reply(20, Bytes(32, 'x')),
        Reply(33, Bytes(24, 0x05)),
        Reply(48, Bytes(25, 0xFF)),
        Reply(54, Bytes(26, 0x05)),
        Reply(84, Bytes(48, 0x20)),
        Reply(90, Bytes(15, 0x20)),
        Reply(104, Bytes(8, 0xB0)),
        Reply(105, Bytes(29, 0xB0)),
        Reply(128, Bytes(15, 0x01)),
        Reply(170, Bytes(16, 0x02)),
        Reply(31, Bytes(6, 0x03)),
        Join({{0xFF, 0xFF}, Reply(1, Bytes(5, 0x00))}),
        WithCheck({0x26, 0x80, 0xE1, 0x01, 0x07, 0x00, 0x00, 12, 0x42, 0x48, 0, 0}),
        WithCheck(Join({{0xE6, 0xA6, 0x4E, 0x0A, 0x0B, 0x0C, 0x01, 0x02, 0x03, 0x20, 7}, Bytes(7, 0x00)})),
        Join({LongHeader(20, 255), {0x00, 0x00, 'a', 'b'}}),
    };
    const HartReplyContext contexts[] = {{}, RequestTo(RequestFrame(31, {0x00, 0x03}), true)};
    for (const Bytes& frame : frames) {
        for (std::size_t length = 0; length <= frame.size(); ++length) {
            const Bytes prefix(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length));
            for (const HartReplyContext& context : contexts) {
                const std::string line = DecodeHartReply(prefix.data(), prefix.size(), context);
                EXPECT_EQ(line.rfind("Decoded: ", 0), 0u) << line;
                EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
            }
            const Bytes message = Join({{1, 1, 3, 0, 0, 1, 0, static_cast<uint8_t>(8 + frame.size())}, prefix});
            const std::string line = DecodeHartMessage(message.data(), message.size(), contexts[1]);
            EXPECT_EQ(line.rfind("Decoded: ", 0), 0u) << line;
        }
    }
}

TEST(HartCommandName, NamesAndRanges)
{
    EXPECT_EQ(HartCommandName(21), "Read Unique Identifier Associated With Long Tag");
    EXPECT_EQ(HartCommandName(90), "Read Real-Time Clock");
    EXPECT_EQ(HartCommandName(170), "Read Connected Device List");
    EXPECT_EQ(HartCommandName(170, false), "");
    EXPECT_EQ(HartCommandName(4), "");
    EXPECT_EQ(HartCommandRange(4), "universal range, no command defined");
    EXPECT_EQ(HartCommandRange(200), "device-specific command");
    EXPECT_EQ(HartCommandRange(300), "below the first extended command");
}

TEST(HartCodeTables, CodesWithoutAName)
{
    EXPECT_STREQ(FindHartCodeName(kHartUnitCodes, 1), "inH2O@68F");
    EXPECT_STREQ(FindHartCodeName(kHartUnitCodes, 57), "%");
    EXPECT_EQ(FindHartCodeName(kHartUnitCodes, 245), nullptr);
    EXPECT_EQ(FindHartCodeName(kHartManufacturers, 0xFFFF), nullptr);
    EXPECT_EQ(FindHartPayloadLayout(128, 0)->command, 128u);
    EXPECT_EQ(FindHartPayloadLayout(4, 0), nullptr);
}

// A unit's name as the facts and the decoder's fields give it: the name
// itself, or "units ..." for a code without one of its own.
TEST(HartUnitsName, NamedCodesAndEachRange)
{
    const std::pair<uint8_t, const char*> cases[] = {
        {12, "kPa"},
        {39, "mA"},
        {250, "units not used"},
        {170, "units 170, expansion range"},
        {219, "units 219, expansion range"},
        {240, "units 240, manufacturer-specific"},
        {249, "units 249, manufacturer-specific"},
        {230, "units 230"},
        {0, "units 0"},
        {254, "units 254"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(HartUnitsName(code), name) << int(code);
    EXPECT_EQ(HartUnitsName(189, 103), "US liquid bbl/s");
    EXPECT_EQ(HartUnitsName(189, 65), "units 189, expansion range");
    EXPECT_EQ(HartUnitsName(12, 104), "kPa");
}

// Cmd 77: the sub-device's reply read as a reply of its own, whole or cut
// short anywhere, never read past.
TEST(DecodeHartReply, SubDeviceReplyInsideCmd77)
{
    // Card 1, channel 2, then the sub-device 26 0A 00 01 07's Cmd 1 reply (no check byte).
    const Bytes inner = {0x86, 0xA6, 0x0A, 0x00, 0x01, 0x07, 1, 7, 0, 0, 12, 0x42, 0xC8, 0, 0};
    const HartReplyContext context =
        RequestTo(RequestFrame(77, {1, 2, 5, 0x82, 0xA6, 0x0A, 0x00, 0x01, 0x07, 1, 0}), true);
    const std::string whole = Decode(Reply(77, Join({{1, 2}, inner})), context);
    EXPECT_NE(whole.find("status: success (0); device status: 0x00; I/O card 1; "
                         "channel 2; sub-device reply [Cmd 1 Read Primary Variable; status: success (0); device "
                         "status: 0x00; PV 100 kPa]; check byte ok"),
              std::string::npos)
        << whole;
    EXPECT_EQ(whole.find("reply to Cmd"), std::string::npos);
    struct Cut {
        std::size_t keep; // bytes of the sub-device reply kept
        const char* words;
    };
    const Cut cuts[] = {
        {0, "sub-device reply missing"},
        {5, "sub-device reply cut short (5 bytes): 86 A6 0A 00 01"},
        {10, "sub-device reply cut short: 10 of 15 bytes"},
        {14, "payload truncated: 4 of 5 bytes"},
    };
    for (const Cut& cut : cuts) {
        const Bytes cutInner(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(cut.keep));
        const std::string line = Decode(Reply(77, Join({{1, 2}, cutInner})), context);
        EXPECT_NE(line.find(cut.words), std::string::npos) << line;
        EXPECT_NE(line.find("check byte ok"), std::string::npos) << line;
    }
    // Every prefix of the whole frame, at its exact size.
    const Bytes frame = Reply(77, Join({{1, 2}, inner}));
    for (std::size_t size = 0; size <= frame.size(); ++size) {
        EXPECT_EQ(Decode(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size)), context).rfind(
                      "Decoded: ", 0),
                  0u);
    }
}

TEST(DecodeHartReply, IoSystemAndNetworkCommandLayouts)
{
    const std::string statistics = Decode(Reply(86, {0, 3, 0, 10, 0, 9, 0, 1}));
    EXPECT_NE(statistics.find("sub-device index 3; STX messages sent 10; ACK messages received 9; BACK messages "
                              "received 1"),
              std::string::npos)
        << statistics;
    // Cmd 31 carrying 832: its own layout after the number.
    Bytes identity = {0x03, 0x40, 0x26, 0x0A, 0x00, 0x01, 0x07, 0x00, 0x02};
    Bytes tag(32, 0);
    tag[0] = 'F';
    tag[1] = 'T';
    identity.insert(identity.end(), tag.begin(), tag.end());
    const std::string network = Decode(Reply(31, identity));
    EXPECT_NE(network.find("Cmd 31 Extended Command 832 Read Network Device Identity"), std::string::npos) << network;
    EXPECT_NE(network.find("long address 26 0A 00 01 07; nickname 0x0002; long tag \"FT\""), std::string::npos)
        << network;
}
