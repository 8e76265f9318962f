// The simulator as the client sees it: its replies read back through the
// message classes and payload readers, and one live round trip over loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bytes/ByteOrder.h"
#include "discovery/HartDevice.h"
#include "gateway/GatewaySimulator.h"
#include "gateway/SimProcessValues.h"
#include "gateway/SimReplies.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "messages/HartPayloadReaders.h"
#include "messages/HartReplyDecoder.h"
#include "platform/UdpSocket.h"
#include "text/TextError.h"
#include "tools/SimTestPeer.h"
#include "tools/SimTestRequests.h"

using namespace sim_test;

namespace {

// The one reply to a datagram; fails the test when there is none or more.
Bytes OnlyReply(const GatewaySimConfig& config, const Bytes& datagram)
{
    const std::vector<Bytes> replies = GatewaySimulator::HandleDatagram(config, datagram.data(), datagram.size());
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Bytes{} : replies.front();
}

// The reply decoded as the client decodes it.
std::unique_ptr<CHartResponse> Decode(const Bytes& reply)
{
    return std::make_unique<CHartResponse>(reply.data(), static_cast<int>(reply.size()), "");
}

// The carried frame in the 512-byte buffer the readers take.
std::vector<uint8_t> FrameOf(const CHartResponse& response)
{
    std::vector<uint8_t> frame(kFrameBufferSize, 0);
    response.GetData(frame.data());
    return frame;
}

// Sends a HART request to the simulator's pure side and gives the reply frame.
std::vector<uint8_t> ReplyFrame(const GatewaySimConfig& config, const Bytes& requestFrame, uint16_t tranId = 7)
{
    const Bytes reply = OnlyReply(config, PduRequest(tranId, requestFrame));
    if (reply.empty()) return std::vector<uint8_t>(kFrameBufferSize, 0);
    const auto response = Decode(reply);
    EXPECT_TRUE(response->IsResponseType());
    EXPECT_EQ(response->GetMsgId(), kMsgIdHartPdu);
    EXPECT_EQ(response->GetStatus(), 0);
    EXPECT_EQ(response->GetTranId(), tranId);
    // The check byte closes the frame: the whole frame XORs to 0.
    const std::vector<uint8_t> frame = FrameOf(*response);
    uint8_t check = 0;
    for (std::size_t i = 0; i < response->GetDataLength(); ++i) check ^= frame[i];
    EXPECT_EQ(check, 0);
    return frame;
}

} // namespace

TEST(GatewaySimulatorSession, EchoesTheSessionDataWithTheTransactionId)
{
    const Bytes reply = OnlyReply(ThreeDevices(), SessionRequest(258));
    EXPECT_EQ(reply, (Bytes{0x01, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0D, 0x01, 0x00, 0x09, 0x27, 0xC0}));
}

TEST(GatewaySimulatorSession, FaultsShapeTheReply)
{
    struct Case {
        SimFaultRule rule;
        std::size_t length;    // of the reply, 0 for none
        int version, msgType, msgId, status;
        unsigned byteCount;    // claimed in bytes 6-7
        unsigned tranId = 2;   // the request's
    };
    const Case cases[] = {
        {{SimFault::RefuseSession, {}, {}, 0, 0}, 13, 1, 1, 0, 0x08, 13},
        {{SimFault::RefuseSession, {}, {}, 0x0F, 0}, 13, 1, 1, 0, 0x0F, 13},
        {{SimFault::WrongMsgType, {}, {}, 0, 0}, 13, 1, 0, 0, 0, 13},
        {{SimFault::WrongVersion, {}, {}, 0, 0}, 13, 2, 1, 0, 0, 13},
        {{SimFault::BadMsgId, {}, {}, 0, 0}, 13, 1, 1, 5, 0, 13},
        {{SimFault::ClaimsMore, {}, {}, 0, 0}, 13, 1, 1, 0, 0, 29},
        {{SimFault::Oversized, {}, {}, 0, 0}, 600, 1, 1, 0, 0, 600},
        {{SimFault::Short, {}, {}, 0, 0}, 7, 1, 1, 0, 0, 0},
        {{SimFault::Delay, {}, {}, 0, 200}, 13, 1, 1, 0, 0, 13},
        {{SimFault::NoReply, {}, {}, 0, 0}, 0, 0, 0, 0, 0, 0},
        {{SimFault::WrongTranId, {}, {}, 0, 0}, 13, 1, 1, 0, 0, 13, 3},
        // Faults of one device leave the session alone.
        {{SimFault::NoReply, 0x000001u, {}, 0, 0}, 13, 1, 1, 0, 0, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rule.fault));
        GatewaySimConfig config = ThreeDevices();
        config.faults = {c.rule};
        const Bytes request = SessionRequest(2);
        const SimHandling handling = HandleSimRequest(config, request.data(), request.size());
        if (c.length == 0) {
            EXPECT_TRUE(handling.replies.empty());
            continue;
        }
        ASSERT_EQ(handling.replies.size(), 1u);
        const Bytes& reply = handling.replies.front();
        ASSERT_EQ(reply.size(), c.length);
        EXPECT_EQ(reply[0], c.version);
        EXPECT_EQ(reply[1], c.msgType);
        EXPECT_EQ(reply[2], c.msgId);
        EXPECT_EQ(reply[3], c.status);
        if (c.byteCount != 0) {
            EXPECT_EQ(reply[6] * 256u + reply[7], c.byteCount);
        }
        EXPECT_EQ(reply[4] * 256u + reply[5], c.tranId);
        EXPECT_EQ(handling.delayMs, c.rule.delayMs);
    }
}

