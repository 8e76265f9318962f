// The simulator program's command line and device file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gateway/SimOptions.h"
#include "text/TextError.h"

namespace {

// Files the tests hand to the parser instead of the disk.
SimOptions Parse(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& files = {})
{
    return ParseSimOptions(arguments, [&](const std::string& path) {
        const auto found = files.find(path);
        if (found == files.end()) throw CTextError("cannot open the file");
        return found->second;
    });
}

bool SameDevice(const SimDevice& a, const SimDevice& b)
{
    return a.expandedDeviceType == b.expandedDeviceType && a.deviceId == b.deviceId &&
           a.hartRevision == b.hartRevision && a.tag == b.tag;
}

} // namespace

TEST(SimOptions, DefaultsWithoutArguments)
{
    const SimOptions options = Parse({});
    EXPECT_FALSE(options.help);
    EXPECT_FALSE(options.version);
    EXPECT_EQ(options.config.address, "127.0.0.1");
    EXPECT_EQ(options.config.port, 20004);
    EXPECT_EQ(options.config.devices.size(), 3u);
    EXPECT_TRUE(SameDevice(options.config.devices[1], SimDevice{0x260B, 0x000102, 5, "TT-102"}));
    EXPECT_TRUE(SameDevice(options.config.gateway, SimDevice{0x26FF, 0x000001, 7, "VELNGW01"}));
    EXPECT_FALSE(options.config.reportedDeviceCount);
    EXPECT_TRUE(options.config.faults.empty());
    // The program's values move; the in-process default stays fixed.
    EXPECT_EQ(options.config.values, SimValueMode::Moving);
    EXPECT_EQ(GatewaySimConfig{}.values, SimValueMode::Fixed);
    EXPECT_FALSE(options.config.revisionIdentity);
    EXPECT_EQ(options.config.maxSessions, 0u);
    // Every reply at once: no loop timing, no delayed responses.
    EXPECT_FALSE(options.config.loopTiming);
    EXPECT_EQ(options.config.channels, 1u);
    EXPECT_EQ(options.config.turnaroundMs, 20);
    EXPECT_FALSE(options.config.delayedResponses);
    EXPECT_EQ(options.config.delayThresholdMs, 100);
    EXPECT_EQ(options.config.delayedBuffers, 8u);
    EXPECT_EQ(options.config.delayedTimeoutMs, 30000);
}

TEST(SimOptions, LoopAndDelayedResponseOptions)
{
    const GatewaySimConfig config = Parse({"--loop-timing", "--channels", "4", "--turnaround=5", "--delayed-responses",
                                           "--delay-threshold", "250", "--delayed-buffers", "2",
                                           "--delayed-timeout", "1000"})
                                        .config;
    EXPECT_TRUE(config.loopTiming);
    EXPECT_EQ(config.channels, 4u);
    EXPECT_EQ(config.turnaroundMs, 5);
    EXPECT_TRUE(config.delayedResponses);
    EXPECT_EQ(config.delayThresholdMs, 250);
    EXPECT_EQ(config.delayedBuffers, 2u);
    EXPECT_EQ(config.delayedTimeoutMs, 1000);
}

TEST(SimOptions, EachOptionSetsItsField)
{
    const SimOptions options =
        Parse({"--address", "127.0.0.2", "--port=0", "--gateway", "0x1234:ABCDEF:6:GW", "--device", "260a:101:7:PT-101",
               "--devices-file", "list", "--count", "300", "--per-reply", "50", "--long-cmd0", "--other-port",
               "--verbose", "-h", "--version", "--revision-identity", "--static-values", "--max-sessions=2"},
              {{"list", "# type id revision tag\r\n\r\n  260B 000102 5 TT 102\r\n260C 0x103 6\n"}});
    const GatewaySimConfig& config = options.config;
    EXPECT_TRUE(options.help);
    EXPECT_TRUE(options.version);
    EXPECT_EQ(config.address, "127.0.0.2");
    EXPECT_EQ(config.port, 0);
    EXPECT_TRUE(SameDevice(config.gateway, SimDevice{0x1234, 0xABCDEF, 6, "GW"}));
    ASSERT_EQ(config.devices.size(), 3u);
    EXPECT_TRUE(SameDevice(config.devices[0], SimDevice{0x260A, 0x000101, 7, "PT-101"}));
    EXPECT_TRUE(SameDevice(config.devices[1], SimDevice{0x260B, 0x000102, 5, "TT 102"}));
    EXPECT_TRUE(SameDevice(config.devices[2], SimDevice{0x260C, 0x000103, 6, ""}));
    EXPECT_EQ(config.reportedDeviceCount, 300);
    EXPECT_EQ(config.entriesPerReply, 50u);
    EXPECT_TRUE(config.longCmd0Reply);
    EXPECT_TRUE(config.replyFromOtherPort);
    EXPECT_TRUE(config.verbose);
    EXPECT_TRUE(config.revisionIdentity);
    EXPECT_EQ(config.values, SimValueMode::Fixed);
    EXPECT_EQ(config.maxSessions, 2u);
}

TEST(SimOptions, BurstsAreListedInTheirOrder)
{
    const SimOptions options = Parse({"--burst", "000101:1:500", "--burst=102:3:0.1:bad-check", "--publish-to-all"});
    ASSERT_EQ(options.config.bursts.size(), 2u);
    EXPECT_EQ(options.config.bursts[0].deviceId, 0x000101u);
    EXPECT_EQ(options.config.bursts[1].periodUs, 100);
    EXPECT_EQ(options.config.bursts[1].defect, SimBurstDefect::BadCheck);
    EXPECT_TRUE(options.config.publishToAll);
    EXPECT_FALSE(Parse({}).config.publishToAll);
}

