// The capture of a real client's traffic with the gateway simulator on
// loopback, read back and checked packet by packet, and read by tshark where
// it is installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "client/VelnClient.h"
#include "transcript/ExchangeReport.h"
#include "gateway/GatewaySimulator.h"
#include "messages/HartFrame.h"
#include "messages/HartReplyDecoder.h"
#include "outputs/CaptureFile.h"
#include "platform/Clock.h"
#include "platform/PcapFormat.h"
#include "platform/PcapWriter.h"
#include "support/FileSizeLimit.h"
#include "support/Ipv4UdpPacket.h"
#include "support/PcapReader.h"
#include "support/TestFolder.h"

namespace {

// Checks one capture file against independent witnesses: the simulator's verbose log and list of
// received datagrams, and tshark's output where it is installed. The fixture joins the parts: the
// simulator starts first because its port is chosen at run time, the capture is then tapped into
// the client, and Connect and the requests follow. A tap set after Connect would miss the first
// two packets and shift the packet indexes the tests rely on. Other tests pass datagrams straight
// to the capture file, or limit the file size to see how it ends after a failed write.
constexpr int kCloseTime = 600000;

// The receive timeout is what the unanswered request has to wait out, so it sets how long that
// test takes.
VelnClientOptions FastOptions()
{
    VelnClientOptions options;
    options.sendTimeoutMs = 1000;
    options.receiveTimeoutMs = 300;
    return options;
}

std::vector<uint8_t> GatewayFrame()
{
    return {kShortCmd0Frame.begin(), kShortCmd0Frame.end()};
}

// What the simulator's verbose log shows of the traffic: each datagram it
// took ("rx") and sent ("tx"), with the client's endpoint as it saw it.
struct SimTraffic {
    // True for an "rx" line: the direction is told from the simulator's side, so what it received
    // is what the client sent.
    bool fromClient = false;
    std::string client;
    std::vector<uint8_t> bytes;
};

// Collects the simulator's log lines through a callback and turns them into traffic entries on
// demand. The mutex covers both sides, so the simulator may log from another thread while the test
// is reading.
class TrafficLog {
public:
    // The returned callback holds a plain pointer to this object, so the log must outlive the
    // simulator that keeps the callback. The fixture ensures this by declaring log before sim.
    std::function<void(const std::string&)> Sink()
    {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        };
    }

    // The rx and tx lines, once count of them arrived (waits at most 2 s).
    std::vector<SimTraffic> Await(std::size_t count)
    {
        std::vector<SimTraffic> traffic;
        // 400 attempts with 5 ms between them make the 2 s limit. Running out of attempts is no
        // error here: the shorter list is returned, so callers must check its size before they
        // index it.
        for (int attempt = 0; attempt < 400; ++attempt) {
            traffic = Parse();
            if (traffic.size() >= count) break;
            SystemClock().Sleep(5);
        }
        return traffic;
    }

private:
    std::vector<SimTraffic> Parse()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<SimTraffic> traffic;
        for (const std::string& line : m_lines) {
            std::istringstream words(line);
            std::string kind;
            SimTraffic entry;
            words >> kind >> entry.client;
            // Other verbose lines are dropped here, before their words could reach std::stoul,
            // which throws on text that is not a number.
            if (kind != "rx" && kind != "tx") continue;
            entry.fromClient = kind == "rx";
            std::string hex;
            while (words >> hex) entry.bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
            traffic.push_back(entry);
        }
        return traffic;
    }

    // Guards m_lines; the sink and Parse both take it.
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

std::filesystem::path TempPath(const std::string& name)
{
    return TestFolder("capture") / name;
}

// The standard output of a shell command (at most 1000 reads of a line).
std::string CommandOutput(const std::string& command)
{
    // pclose runs as the deleter on each way out, and is not called if popen gave null. The
    // command's exit status is lost that way, so a caller that needs it has the shell print it.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    if (!pipe) return output;
    // A line longer than 4095 characters arrives in several reads and is joined again by the
    // appends, so the limit of 1000 counts reads rather than lines in that case.
    char chunk[4096];
    for (int reads = 0; reads < 1000 && std::fgets(chunk, sizeof chunk, pipe.get()) != nullptr; ++reads)
        output += chunk;
    return output;
}