TEST(GatewaySimulatorSession, RefusedRepliesGiveTheClientsTexts)
{
    const std::pair<SimFault, std::string> cases[] = {
        {SimFault::WrongVersion, "Unsupported Response Message Version: 2."},
        {SimFault::BadMsgId, "Unsupported Response Message Id: 5."},
        {SimFault::Short, "CHartResponse Error: Invalid arguments."},
    };
    for (const auto& [fault, text] : cases) {
        GatewaySimConfig config = ThreeDevices();
        config.faults = {SimFaultRule{fault, {}, {}, 0, 0}};
        const Bytes reply = OnlyReply(config, SessionRequest(2));
        try {
            Decode(reply);
            ADD_FAILURE() << text;
        } catch (const CTextError& error) {
            EXPECT_EQ(error.GetText(), text);
        }
    }
}

TEST(GatewaySimulatorIdentity, Cmd0ReadsBackAsEachDevice)
{
    const GatewaySimConfig config = ThreeDevices();
    std::vector<SimDevice> everyone = {config.gateway};
    everyone.insert(everyone.end(), config.devices.begin(), config.devices.end());
    for (const SimDevice& device : everyone) {
        SCOPED_TRACE(device.tag);
        const std::vector<uint8_t> frame = ReplyFrame(config, Frame(device, 0));
        EXPECT_EQ(frame[0], 0x86);
        EXPECT_EQ(frame[7], 2 + 22);
        const auto record = CreateHartDevice(frame.data(), nullptr);
        EXPECT_EQ(record->GetExpandedDeviceType(), device.expandedDeviceType);
        EXPECT_EQ(record->GetDeviceId(), device.deviceId);
        EXPECT_EQ(record->GetHartRevision(), device.hartRevision);
    }
}

TEST(GatewaySimulatorIdentity, ShortCmd0IsAnsweredByTheGatewayInTheAskedForForm)
{
    GatewaySimConfig config = ThreeDevices();
    for (const bool longForm : {false, true}) {
        SCOPED_TRACE(longForm);
        config.longCmd0Reply = longForm;
        const std::vector<uint8_t> frame = ReplyFrame(config, ShortCmd0());
        const Bytes expectedHead =
            longForm ? Bytes{0x86, 0xA6, 0xFF, 0x00, 0x00, 0x01, 0x00, 24} : Bytes{0x06, 0x80, 0x00, 24};
        EXPECT_TRUE(std::equal(expectedHead.begin(), expectedHead.end(), frame.begin()));
        const auto record = CreateHartDevice(frame.data(), nullptr);
        EXPECT_EQ(record->GetExpandedDeviceType(), kGateway.expandedDeviceType);
        EXPECT_EQ(record->GetDeviceId(), kGateway.deviceId);
    }
}

