// Console runs against a gateway whose devices burst: a published message
// (message type 2) is never taken as a reply, is shown as "Published:" with
// its flaws in words and counts, and its values reach the CSV marked apart
// from the replies' values.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "app/ConsoleAppFixture.h"
#include "app/ExitStatus.h"
#include "gateway/GatewaySimulator.h"
#include "gateway/SimBursts.h"
#include "platform/Clock.h"

namespace {

// One rendering of the run's output, in order.
struct Rendering {
    std::string label; // "Request:", "Response:" or "Published:"
    unsigned msgType = 0;
    unsigned tranId = 0;
    std::vector<unsigned> data;
};

std::vector<Rendering> Renderings(const std::string& output)
{
    static const std::regex rendering(R"((Request: |Response:|Published:) HartMessage Header: Ver: \d+, MsgType: )"
                                      R"((\d+), MsgId: \d+[^\r]*\r\nTranId: (\d+), Data ByteCount: \d+)"
                                      R"((?:\r\nData: ([0-9A-F ]+))?)");
    std::vector<Rendering> found;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), rendering); it != std::sregex_iterator(); ++it) {
        Rendering one;
        one.label = (*it)[1].str();
        if (one.label == "Request: ") one.label = "Request:";
        one.msgType = static_cast<unsigned>(std::stoul((*it)[2].str()));
        one.tranId = static_cast<unsigned>(std::stoul((*it)[3].str()));
        const std::string bytes = (*it)[4].str();
        for (std::size_t at = 0; at + 2 <= bytes.size(); at += 3) {
            one.data.push_back(static_cast<unsigned>(std::stoul(bytes.substr(at, 2), nullptr, 16)));
        }
        found.push_back(one);
    }
    return found;
}

// Every response is the answer to the request before it: the same
// transaction id, the same command and device; none is of type 2.
void ExpectEveryReplyIsItsRequests(const std::vector<Rendering>& renderings)
{
    const Rendering* request = nullptr;
    std::size_t replies = 0;
    for (const Rendering& one : renderings) {
        if (one.label == "Request:") {
            request = &one;
        } else if (one.label == "Response:") {
            ASSERT_NE(request, nullptr);
            EXPECT_EQ(one.msgType, 1u);
            EXPECT_EQ(one.tranId, request->tranId);
            // A long frame: the command at 6, the address at 1-5 (master bits aside).
            if (request->data.size() > 6 && one.data.size() > 6 && request->data[0] == 0x82) {
                EXPECT_EQ(one.data[6], request->data[6]) << "transaction " << one.tranId;
                for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(one.data[i], request->data[i]);
            }
            ++replies;
        } else {
            EXPECT_EQ(one.msgType, 2u);
        }
    }
    EXPECT_GT(replies, 0u);
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class PublishedRunTest : public ConsoleAppFixture {
protected:
    void Start(std::vector<std::string> bursts)
    {
        GatewaySimConfig config;
        config.devices = {{0x260A, 0x000101, 7, "PT-101"}, {0x260B, 0x000102, 7, "TT-102"}};
        config.publishToAll = true;
        for (const std::string& burst : bursts) config.bursts.push_back(ParseSimBurst(burst));
        StartSimulator(config);
        StartFolder();
    }
    std::string LoopFile(const std::string& sleep)
    {
        return WriteRequestFile({
            "GWIPADDR=127.0.0.1," + std::to_string(sim->Port()),
            "Loop",
            "82,A6,0A,00,01,01,01,00", // Cmd 1 of the first device
            "82,A6,0B,00,01,02,03,00", // Cmd 3 of the second
            "Sleep=" + sleep,
        });
    }
};

TEST_F(PublishedRunTest, ALoopTakesOnlyItsOwnRepliesWhileTwoDevicesBurstAndTheCsvMarksThePublishedRows)
{
    Start({"000101:1:3", "000102:3:4"});
    const std::string csv = (folder / "values.csv").string();
    ASSERT_EQ(RunConsole({"--decode", "--passes=3", "--csv", csv, "-f", LoopFile("30")}), kExitRunOk) << output;

    const std::vector<Rendering> renderings = Renderings(output);
    ExpectEveryReplyIsItsRequests(renderings);
    std::size_t published = 0;
    for (const Rendering& one : renderings) published += one.label == "Published:" ? 1 : 0;
    EXPECT_GT(published, 0u) << output;
    EXPECT_NE(output.find("Decoded: published message (message type 2); Cmd 1 Read Primary Variable; burst frame from "),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("Failed"), std::string::npos) << output;

    // Four passes of Cmd 1 (a PV) and Cmd 3 (loop current and four
    // variables): 24 rows of replies; the published rows besides them, of
    // both devices.
    const std::vector<std::string> rows = Lines(ReadText(csv));
    ASSERT_FALSE(rows.empty());
    std::size_t replyRows = 0;
    std::map<std::string, std::size_t> publishedRows;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        if (row.size() > 10 && row.compare(row.size() - 10, 10, ",published") == 0) {
            const std::size_t device = row.find(',') + 1;
            ++publishedRows[row.substr(device, row.find(',', device) - device)];
        } else {
            ASSERT_EQ(row.back(), ',') << row;
            ++replyRows;
        }
    }
    EXPECT_EQ(replyRows, 24u);
    EXPECT_GT(publishedRows["260A000101"], 0u);
    EXPECT_GT(publishedRows["260B000102"], 0u);
}