TEST(SimOptions, TheAddressMayBeAnIpv6One)
{
    EXPECT_EQ(Parse({"--address", "::1"}).config.address, "::1");
}

TEST(SimOptions, FaultSpecs)
{
    const struct {
        std::string description;
        SimFault fault;
        std::optional<uint32_t> deviceId;
        std::optional<int> command;
        uint8_t value;
        int delayMs;
    } cases[] = {
        {"no-reply", SimFault::NoReply, {}, {}, 0, 0},
        {"delay=200", SimFault::Delay, {}, {}, 0, 200},
        {"refuse-session", SimFault::RefuseSession, {}, {}, 0, 0},
        {"refuse-session=0x0F", SimFault::RefuseSession, {}, {}, 0x0F, 0},
        {"wrong-version@dev=0x000003", SimFault::WrongVersion, 3u, {}, 0, 0},
        {"response-code=5@dev=0x000002,cmd=13", SimFault::ResponseCode, 2u, 13, 5, 0},
        {"wrong-command=9@cmd=170", SimFault::WrongCommand, {}, 170, 9, 0},
        {"wrong-msg-type@dev=ABC", SimFault::WrongMsgType, 0xABCu, {}, 0, 0},
        {"bad-msg-id", SimFault::BadMsgId, {}, {}, 0, 0},
        {"short", SimFault::Short, {}, {}, 0, 0},
        {"claims-more", SimFault::ClaimsMore, {}, {}, 0, 0},
        {"oversized", SimFault::Oversized, {}, {}, 0, 0},
        {"wrong-tran-id@dev=0x000002,cmd=1", SimFault::WrongTranId, 2u, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const SimOptions options = Parse({"--fault", c.description});
        ASSERT_EQ(options.config.faults.size(), 1u);
        const SimFaultRule& rule = options.config.faults.front();
        EXPECT_EQ(rule.fault, c.fault);
        EXPECT_EQ(rule.deviceId, c.deviceId);
        EXPECT_EQ(rule.command, c.command);
        EXPECT_EQ(rule.value, c.value);
        EXPECT_EQ(rule.delayMs, c.delayMs);
    }
}

TEST(SimOptions, RefusalsNameTheProblem)
{
    const struct {
        std::vector<std::string> arguments;
        std::string text;
    } cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--port"}, "--port: a value is missing"},
        {{"--port", "65536"}, "--port: 65536 is above 65535"},
        {{"--port", "12a"}, "--port: not a number: \"12a\""},
        {{"--device", "260A:101:7"}, "--device: not TYPE:ID:REV:TAG: \"260A:101:7\""},
        {{"--device", "260A:1000000:7:X"}, "--device: device ID: 1000000 is above 16777215"},
        {{"--gateway", "XYZ:1:7:GW"}, "--gateway: device type: not a number: \"XYZ\""},
        {{"--devices-file", "missing"}, "--devices-file missing: cannot open the file"},
        {{"--devices-file", "bad"}, "--devices-file bad: line 2: not \"type id revision tag\""},
        {{"--per-reply", "51"}, "--per-reply: 51 is above 50"},
        {{"--fault", "explode"}, "--fault: unknown fault \"explode\""},
        {{"--fault", "delay"}, "--fault: delay needs a value (delay=N)"},
        {{"--fault", "no-reply=3"}, "--fault: no-reply takes no value"},
        {{"--fault", "short@device=1"}, "--fault: unknown selector \"device=1\" in \"short@device=1\""},
        {{"--verbose=1"}, "--verbose takes no value"},
        {{"--version=2"}, "--version takes no value"},
        {{"--address", "10.0.0.300"}, "--address: not a dotted IPv4 or an IPv6 address: \"10.0.0.300\""},
        {{"--address=localhost"}, "--address: not a dotted IPv4 or an IPv6 address: \"localhost\""},
        {{"--max-sessions", "x"}, "--max-sessions: not a number: \"x\""},
        {{"--static-values=1"}, "--static-values takes no value"},
        {{"--channels", "4"}, "--channels: only with --loop-timing"},
        {{"--turnaround", "5"}, "--turnaround: only with --loop-timing"},
        {{"--loop-timing", "--channels", "0"}, "--channels: 0 is below 1"},
        {{"--loop-timing", "--channels", "257"}, "--channels: 257 is above 256"},
        {{"--loop-timing=1"}, "--loop-timing takes no value"},
        {{"--delay-threshold", "50"}, "--delay-threshold: only with --delayed-responses"},
        {{"--delayed-buffers", "1"}, "--delayed-buffers: only with --delayed-responses"},
        {{"--delayed-timeout", "1"}, "--delayed-timeout: only with --delayed-responses"},
        {{"--burst", "000999:1:100"}, "--burst: no device has the ID 000999"},
        {{"--burst", "101:1"}, "--burst: not DEV:CMD:PERIOD_MS: \"101:1\""},
        {{"--publish-to-all=1"}, "--publish-to-all takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Parse(c.arguments, {{"bad", "260A 1 7 A\n260B 2\n"}});
            ADD_FAILURE() << "accepted";
        } catch (const CTextError& error) {
            EXPECT_EQ(error.GetText(), c.text);
        }
    }
}

TEST(SimOptions, UsageNamesEveryOption)
{
    const std::string usage = SimUsage();
    for (const char* option : {"--address", "--port", "--device", "--devices-file", "--gateway", "--count",
                               "--per-reply", "--long-cmd0", "--other-port", "--fault", "--verbose", "--help",
                               "--version", "--revision-identity", "--static-values", "--max-sessions",
                               "--loop-timing", "--channels", "--turnaround", "--delayed-responses",
                               "--delay-threshold", "--delayed-buffers", "--delayed-timeout", "--burst",
                               "--publish-to-all"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}