// The shell's "command -v" ends with 0 only if it finds the name, and its output is discarded to
// keep the test log quiet.
bool HaveTshark()
{
    return std::system("command -v tshark > /dev/null 2>&1") == 0;
}

// A simulator, a client and a capture of the client's traffic.
class CaptureTest : public ::testing::Test {
protected:
    // Devices are optional; the tests that only look at packets leave the list empty.
    void StartSimulator(bool replyFromOtherPort = false, std::vector<SimDevice> devices = {})
    {
        GatewaySimConfig config;
        // Port 0 lets the system pick a free port, so tests must ask sim->Port() for the real one
        // after the start.
        config.port = 0;
        config.devices = std::move(devices);
        config.replyFromOtherPort = replyFromOtherPort;
        // Without the verbose log TrafficLog would have no rx and tx lines to compare the capture
        // with.
        config.verbose = true;
        config.logSink = log.Sink();
        sim = std::make_unique<GatewaySimulator>(config);
        sim->Start();
    }

    // Opens the capture at path and taps the client with it.
    void StartCapture(const std::filesystem::path& path)
    {
        // Each reported reason is appended rather than overwritten, so a test can tell one report
        // from several.
        capture = std::make_unique<CCaptureFile>(path.string(),
                                                 [this](const std::string& reason) { failures.push_back(reason); });
        // The client is handed a raw pointer, so the capture has to stay alive as long as the
        // client may send or receive.
        client.SetDatagramTap(capture.get());
    }

    // Connect and one HART request to the gateway.
    void Exchange()
    {
        CExchangeReport session;
        ASSERT_TRUE(client.Connect("127.0.0.1", sim->Port(), kCloseTime, &session)) << session.GetResponseText();
        std::vector<uint8_t> frame = GatewayFrame();
        CExchangeReport request;
        ASSERT_NE(client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &request), nullptr)
            << request.GetResponseText();
    }

    TrafficLog log;
    std::unique_ptr<GatewaySimulator> sim;
    std::unique_ptr<CCaptureFile> capture;
    std::vector<std::string> failures;
    // Declared last and so destroyed first, while the capture it is tapped with and the simulator
    // still exist.
    CVelnClient client{FastOptions()};
};

struct ExchangeCase {
    // Becomes the end of the generated test name, where GoogleTest accepts only letters, digits
    // and underscores.
    const char* name;
    bool replyFromOtherPort;
};

class CaptureExchangeTest : public CaptureTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(CaptureExchangeTest, EveryDatagramIsOnePacketWithItsRealEndpointsBytesAndTime)
{
    StartSimulator(GetParam().replyFromOtherPort);
    const std::filesystem::path path = TempPath("exchange.pcap");
    StartCapture(path);
    ASSERT_NO_FATAL_FAILURE(Exchange());

    // Read while the capture is still open: every packet is in the file already.
    const std::vector<CapturedPacket> packets = ReadCapturePackets(path.string());
    // The log must show both directions, so four lines are awaited, while ReceivedDatagrams below
    // holds just the two that the client sent.
    const std::vector<SimTraffic> traffic = log.Await(4);
    const std::vector<std::vector<uint8_t>> received = sim->ReceivedDatagrams();
    // These sizes are asserted, not expected, because the loop and traffic[0] below index the
    // lists without further checks.
    ASSERT_EQ(packets.size(), 4u);
    ASSERT_EQ(traffic.size(), 4u);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(capture->GetPacketCount(), 4u);
    EXPECT_TRUE(failures.empty());

    // The session goes to the gateway's port; its reply comes from the reply
    // port, and the request after it goes there.
    const uint16_t replyPort = GetParam().replyFromOtherPort ? sim->OtherPort() : sim->Port();
    const std::string gatewayIn = EndpointText(0x7F000001, sim->Port());
    const std::string gatewayOut = EndpointText(0x7F000001, replyPort);
    const std::string clientEndpoint = traffic[0].client;
    // rfind with position 0 is a test for a prefix. The client's port is not known beforehand, so
    // the address is checked here and the simulator's view of the whole endpoint serves as the
    // reference below.
    ASSERT_EQ(clientEndpoint.rfind("127.0.0.1:", 0), 0u) << clientEndpoint;
    // The gateway's endpoint for each packet in turn. Packet 2 is a request, yet it goes to
    // gatewayOut, because the client follows the port that the session answer came from.
    const std::string gatewaySide[4] = {gatewayIn, gatewayOut, gatewayOut, gatewayOut};