TEST(GatewaySimulatorTags, Cmd13AndCmd20ReadBackThroughTheTagReader)
{
    const GatewaySimConfig config = ThreeDevices();
    const SimDevice& device = config.devices[1];
    const std::vector<uint8_t> packed = ReplyFrame(config, Frame(device, 13));
    EXPECT_EQ(packed[7], 2 + 21);
    EXPECT_EQ(GetHARTDeviceTag(packed.data()), "TT-102  ");
    EXPECT_EQ(UnpackAscii(packed.data() + 16, 12), "UDPTALVANE SIM  ");

    const std::vector<uint8_t> longTag = ReplyFrame(config, Frame(config.gateway, 20));
    EXPECT_EQ(longTag[7], 2 + 32);
    EXPECT_EQ(GetHARTDeviceTag(longTag.data()), "VELNGW01");
}

TEST(GatewaySimulatorTags, PackAsciiIsTheInverseOfUnpackAscii)
{
    const struct {
        std::string text;
        std::size_t characters;
        std::string unpacked;
    } cases[] = {
        {"TIC-1", 8, "TIC-1   "},
        {"pt-101", 8, "PT-101  "},            // lower case goes up
        {"A~B{", 4, "A?B?"},                  // outside the packed set
        {"LONGER THAN EIGHT", 8, "LONGER T"}, // cut
        {"", 4, "    "},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> packed = PackAscii(c.text, c.characters);
        ASSERT_EQ(packed.size(), c.characters / 4 * 3);
        EXPECT_EQ(UnpackAscii(packed.data(), static_cast<uint8_t>(packed.size())), c.unpacked);
    }
    EXPECT_EQ(PackAscii("TIC-1", 8), (Bytes{0x50, 0x90, 0xED, 0xC6, 0x08, 0x20}));
}

TEST(GatewaySimulatorGateway, Cmd128GivesTheListSizeOrTheReportedCount)
{
    GatewaySimConfig config = ThreeDevices();
    EXPECT_EQ(GetGatewayNumOfDevices(ReplyFrame(config, Frame(config.gateway, 128)).data()), 3);
    config.reportedDeviceCount = 300;
    const std::vector<uint8_t> frame = ReplyFrame(config, Frame(config.gateway, 128));
    EXPECT_EQ(frame[7], 17);
    EXPECT_EQ(GetGatewayNumOfDevices(frame.data()), 300);
}

TEST(GatewaySimulatorGateway, Cmd170PagesThroughTheDeviceList)
{
    const struct {
        std::size_t listed;
        unsigned perReply;
        unsigned index;
        std::size_t entries;
    } cases[] = {
        {3, 8, 0, 3},    {10, 4, 0, 4},   {10, 4, 4, 4},  {10, 4, 8, 2},     {10, 4, 10, 0},
        {10, 4, 999, 0}, {300, 8, 256, 8}, {60, 60, 0, 50}, {60, 60, 50, 10}, {5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.listed << " listed, " << c.perReply << " per reply, index " << c.index);
        GatewaySimConfig config;
        for (std::size_t i = 0; i < c.listed; ++i) {
            config.devices.push_back(SimDevice{static_cast<uint16_t>(0x2600 + i), static_cast<uint32_t>(0x010000 + i),
                                               7, "D" + std::to_string(i)});
        }
        config.entriesPerReply = c.perReply;
        const Bytes data = {0x00, static_cast<uint8_t>(c.index >> 8), static_cast<uint8_t>(c.index & 0xFF)};
        const std::vector<uint8_t> frame = ReplyFrame(config, Frame(config.gateway, 170, data));
        // Read as discovery reads it.
        const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::DeviceList);
        EXPECT_EQ(frame[at.command], 170);
        ASSERT_EQ(frame[at.byteCount], 5 + 5 * c.entries);
        EXPECT_EQ(frame[at.payload], c.entries);
        EXPECT_EQ(frame[at.payload + 1], data[1]);
        EXPECT_EQ(frame[at.payload + 2], data[2]);
        for (std::size_t e = 0; e < c.entries; ++e) {
            const uint8_t* entry = frame.data() + at.payload + 3 + 5 * e;
            const SimDevice& device = config.devices[c.index + e];
            EXPECT_EQ(entry[0] * 256u + entry[1], device.expandedDeviceType);
            EXPECT_EQ(entry[2] * 65536u + entry[3] * 256u + entry[4], device.deviceId);
        }
    }
}