TEST_F(PublishedRunTest, FlawedPublishedMessagesAreSaidAndCountedAndGiveNoValues)
{
    Start({"000101:1:5:bad-check", "000102:3:5:truncated"});
    const std::string csv = (folder / "values.csv").string();
    ASSERT_EQ(RunConsole({"--passes=2", "--csv", csv, "-f", LoopFile("40")}), kExitRunOk) << output;
    ExpectEveryReplyIsItsRequests(Renderings(output));
    EXPECT_NE(output.find("Published message with a wrong check byte (1 so far): its values are not taken."),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("Published message cut short ("), std::string::npos) << output;
    // The first device's bursts have a wrong check byte: its rows are its
    // replies' alone. The second one's are cut after their first value,
    // which alone came whole.
    const std::string rows = ReadText(csv);
    EXPECT_EQ(Count(rows, "260A000101,1,PV,50.25,kPa,,\r\n"), 3u) << rows;
    EXPECT_EQ(Count(rows, "260A000101,1,PV,50.25,kPa,,published"), 0u) << rows;
    EXPECT_GT(Count(rows, ",published\r\n"), 0u);
}

// 10,000 published messages a second for ten seconds while a loop runs:
// each exchange still takes its own reply, the texts shown stay bounded (at
// most 16 one by one between two replies, the others counted in words),
// and the run goes on to its end.
TEST_F(PublishedRunTest, AFloodOfPublishedMessagesIsCountedInWordsWhileTheLoopGoesOn)
{
    Start({"000102:1:0.1"});
    // A reply may wait behind thousands of them: longer than the tests'
    // usual 300 ms, as the program's 30 s do.
    receiveTimeoutMs = 5000;
    const std::string csv = (folder / "values.csv").string();
    const int status = RunConsole({"--passes=19", "--reconnect", "--csv", csv, "-f", LoopFile("500")});
    // On a loaded machine the system may drop a reply among the flood (its
    // socket's buffer full): that exchange times out, the session is opened
    // again and the run goes on to its end. No reply is ever a published one.
    EXPECT_TRUE(status == kExitRunOk || status == kExitExchangesFailed) << status;
    EXPECT_NE(output.find("Sleep: 500 ms."), std::string::npos);
    EXPECT_EQ(Count(output, "Get HART Response failed. Error: 11."), Count(output, "Failed getting Hart Response."));
    const std::vector<Rendering> renderings = Renderings(output);
    ExpectEveryReplyIsItsRequests(renderings);
    std::size_t shown = 0;
    std::size_t shownInARow = 0;
    std::size_t mostInARow = 0;
    for (const Rendering& one : renderings) {
        if (one.label == "Published:") {
            ++shown;
            mostInARow = std::max(mostInARow, ++shownInARow);
        } else {
            shownInARow = 0;
        }
    }
    EXPECT_LE(mostInARow, kMaxShownPublished);
    EXPECT_GT(shown, 0u);
    const std::size_t counted = Count(output, " more published messages came (");
    EXPECT_GT(counted, 0u) << output.substr(0, 4000);
    EXPECT_LT(output.size(), 4u * 1024 * 1024);
    EXPECT_GT(sim->PublishedCount(), 1000u);
}

// --monitor records a few seconds of fast bursts of a gateway with
// subscription commands, then Q: the subscription was taken, the session is
// closed at the end, and every published message the run recorded has its
// value in the CSV.
TEST_F(PublishedRunTest, MonitorRecordsFastBurstsUntilQAndClosesTheSession)
{
    GatewaySimConfig config;
    config.devices = {{0x260A, 0x000101, 7, "PT-101"}, {0x260B, 0x000102, 7, "TT-102"}};
    config.bursts = {ParseSimBurst("000101:1:5"), ParseSimBurst("000102:1:7")};
    StartSimulator(config);
    StartFolder();
    const std::string csv = (folder / "values.csv").string();
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    // Q after two seconds of bursts, then the end of input (the final key).
    std::thread presser([&] {
        SystemClock().Sleep(2000);
        EXPECT_EQ(::write(ends[1], "q", 1), 1);
        ::close(ends[1]);
    });
    const int status = RunConsoleWithKeys(
        {"--monitor", "--gateway", "127.0.0.1:" + std::to_string(sim->Port()), "--csv", csv}, ends[0]);
    presser.join();
    ::close(ends[0]);
    EXPECT_EQ(status, kExitRunOk) << output;
    EXPECT_NE(output.find("Subscribed to the published messages of every device of the gateway."), std::string::npos)
        << output;
    EXPECT_NE(output.find("Disconnected the Gateway socket connection."), std::string::npos) << output;
    EXPECT_EQ(sim->SessionCount(), 0u);
    static const std::regex recorded(R"(Recorded (\d+) published messages\.)");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(output, found, recorded)) << output;
    const std::size_t count = std::stoul(found[1].str());
    // Two seconds of a burst every 5 ms and one every 7 ms.
    EXPECT_GT(count, 100u);
    // Every one of them is a PV row of the CSV, marked published.
    const std::string rows = ReadText(csv);
    EXPECT_EQ(Count(rows, ",1,PV,"), count);
    EXPECT_EQ(Count(rows, "kPa,,published\r\n"), count);
    // The gateway sent none the run did not take (the last may still have
    // been on its way as the session closed).
    EXPECT_LE(sim->PublishedCount(), count + 2);
    EXPECT_GE(sim->PublishedCount(), count);
}

} // namespace