    for (std::size_t index = 0; index < packets.size(); ++index) {
        SCOPED_TRACE("packet " + std::to_string(index));
        // The traffic strictly alternates: packets 0 and 2 are the client's, 1 and 3 the
        // gateway's.
        const bool sent = index % 2 == 0;
        const Ipv4UdpPacket packet = ParseIpv4UdpPacket(packets[index].bytes);
        EXPECT_TRUE(packet.wellFormed);
        EXPECT_TRUE(packet.ipChecksumOk);
        EXPECT_TRUE(packet.udpChecksumOk);
        // Equal lengths mean that the record holds the whole packet and was not shortened.
        EXPECT_EQ(packets[index].wireLength, packets[index].bytes.size());
        EXPECT_EQ(traffic[index].fromClient, sent);
        EXPECT_EQ(traffic[index].client, clientEndpoint);
        EXPECT_EQ(packet.source, sent ? clientEndpoint : gatewaySide[index]);
        EXPECT_EQ(packet.destination, sent ? gatewaySide[index] : clientEndpoint);
        EXPECT_EQ(packet.payload, traffic[index].bytes);
        if (sent) {
            // Halving the index maps packets 0 and 2 to received datagrams 0 and 1.
            EXPECT_EQ(packet.payload, received[index / 2]);
        }
        if (index > 0) {
            const CaptureTime& before = packets[index - 1].time;
            const CaptureTime& now = packets[index].time;
            // Microseconds count only within the same second: 11 s 0 us is later than 10 s 999999
            // us. Equal times are accepted, since two packets can fall into one microsecond.
            EXPECT_TRUE(now.seconds > before.seconds ||
                        (now.seconds == before.seconds && now.microseconds >= before.microseconds));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, CaptureExchangeTest,
                         ::testing::Values(ExchangeCase{"FromTheGatewayPort", false},
                                           ExchangeCase{"FromAnotherPort", true}),
                         [](const ::testing::TestParamInfo<ExchangeCase>& info) { return info.param.name; });

// The unanswered request is captured as sent, then the session close that
// the failed exchange sends before its socket goes; nothing comes back.
TEST_F(CaptureTest, ARequestWithoutReplyLeavesItsSentPacketThenTheSessionClose)
{
    StartSimulator();
    const std::filesystem::path path = TempPath("unanswered.pcap");
    StartCapture(path);
    CExchangeReport session;
    ASSERT_TRUE(client.Connect("127.0.0.1", sim->Port(), kCloseTime, &session));
    // Set only after Connect, because the fault would otherwise swallow the session answer and the
    // test would never get to its request.
    sim->SetFaults({SimFaultRule{SimFault::NoReply, std::nullopt, std::nullopt, 0, 0}});
    std::vector<uint8_t> frame = GatewayFrame();
    CExchangeReport request;
    EXPECT_EQ(client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &request), nullptr);

    const std::vector<CapturedPacket> packets = ReadCapturePackets(path.string());
    ASSERT_EQ(packets.size(), 4u);
    // Datagram 0 is the session initiate, so the unanswered request is number 1 for the simulator
    // and packet 2 in the capture, after the session answer.
    EXPECT_EQ(ParseIpv4UdpPacket(packets[2].bytes).payload, sim->ReceivedDatagrams().at(1));
    // The sixth byte is 4 here and 3 in the close test below, where no HART request comes between
    // Connect and the close.
    EXPECT_EQ(ParseIpv4UdpPacket(packets[3].bytes).payload,
              (std::vector<uint8_t>{0x01, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x08}));
}

// The session close and its answer are captured like any exchange.
TEST_F(CaptureTest, ASessionCloseLeavesItsRequestAndItsAnswer)
{
    StartSimulator();
    const std::filesystem::path path = TempPath("close.pcap");
    StartCapture(path);
    CExchangeReport session;
    ASSERT_TRUE(client.Connect("127.0.0.1", sim->Port(), kCloseTime, &session));
    client.CloseSession();

    const std::vector<CapturedPacket> packets = ReadCapturePackets(path.string());
    // Two packets come from Connect and two from the close.
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(ParseIpv4UdpPacket(packets[2].bytes).payload,
              (std::vector<uint8_t>{0x01, 0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0x08}));
    // The answer repeats the request's bytes except for the second, which is 1 for a response
    // instead of 0 for a request.
    EXPECT_EQ(ParseIpv4UdpPacket(packets[3].bytes).payload,
              (std::vector<uint8_t>{0x01, 0x01, 0x01, 0x00, 0x00, 0x03, 0x00, 0x08}));
}

struct OpenFailureCase {
    const char* name;
    // A function rather than a fixed text, because two of the paths depend on the test folder,
    // which is known only at run time.
    std::string (*path)(const std::filesystem::path& dir);
    const char* reason;
};

TEST_F(CaptureTest, AFileThatCannotBeCreatedIsAnErrorNamingItAndTheReason)
{
    const std::filesystem::path dir = TempPath("x").parent_path();
    // The first two paths fail when the file is opened. /dev/full can be opened but refuses each
    // write, so that case passes only if the constructor itself writes to the file and reports the
    // failure.
    const OpenFailureCase cases[] = {
        {"missing directory", [](const std::filesystem::path& d) { return (d / "missing" / "a.pcap").string(); },
         "No such file or directory"},
        {"a directory", [](const std::filesystem::path& d) { return d.string(); }, "Is a directory"},
        {"a full device", [](const std::filesystem::path&) { return std::string("/dev/full"); },
         "No space left on device"},
    };
    for (const OpenFailureCase& failure : cases) {
        SCOPED_TRACE(failure.name);
        const std::string path = failure.path(dir);
        // /dev/full does not exist on every system, so its case is left out there; the other paths
        // are tried even though one of them is meant not to exist.
        if (!std::filesystem::exists(path) && path == "/dev/full") continue;
        try {
            // Only a std::runtime_error counts as the expected failure. A constructor that returns
            // normally reaches ADD_FAILURE.
            CCaptureFile file(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_NE(text.find(failure.reason), std::string::npos) << text;
        }
    }
}

TEST_F(CaptureTest, AFailedWriteEndsTheCaptureOnceAndTheExchangeGoesOn)
{
    StartSimulator();
    const std::filesystem::path path = TempPath("limited.pcap");
    StartCapture(path);
    {
        // The file holds its header; the first packet goes past the cap.
        FileSizeLimit limit(kPcapFileHeaderLength);
        // If the limit could not be set, the writes would succeed and the checks below would fail
        // for the wrong reason.
        ASSERT_TRUE(limit.Active());
        ASSERT_NO_FATAL_FAILURE(Exchange());
    }
    EXPECT_FALSE(capture->IsOpen());
    const std::string reason = "Cannot write the capture file " + path.string() + ": File too large";
    // Four datagrams pass the tap during the exchange, but the list holds a single reason: after
    // the first failure the capture is closed and stays silent.
    EXPECT_EQ(failures, std::vector<std::string>{reason});
    EXPECT_EQ(capture->GetFailure(), reason);
    EXPECT_EQ(capture->GetPacketCount(), 0u);
    // What reached the file before the failure stays readable.
    EXPECT_TRUE(ReadCapturePackets(path.string()).empty());
}

// A packet that straddles the limit is cut off again: the file ends with its
// last whole packet, and tshark reads it without a complaint.
TEST_F(CaptureTest, APacketThatStraddlesTheLimitIsCutOffAndTsharkReadsTheRest)
{
    const std::filesystem::path path = TempPath("straddled.pcap");
    // This local endpoint hides the fixture's client of the same name; no simulator or client
    // takes part in this test.
    const IpEndpoint client{0x7F000001, 40001};
    const IpEndpoint gateway{0x7F000102, 20004};
    const std::vector<uint8_t> payload(10, 0x5A);
    // 28 is the 20-byte IPv4 header plus the 8-byte UDP header. With pcap's 16-byte record header
    // and 10 bytes of payload, one packet takes 54 bytes in the file.
    const std::size_t packet = kPcapRecordHeaderLength + 28 + payload.size();
    std::vector<std::string> reasons;
    CCaptureFile file(path.string(), [&reasons](const std::string& reason) { reasons.push_back(reason); });
    {
        // Leaves room for one and a half packets, 81 bytes after the file header, so the second
        // write breaks off in the middle.
        FileSizeLimit limit(kPcapFileHeaderLength + packet + packet / 2);
        ASSERT_TRUE(limit.Active());
        // The first datagram fits, the second straddles the limit, and the third meets a closed
        // capture and must not add a second reason.
        for (int sent = 0; sent < 3; ++sent)
            file.OnDatagram(DatagramDirection::Sent, client, gateway, payload.data(), payload.size());
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetPacketCount(), 1u);
    EXPECT_EQ(reasons, std::vector<std::string>{"Cannot write the capture file " + path.string() + ": File too large"});
    // The exact size shows that the half-written second packet was removed, not merely skipped by
    // the reader.
    EXPECT_EQ(std::filesystem::file_size(path), kPcapFileHeaderLength + packet);
    ASSERT_EQ(ReadCapturePackets(path.string()).size(), 1u);
    // The checks above stand without tshark, so the test ends here as passed instead of skipped.
    if (!HaveTshark()) return;
    // tshark ends with 2 on a file cut short in the middle of a packet.
    EXPECT_EQ(CommandOutput("tshark -r '" + path.string() + "' -T fields -e frame.len 2>/dev/null; echo \"ended $?\""),
              "38\nended 0\n");
}

// tshark reads datagrams from empty to the largest one packet each, with both
// checksums right, the lengths and the endpoints as they were given.
TEST_F(CaptureTest, TsharkReadsEveryDatagramSizeWithItsChecksumsRight)
{
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed";
    const std::filesystem::path path = TempPath("sizes.pcap");
    const IpEndpoint client{0x7F000001, 40001};
    const IpEndpoint gateway{0x7F000102, 20004};
    std::string expected;
    {
        CCaptureFile file(path.string());
        // Covers the empty payload, two odd lengths, where the UDP checksum has to pad the last
        // byte, and the upper bound.
        for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{511}, PcapWriter::kMaxPayload}) {
            const std::vector<uint8_t> payload(length, 0xA5);
            file.OnDatagram(DatagramDirection::Sent, client, gateway, payload.data(), payload.size());
            // The first number is the IP packet's length and the later one the UDP length, which
            // leaves out the IP header: 511 bytes of payload give 539 and 519.
            expected += std::to_string(28 + length) + "\t127.0.0.1\t40001\t127.0.1.2\t20004\t" +
                        std::to_string(8 + length) + "\t1\t1\n";
        }
        EXPECT_EQ(file.GetPacketCount(), 4u);
    }
    // The two -o options turn on tshark's checksum validation, without which the status columns
    // would not say whether the sums are right.
    const std::string output = CommandOutput(
        "tshark -r '" + path.string() + "' -o ip.check_checksum:TRUE -o udp.check_checksum:TRUE -T fields"
        " -e frame.len -e ip.src -e udp.srcport -e ip.dst -e udp.dstport -e udp.length"
        " -e ip.checksum.status -e udp.checksum.status 2>/dev/null");
    // 1 is tshark's "Good" for a checksum.
    EXPECT_EQ(output, expected);
}