TEST(GatewaySimulatorCommands, DevicesAnswerProcessValueReads)
{
    const GatewaySimConfig config = ThreeDevices();
    const struct {
        uint16_t command;
        std::size_t byteCount;
        std::string decoded;
    } cases[] = {
        {1, 7, "PV "},
        {3, 26, "loop current "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::vector<uint8_t> frame = ReplyFrame(config, Frame(config.devices[0], c.command, {}));
        ASSERT_EQ(frame[7], c.byteCount);
        const std::string text = DecodeHartReply(frame.data(), 9 + c.byteCount);
        EXPECT_NE(text.find(c.decoded), std::string::npos) << text;
        EXPECT_NE(text.find(" kPa"), std::string::npos) << text;
        EXPECT_NE(text.find("check byte ok"), std::string::npos) << text;
    }
}

// Each reply the devices give for the decoder's layouts, explained by the
// decoder: the facts an engineer reads in it.
TEST(GatewaySimulatorCommands, DeviceInformationRepliesReadAsTheirLayouts)
{
    const GatewaySimConfig config = ThreeDevices();
    const SimDevice& device = config.devices[0];
    const struct {
        const SimDevice* target;
        uint16_t command;
        Bytes data;
        std::size_t payload;
        std::vector<std::string> facts;
    } cases[] = {
        {&device, 2, {}, 8, {"loop current 12.04 mA", "percent of range 50.25 %"}},
        {&device, 9, {0, 1, 245}, 1 + 3 * 8 + 4,
         {"device variable 0 50.25 kPa, pressure (65), status 0xC0 (good", "device variable 1 21.5 degC",
          "loop current (245) 12.04 mA", "time stamp 00:00:00"}},
        {&device, 9, {7}, 1 + 8 + 4, {"not used"}},
        {&device, 12, {}, 24, {"message \"SIMULATED BY UDPTALVANE-GATEWAY \""}},
        {&device, 14, {}, 16, {"transducer serial number 1048833", "upper transducer limit 250 kPa",
                               "lower transducer limit 0 kPa", "minimum span 2.5 kPa"}},
        {&device, 15, {}, 18, {"alarm selection high (0)", "transfer function linear (0)",
                               "upper range value 100 kPa", "lower range value 0 kPa", "damping 0.5 s"}},
        {&device, 16, {}, 3, {"final assembly number 400257"}},
        {&device, 48, {}, 14, {"extended device status 0x00", "standardized status 0 0x00"}},
        {&config.gateway, 16, {}, 3, {"final assembly number 400001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::vector<uint8_t> frame = ReplyFrame(config, Frame(*c.target, c.command, c.data));
        ASSERT_EQ(frame[7], 2 + c.payload);
        EXPECT_EQ(frame[8], 0);
        const std::string text = DecodeHartReply(frame.data(), 11 + c.payload);
        for (const std::string& fact : c.facts) EXPECT_NE(text.find(fact), std::string::npos) << fact << "\n" << text;
        EXPECT_EQ(text.find("too short"), std::string::npos) << text;
        EXPECT_EQ(text.find("more byte"), std::string::npos) << text;
        EXPECT_NE(text.find("check byte ok"), std::string::npos) << text;
    }
}

TEST(GatewaySimulatorCommands, Cmd9WithoutCodesIsTooFewDataBytes)
{
    const GatewaySimConfig config = ThreeDevices();
    const std::vector<uint8_t> frame = ReplyFrame(config, Frame(config.devices[0], 9));
    EXPECT_EQ(frame[7], 2);
    EXPECT_EQ(frame[8], 5);
}

TEST(GatewaySimulatorCommands, MovingValuesKeepCmd1To3And9Consistent)
{
    GatewaySimConfig config = ThreeDevices();
    config.values = SimValueMode::Moving;
    const SimDevice& device = config.devices[2];
    const SimRequestContext at{12345, true};
    auto reply = [&](uint16_t command, const Bytes& data = {}) {
        const Bytes request = PduRequest(3, Frame(device, command, data));
        const SimHandling handling = HandleSimRequest(config, request.data(), request.size(), at);
        EXPECT_EQ(handling.replies.size(), 1u);
        return handling.replies.empty() ? Bytes(40, 0) : handling.replies.front();
    };
    const SimProcessValues values = SimValuesAt(device, SimValueMode::Moving, 12345);
    // Payloads start after the 8-byte header and 10 frame bytes.
    const Bytes pv = reply(1);
    EXPECT_EQ(GetBigEndianFloat(pv.data() + 19), values.pv);
    const Bytes loop = reply(2);
    EXPECT_EQ(GetBigEndianFloat(loop.data() + 18), values.loopCurrent);
    EXPECT_EQ(GetBigEndianFloat(loop.data() + 22), values.percentOfRange);
    const Bytes dynamic = reply(3);
    EXPECT_EQ(GetBigEndianFloat(dynamic.data() + 18), values.loopCurrent);
    EXPECT_EQ(GetBigEndianFloat(dynamic.data() + 23), values.pv);
    EXPECT_EQ(GetBigEndianFloat(dynamic.data() + 28), values.sv);
    const Bytes slots = reply(9, {246, 1});
    EXPECT_EQ(GetBigEndianFloat(slots.data() + 22), values.pv);
    EXPECT_EQ(GetBigEndianFloat(slots.data() + 30), values.sv);
    EXPECT_EQ(GetBigEndian32(slots.data() + 35), 12345u * 32u);
    EXPECT_NE(values.pv, SimValuesAt(device, SimValueMode::Fixed, 12345).pv);
}

TEST(GatewaySimulatorIdentity, RevisionIdentityFollowsEachDevicesRevision)
{
    GatewaySimConfig config = ThreeDevices();
    const struct {
        const SimDevice* device;
        std::size_t plain, byRevision;
        const char* fact;
    } cases[] = {
        {&config.devices[0], 22, 22, "expanded device type 0x260A"},
        {&config.devices[1], 22, 12, "device type 0x0B"},
        {&config.devices[2], 22, 17, "extended device status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device->tag);
        for (const bool byRevision : {false, true}) {
            config.revisionIdentity = byRevision;
            const std::vector<uint8_t> frame = ReplyFrame(config, Frame(*c.device, 0));
            const std::size_t size = byRevision ? c.byRevision : c.plain;
            ASSERT_EQ(frame[7], 2 + size);
            const auto record = CreateHartDevice(frame.data(), nullptr);
            EXPECT_EQ(record->GetDeviceId(), c.device->deviceId);
            EXPECT_EQ(record->GetHartRevision(), c.device->hartRevision);
            if (!byRevision) continue;
            const std::string text = DecodeHartReply(frame.data(), 11 + size);
            EXPECT_NE(text.find(c.fact), std::string::npos) << text;
            EXPECT_EQ(text.find("too short"), std::string::npos) << text;
            EXPECT_EQ(text.find("more byte"), std::string::npos) << text;
        }
    }
}

TEST(GatewaySimulatorSession, CloseIsAnsweredAndFreesTheSession)
{
    const GatewaySimConfig config = ThreeDevices();
    const Bytes close = {0x01, 0x00, 0x01, 0x00, 0x01, 0x02, 0x00, 0x08};
    const SimHandling closing = HandleSimRequest(config, close.data(), close.size());
    ASSERT_EQ(closing.replies.size(), 1u);
    EXPECT_EQ(closing.replies.front(), (Bytes{0x01, 0x01, 0x01, 0x00, 0x01, 0x02, 0x00, 0x08}));
    EXPECT_EQ(closing.session, SimSessionChange::Close);

    const Bytes initiate = SessionRequest(2);
    const SimHandling opening = HandleSimRequest(config, initiate.data(), initiate.size());
    EXPECT_EQ(opening.session, SimSessionChange::Open);
    EXPECT_EQ(opening.inactivityMs, 600000u);
}

TEST(GatewaySimulatorSession, AllSessionsTakenRefusesWithStatus15)
{
    GatewaySimConfig config = ThreeDevices();
    config.maxSessions = 2;
    const Bytes initiate = SessionRequest(2);
    const SimHandling refused = HandleSimRequest(config, initiate.data(), initiate.size(), SimRequestContext{0, false});
    ASSERT_EQ(refused.replies.size(), 1u);
    const auto response = Decode(refused.replies.front());
    EXPECT_EQ(response->GetStatus(), kSimAllSessionsInUse);
    EXPECT_NE(ClassifyStatus(response->GetStatus()), 0);
    EXPECT_EQ(refused.session, SimSessionChange::None);
    EXPECT_NE(refused.note.find("all 2 sessions in use"), std::string::npos);
}

TEST(GatewaySimulatorCommands, OtherCommandsEchoTheirData)
{
    const GatewaySimConfig config = ThreeDevices();
    const struct {
        SimDevice device;
        uint16_t command;
        Bytes data;
        uint8_t replyCommand;
        Bytes echoed;
    } cases[] = {
        {config.devices[0], 42, {}, 42, {}},
        {config.devices[0], 38, {0x12, 0x34}, 38, {0x12, 0x34}},
        {config.devices[0], 128, {0x11}, 128, {0x11}},            // 128 is the gateway's only
        {config.devices[2], 170, {0, 0, 0}, 170, {0, 0, 0}},      // and so is 170
        {config.gateway, 1000, {0xAB}, 31, {0x03, 0xE8, 0xAB}},   // the extended number stays in the data
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::vector<uint8_t> frame = ReplyFrame(config, Frame(c.device, c.command, c.data));
        EXPECT_EQ(frame[6], c.replyCommand);
        ASSERT_EQ(frame[7], 2 + c.echoed.size());
        EXPECT_EQ(frame[8], 0);
        EXPECT_TRUE(std::equal(c.echoed.begin(), c.echoed.end(), frame.begin() + 10));
    }
}

TEST(GatewaySimulatorCommands, SilentForUnknownAddressesAndMalformedDatagrams)
{
    const GatewaySimConfig config = ThreeDevices();
    Bytes badVersion = SessionRequest(2);
    badVersion[0] = 2;
    Bytes typeResponse = SessionRequest(2);
    typeResponse[1] = 1;
    Bytes claimsMore = SessionRequest(2);
    claimsMore[7] = 14;
    Bytes byteCountBelowHeader = SessionRequest(2);
    byteCountBelowHeader[7] = 7;
    Bytes messageId4 = SessionRequest(2);
    messageId4[2] = 4;
    Bytes cutFrame = Frame(config.devices[0], 1, {1, 2, 3});
    cutFrame.pop_back();
    Bytes notStx = Frame(config.devices[0], 0);
    notStx[0] = 0x86;
    const Bytes fewSessionBytes = {0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x0B, 0x01, 0x00, 0x09};

    const std::pair<const char*, Bytes> cases[] = {
        {"unknown device", PduRequest(3, Frame(SimDevice{0x260B, 0x000999, 7, ""}, 0))},
        {"type bits differ", PduRequest(3, Frame(SimDevice{0x270A, 0x000101, 7, ""}, 0))},
        {"polling address 1", PduRequest(3, Bytes{0x02, 0x81, 0x00, 0x00, 0x83})},
        {"header cut", Bytes{0x01, 0x00, 0x00}},
        {"empty", Bytes{}},
        {"version 2", badVersion},
        {"message type 1", typeResponse},
        {"byte count past the datagram", claimsMore},
        {"byte count below 8", byteCountBelowHeader},
        {"message id 4", messageId4},
        {"session data short", fewSessionBytes},
        {"frame cut", PduRequest(3, cutFrame)},
        {"no frame", PduRequest(3, Bytes{})},
        {"not a request delimiter", PduRequest(3, notStx)},
    };
    for (const auto& [name, datagram] : cases) {
        SCOPED_TRACE(name);
        const SimHandling handling = HandleSimRequest(config, datagram.data(), datagram.size());
        EXPECT_TRUE(handling.replies.empty());
        EXPECT_FALSE(handling.note.empty());
    }
}

TEST(GatewaySimulatorCommands, PreamblesAndAWrongCheckByteAreTolerated)
{
    const GatewaySimConfig config = ThreeDevices();
    Bytes frame = {0xFF, 0xFF};
    const Bytes body = Frame(config.devices[0], 0);
    frame.insert(frame.end(), body.begin(), body.end());
    EXPECT_EQ(CreateHartDevice(ReplyFrame(config, frame).data(), nullptr)->GetDeviceId(), 0x000101u);

    Bytes wrongCheck = body;
    wrongCheck.back() ^= 0x55;
    const Bytes request = PduRequest(4, wrongCheck);
    const SimHandling handling = HandleSimRequest(config, request.data(), request.size());
    EXPECT_EQ(handling.replies.size(), 1u);
    EXPECT_EQ(handling.note, "wrong check byte");
}

TEST(GatewaySimulatorFaults, RulesHitTheirDeviceAndCommandOnly)
{
    GatewaySimConfig config = ThreeDevices();
    config.faults = {
        SimFaultRule{SimFault::ResponseCode, 0x000102u, 13, 0x40, 0},
        SimFaultRule{SimFault::WrongCommand, 0x000103u, {}, 0, 0},
        SimFaultRule{SimFault::WrongVersion, 0x000101u, 20, 0, 0},
    };
    const struct {
        SimDevice device;
        uint16_t command;
        uint8_t responseCode;
        uint8_t replyCommand;
        uint8_t byteCount;
    } cases[] = {
        {config.devices[1], 13, 0x40, 13, 2},   // the error reply carries no payload
        {config.devices[1], 0, 0, 0, 24},
        {config.devices[2], 0, 0, 1, 24},
        {config.devices[2], 13, 0, 14, 23},
        {config.devices[0], 13, 0, 13, 23},
        {config.gateway, 20, 0, 20, 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device.tag << " cmd " << c.command);
        const std::vector<uint8_t> frame = ReplyFrame(config, Frame(c.device, c.command));
        EXPECT_EQ(frame[6], c.replyCommand);
        EXPECT_EQ(frame[7], c.byteCount);
        EXPECT_EQ(frame[8], c.responseCode);
    }
    const Bytes versioned = OnlyReply(config, PduRequest(5, Frame(config.devices[0], 20)));
    ASSERT_FALSE(versioned.empty());
    EXPECT_EQ(versioned[0], 2);
}

TEST(GatewaySimulatorFaults, ExtendedCommandsAreMatchedByTheirNumber)
{
    GatewaySimConfig config = ThreeDevices();
    config.faults = {SimFaultRule{SimFault::NoReply, {}, 1000, 0, 0}};
    const Bytes asked = PduRequest(5, Frame(config.gateway, 1000));
    EXPECT_TRUE(GatewaySimulator::HandleDatagram(config, asked.data(), asked.size()).empty());
    const Bytes other = PduRequest(5, Frame(config.gateway, 1001));
    EXPECT_EQ(GatewaySimulator::HandleDatagram(config, other.data(), other.size()).size(), 1u);
}

class GatewaySimulatorLive : public testing::Test {
protected:
    // One request to the port, one reply or none within a second.
    static std::optional<TestPeer::Datagram> RoundTrip(TestPeer& socket, uint16_t port, const Bytes& request)
    {
        EXPECT_TRUE(socket.SendTo(request, port));
        return socket.Receive(1000);
    }
};

TEST_F(GatewaySimulatorLive, AnswersOverLoopbackAndRecordsWhatItGot)
{
    GatewaySimConfig config = ThreeDevices();
    config.port = 0;
    std::vector<std::string> lines;
    std::mutex linesLock;
    config.verbose = true;
    config.logSink = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(linesLock);
        lines.push_back(line);
    };
    GatewaySimulator simulator(config);
    simulator.Start();
    ASSERT_NE(simulator.Port(), 0);
    EXPECT_EQ(simulator.OtherPort(), 0);

    TestPeer client;
    const Bytes session = SessionRequest(2);
    const auto sessionReply = RoundTrip(client, simulator.Port(), session);
    ASSERT_TRUE(sessionReply);
    EXPECT_EQ(sessionReply->from.port, simulator.Port());
    EXPECT_EQ(sessionReply->bytes, OnlyReply(config, session));

    const Bytes frame = Frame(config.gateway, 20);
    const auto tagReply = RoundTrip(client, simulator.Port(), PduRequest(3, frame));
    ASSERT_TRUE(tagReply);
    EXPECT_EQ(GetHARTDeviceTag(FrameOf(*Decode(tagReply->bytes)).data()), "VELNGW01");
    simulator.Stop();

    EXPECT_EQ(simulator.ReceivedDatagrams(), (std::vector<Bytes>{session, PduRequest(3, frame)}));
    EXPECT_EQ(simulator.ReceivedFrames(), std::vector<Bytes>{frame});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("rx 127.0.0.1:" + std::to_string(client.Port()) + " 01 00 00 00 00 02 00 0D", 0), 0u);
    EXPECT_EQ(lines[1].rfind("tx 127.0.0.1:" + std::to_string(client.Port()) + " 01 01 00 00 00 02 00 0D", 0), 0u);
}

TEST_F(GatewaySimulatorLive, RepliesFromTheOtherPortToRequestsOnEither)
{
    GatewaySimConfig config = ThreeDevices();
    config.port = 0;
    config.replyFromOtherPort = true;
    GatewaySimulator simulator(config);
    simulator.Start();
    ASSERT_NE(simulator.OtherPort(), 0);
    ASSERT_NE(simulator.OtherPort(), simulator.Port());

    TestPeer client;
    for (const uint16_t port : {simulator.Port(), simulator.OtherPort()}) {
        const auto reply = RoundTrip(client, port, SessionRequest(2));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->from.port, simulator.OtherPort());
    }
}

TEST_F(GatewaySimulatorLive, FaultsChangeWhileRunningAndStopCutsADelayShort)
{
    GatewaySimConfig config = ThreeDevices();
    config.port = 0;
    GatewaySimulator simulator(config);
    simulator.Start();
    TestPeer client;
    ASSERT_TRUE(RoundTrip(client, simulator.Port(), SessionRequest(2)));

    // A datagram is recorded under the same lock as the rules it is handled
    // with are taken, so once it shows up, changing the rules no longer touches it.
    auto sendAndAwait = [&](uint16_t tranId, std::size_t received) {
        ASSERT_TRUE(client.SendTo(SessionRequest(tranId), simulator.Port()));
        for (int i = 0; i < 200 && simulator.ReceivedDatagrams().size() < received; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(simulator.ReceivedDatagrams().size(), received);
    };

    // Transaction 3 goes unanswered: the next reply is that of 4.
    simulator.SetFaults({SimFaultRule{SimFault::NoReply, {}, {}, 0, 0}});
    sendAndAwait(3, 2);
    simulator.SetFaults({});
    const auto next = RoundTrip(client, simulator.Port(), SessionRequest(4));
    ASSERT_TRUE(next);
    EXPECT_EQ(Decode(next->bytes)->GetTranId(), 4);

    // A reply held back for a minute: Stop does not wait for it.
    simulator.SetFaults({SimFaultRule{SimFault::Delay, {}, {}, 0, 60000}});
    sendAndAwait(5, 4);
    simulator.Stop();
    EXPECT_FALSE(client.Receive(0));
}

TEST_F(GatewaySimulatorLive, StartFailsOnABusyPort)
{
    TestPeer holder;
    GatewaySimConfig config = ThreeDevices();
    config.port = holder.Port();
    GatewaySimulator simulator(config);
    EXPECT_THROW(simulator.Start(), std::runtime_error);
    config.address = "not an address";
    config.port = 0;
    GatewaySimulator unparsable(config);
    EXPECT_THROW(unparsable.Start(), std::runtime_error);
    simulator.Stop(); // harmless when not started
}

// Sessions are held per client endpoint: with two slots a third client is
// refused until one closes; a client silent past its inactivity time loses
// its session. The simulator's clock is the test's.
TEST_F(GatewaySimulatorLive, SessionsAreLimitedClosedAndExpired)
{
    GatewaySimConfig config = ThreeDevices();
    config.port = 0;
    config.maxSessions = 2;
    std::atomic<int64_t> nowMs{1000};
    config.clockMs = [&nowMs] { return nowMs.load(); };
    GatewaySimulator simulator(config);
    simulator.Start();

    auto initiate = [&](TestPeer& peer, uint32_t inactivityMs) {
        const Bytes request = Encode(*CreateInitSessionRequest(2, inactivityMs, 1));
        const auto reply = RoundTrip(peer, simulator.Port(), request);
        return reply ? static_cast<int>(Decode(reply->bytes)->GetStatus()) : -1;
    };
    TestPeer first, second, third;
    EXPECT_EQ(initiate(first, 600000), 0);
    EXPECT_EQ(initiate(second, 5000), 0);
    EXPECT_EQ(initiate(first, 600000), 0); // a renewal takes no second slot
    EXPECT_EQ(initiate(third, 600000), kSimAllSessionsInUse);
    EXPECT_EQ(simulator.SessionCount(), 2u);

    const auto closed = RoundTrip(first, simulator.Port(), Bytes{0x01, 0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0x08});
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->bytes, (Bytes{0x01, 0x01, 0x01, 0x00, 0x00, 0x03, 0x00, 0x08}));
    EXPECT_EQ(initiate(third, 600000), 0);
    EXPECT_EQ(initiate(first, 600000), kSimAllSessionsInUse);

    nowMs += 5001; // the second client's 5 s have run out
    EXPECT_EQ(initiate(first, 600000), 0);
    EXPECT_EQ(simulator.SessionCount(), 2u);
    simulator.Stop();
}