// tshark, where it is installed, decodes every packet of a capture as a
// session initiate or a HART PDU, request and response in turn.
TEST_F(CaptureTest, TsharkDecodesEveryPacketAsSessionInitiateOrPdu)
{
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed";
    StartSimulator();
    const std::filesystem::path path = TempPath("tshark.pcap");
    StartCapture(path);
    ASSERT_NO_FATAL_FAILURE(Exchange());

    // The simulator's port differs from run to run, so -d tells tshark to read that port as
    // HART-IP. One port is enough because the replies come from the same one here.
    const std::string output =
        CommandOutput("tshark -r '" + path.string() + "' -d udp.port==" + std::to_string(sim->Port()) +
                      ",hart_ip -T fields -e hart_ip.message_type -e hart_ip.message_id 2>/dev/null");
    // Message type 0 request, 1 response; message id 0 session initiate, 3 PDU.
    EXPECT_EQ(output, "0\t0\n1\t0\n0\t3\n1\t3\n");
}

} // namespace

namespace {

// How a value tshark prints appears in the decoder's line.
enum class Shown {
    AsPrinted, // the same digits
    Number,    // tshark's number (decimal or 0x hex) in decimal
    Hex2,      // tshark's decimal as 0xNN
    Hex4,      // tshark's decimal as 0xNNNN
    HexId,     // tshark's bytes (aa:bb:cc or aabbcc) as 0xAABBCC
    Float,     // tshark's float as the decoder prints it (6 significant digits)
};

// One value to compare: the text before, the converted value and the text after are joined and
// must appear in the decoder's line. The surrounding text ties the value to its place, so an equal
// number elsewhere does not match.
struct TsharkFact {
    const char* field;   // tshark's field
    const char* before;  // the decoder's text before the value
    Shown shown;
    const char* after;   // and after it
};

struct TsharkCase {
    uint8_t command;
    // The data bytes of the request; empty for the commands that take none.
    std::vector<uint8_t> data;
    std::vector<TsharkFact> facts;
};

// Rewrites tshark's text as the decoder would print it: "9738" becomes "0x260A" as Hex4, and
// "00:01:01" becomes "0x000101" as HexId. Text that is not a number makes std::stoul or std::stod
// throw, so callers rule out empty values first.
std::string ShownValue(const std::string& printed, Shown shown)
{
    char text[64];
    switch (shown) {
    case Shown::AsPrinted:
        return printed;
    case Shown::Number:
        // Base 0 lets the prefix decide, so "250" and "0xfa" both give "250".
        return std::to_string(std::stoul(printed, nullptr, 0));
    case Shown::Hex2:
        std::snprintf(text, sizeof text, "0x%02lX", std::stoul(printed, nullptr, 0));
        return text;
    case Shown::Hex4:
        std::snprintf(text, sizeof text, "0x%04lX", std::stoul(printed, nullptr, 0));
        return text;
    case Shown::HexId: {
        std::string digits;
        for (char c : printed) {
            if (c != ':') digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return "0x" + digits;
    }
    case Shown::Float:
        // Six digits drop the noise of a float printed longer: "101.324997" becomes "101.325".
        std::snprintf(text, sizeof text, "%.6g", std::stod(printed));
        return text;
    }
    // Reached only for a value outside the enum, as each enumerator returns above.
    return printed;
}

std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // std::getline gives no part after a final separator, so "a|" would yield one part instead of
    // two. The empty one is added to keep the column count right when tshark leaves the last field
    // blank.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

} // namespace

// The simulator's replies to the reads engineers use, captured, read by tshark
// and by the decoder: every field tshark decodes correctly says the same in
// both.
TEST_F(CaptureTest, TsharkAndTheDecoderAgreeOnTheSimulatorsReplies)
{
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed";
    const SimDevice field{0x260A, 0x000101, 7, "PT-101"};
    StartSimulator(false, {field});
    const std::filesystem::path path = TempPath("replies.pcap");
    StartCapture(path);
    // The order matters: request i, decoded line i and tshark's line i are matched by index.
    // Command 9 asks for variables 0, 1 and 246, which come back as slots 0 to 2. The day of
    // command 13 completes a fixed date prefix, so it must be a single digit.
    const std::vector<TsharkCase> cases = {
        {0, {}, {{"hart_ip.pt.rsp.expanded_device_type", "expanded device type ", Shown::Hex4, ";"},
                 {"hart_ip.pt.rsp.req_min_preambles", "min preambles ", Shown::AsPrinted, ";"},
                 {"hart_ip.pt.rsp.hart_univ_rev", "HART revision ", Shown::AsPrinted, ";"},
                 {"hart_ip.pt.rsp.device_rev", "device revision ", Shown::AsPrinted, ";"},
                 {"hart_ip.pt.rsp.software_rev", "software revision ", Shown::AsPrinted, ";"},
                 {"hart_ip.pt.rsp.flags", "flags ", Shown::Hex2, ";"},
                 {"hart_ip.pt.rsp.device_id", "device ID ", Shown::HexId, ";"},
                 {"hart_ip.pt.rsp.rsp_min_preambles", "min response preambles ", Shown::AsPrinted, ";"},
                 {"hart_ip.pt.rsp.device_variables", "max device variables ", Shown::AsPrinted, ";"},
                 {"hart_ip.pt.rsp.configure_change", "configuration change counter ", Shown::AsPrinted, ";"}}},
        {1, {}, {{"hart_ip.pt.rsp.pv", "PV ", Shown::Float, " kPa"}}},
        {3, {}, {{"hart_ip.pt.rsp.pv_loop_current", "loop current ", Shown::Float, " mA"},
                 {"hart_ip.pt.rsp.pv", "PV ", Shown::Float, " kPa"},
                 {"hart_ip.pt.rsp.sv", "SV ", Shown::Float, " degC"},
                 {"hart_ip.pt.rsp.tv", "TV ", Shown::Float, " mA"},
                 {"hart_ip.pt.rsp.qv", "QV ", Shown::Float, " %"}}},
        {9, {0, 1, 246}, {{"hart_ip.pt.rsp.slot0_device_var", "slot 0: device variable ", Shown::AsPrinted, " "},
                          {"hart_ip.pt.rsp.slot0_device_var_value", "slot 0: device variable 0 ", Shown::Float, " kPa"},
                          {"hart_ip.pt.rsp.slot0_device_var_classification", "pressure (", Shown::AsPrinted, ")"},
                          {"hart_ip.pt.rsp.slot0_device_var_status", "status ", Shown::Hex2, " (good"},
                          {"hart_ip.pt.rsp.slot1_device_var_value", "slot 1: device variable 1 ", Shown::Float, " degC"},
                          {"hart_ip.pt.rsp.slot1_device_var_classify", "temperature (", Shown::AsPrinted, ")"},
                          {"hart_ip.pt.rsp.slot2_device_var_value", "PV (246) ", Shown::Float, " kPa"}}},
        {13, {}, {{"hart_ip.pt.rsp.day", "date 2024-01-0", Shown::AsPrinted, ""}}},
        {14, {}, {{"hart_ip.pt.rsp.upper_transducer_limit", "upper transducer limit ", Shown::Float, " kPa"},
                  {"hart_ip.pt.rsp.lower_transducer_limit", "lower transducer limit ", Shown::Float, " kPa"},
                  {"hart_ip.pt.rsp.minimum_span", "minimum span ", Shown::Float, " kPa"}}},
        {15, {}, {{"hart_ip.pt.rsp.pv_alarm_selection_code", "alarm selection high (", Shown::Number, ")"},
                  {"hart_ip.pt.rsp.pv_transfer_function_code", "transfer function linear (", Shown::Number, ")"},
                  {"hart_ip.pt.rsp.pv_upper_range_value", "upper range value ", Shown::Float, " kPa"},
                  {"hart_ip.pt.rsp.pv_lower_range_value", "lower range value ", Shown::Float, " kPa"},
                  {"hart_ip.pt.rsp.pv_damping_value", "damping ", Shown::Float, " s"}}},
        {20, {}, {{"hart_ip.pt.rsp.tag", "long tag \"", Shown::AsPrinted, "\""}}},
        {48, {}, {{"hart_ip.pt.rsp.device_op_mode", "operating mode ", Shown::Hex2, ";"},
                  {"hart_ip.pt.rsp.standardized_status_0", "standardized status 0 ", Shown::Hex2, ""},
                  {"hart_ip.pt.rsp.standardized_status_1", "standardized status 1 ", Shown::Hex2, ""},
                  {"hart_ip.pt.rsp.analog_channel_saturated", "analog channel saturated ", Shown::Hex2, ";"},
                  {"hart_ip.pt.rsp.standardized_status_2", "standardized status 2 ", Shown::Hex2, ""},
                  {"hart_ip.pt.rsp.standardized_status_3", "standardized status 3 ", Shown::Hex2, ""},
                  {"hart_ip.pt.rsp.analog_channel_fixed", "analog channel fixed ", Shown::Hex2, ""}}},
    };

    CExchangeReport session;
    ASSERT_TRUE(client.Connect("127.0.0.1", sim->Port(), kCloseTime, &session)) << session.GetResponseText();
    std::vector<std::string> decoded;
    for (const TsharkCase& c : cases) {
        const std::vector<uint8_t> frame =
            BuildRequestFrame(field.expandedDeviceType, field.deviceId, c.command, c.data.data(), c.data.size());
        CExchangeReport report;
        const std::unique_ptr<CHartResponse> response =
            client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &report);
        ASSERT_NE(response, nullptr) << report.GetResponseText();
        // GetData is given no size, so the buffer is made as large as the longest message data.
        std::vector<uint8_t> data(kMaxMessageData);
        response->GetData(data.data());
        HartReplyContext context;
        // The decoder gets the request next to the reply, read from the very frame that was sent.
        context.request = ReadHartReplyRequest(frame.data(), frame.size());
        decoded.push_back(DecodeHartReply(data.data(), response->GetDataLength(), context));
    }

    // Each field once; a value's column is its field's place after the two
    // leading ones.
    std::vector<std::string> columns = {"hart_ip.pt.command", "hart_ip.pt.response_code"};
    for (const TsharkCase& c : cases) {
        for (const TsharkFact& fact : c.facts) {
            // Some fields serve several commands, such as pv in commands 1 and 3. A repeated
            // column would make the lookup by first match ambiguous.
            if (std::find(columns.begin(), columns.end(), fact.field) == columns.end()) columns.push_back(fact.field);
        }
    }
    std::string fields;
    for (const std::string& name : columns) fields += " -e " + name;
    // The filter keeps only HART PDU responses, which leaves out the session answer and the
    // requests, so there is one line per command. "occurrence=f" prints just the first value of a
    // field, so each field fills exactly one column.
    const std::string output = CommandOutput(
        "tshark -r '" + path.string() + "' -d udp.port==" + std::to_string(sim->Port()) +
        ",hart_ip -Y 'hart_ip.message_type == 1 && hart_ip.message_id == 3' -T fields -E separator='|'"
        " -E occurrence=f" + fields + " 2>/dev/null");
    const std::vector<std::string> lines = SplitAt(output, '\n');
    // At least, not exactly: the newline at the end of the output makes SplitAt add an empty last
    // line.
    ASSERT_GE(lines.size(), cases.size()) << output;

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TsharkCase& c = cases[i];
        SCOPED_TRACE("Cmd " + std::to_string(c.command) + ": " + decoded[i]);
        const std::vector<std::string> values = SplitAt(lines[i], '|');
        // A wrong column count would shift the values, and the lookups below index them without a
        // check.
        ASSERT_EQ(values.size(), columns.size()) << lines[i];
        EXPECT_EQ(values[0], std::to_string(c.command));
        EXPECT_EQ(values[1], "0");
        EXPECT_NE(decoded[i].find("Cmd " + std::to_string(c.command) + " "), std::string::npos);
        EXPECT_NE(decoded[i].find("status: success (0)"), std::string::npos);
        for (const TsharkFact& fact : c.facts) {
            // The field is certain to be found, since the loop above added each fact's field to
            // columns.
            const auto column = std::find(columns.begin(), columns.end(), fact.field) - columns.begin();
            const std::string& printed = values[static_cast<std::size_t>(column)];
            // tshark leaves a column blank if the packet lacks the field, and ShownValue could not
            // convert that.
            ASSERT_FALSE(printed.empty()) << fact.field << " not decoded by tshark";
            const std::string expected = fact.before + ShownValue(printed, fact.shown) + fact.after;
            EXPECT_NE(decoded[i].find(expected), std::string::npos) << fact.field << ": " << expected;
        }
    }
}
