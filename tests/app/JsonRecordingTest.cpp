// The JSON-lines recording: a looping console run with --decode --json whose
// value objects hold the PVs its decoded lines show, with the device's
// Latin-1 tag in UTF-8 and each exchange told; a FIFO with no reader that
// never holds the run up, and one whose reader comes late and still reads
// every line; a failed write that stops the recording once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/CommandLine.h"
#include "app/ConsoleAppFixture.h"
#include "gateway/GatewaySimulator.h"
#include "support/FileSizeLimit.h"
#include "text/Format.h"

namespace {

using Json = nlohmann::json;

// The JSON lines of a text (LF ended), each parsed; a line that is no JSON
// object fails the test.
std::vector<Json> JsonLines(const std::string& text)
{
    std::vector<Json> objects;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        objects.push_back(Json::parse(text.substr(start, end - start)));
        EXPECT_TRUE(objects.back().is_object());
        EXPECT_EQ(objects.back()["schema"], 1);
    }
    return objects;
}

// The PVs of the "Decoded:" lines, "value unit", in order.
std::vector<std::string> DecodedPvs(const std::string& output)
{
    std::vector<std::string> pvs;
    const std::regex decodedPv("; PV ([^ ;]+) ([^;]+);");
    for (const std::string& line : Lines(output)) {
        std::smatch match;
        if (line.rfind("Decoded: ", 0) == 0 && std::regex_search(line, match, decodedPv))
            pvs.push_back(match[1].str() + " " + match[2].str());
    }
    return pvs;
}

class JsonRecordingTest : public ConsoleAppFixture {
protected:
    void SetUp() override
    {
        GatewaySimConfig config;
        config.devices = {{0x260A, 0x000101, 7, "Tank \xC4 \"A\""}, {0x260B, 0x000102, 7, "TT-102"}};
        StartSimulator(config);
        StartFolder();
        requests = WriteRequestFile({
            "GWIPADDR=127.0.0.1," + std::to_string(sim->Port()),
            "82,A6,0A,00,01,01,14,00", // Cmd 20 of the first device
            "Loop",
            "82,A6,0A,00,01,01,01,00", // Cmd 1
            "82,A6,0B,00,01,02,03,00", // Cmd 3
            "Sleep=1",
        });
    }

    std::string requests;
};

TEST_F(JsonRecordingTest, ALoopingRunRecordsThePvsItsDecodedLinesShowAndEveryExchange)
{
    const std::filesystem::path json = folder / "facts.jsonl";
    ASSERT_EQ(RunConsole({"--decode", "--passes=2", "--json", json.string(), requests}), kExitRunOk) << output;

    std::vector<std::string> pvs;
    std::vector<Json> exchanges;
    std::vector<Json> devices;
    const std::regex isoTime(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)");
    for (const Json& object : JsonLines(ReadText(json))) {
        EXPECT_TRUE(std::regex_match(object["time"].get<std::string>(), isoTime)) << object;
        if (object["type"] == "exchange") exchanges.push_back(object);
        if (object["type"] == "device") devices.push_back(object);
        if (object["type"] != "value" || object["variable"] != "PV") continue;
        // Every value object follows the exchange that brought it.
        EXPECT_EQ(object["exchange"], exchanges.size()) << object;
        pvs.push_back(FormatText("%.6g", object["value"].get<double>()) + " " + object["unit"].get<std::string>());
    }
    const std::vector<std::string> decoded = DecodedPvs(output);
    EXPECT_EQ(decoded.size(), 6u);
    EXPECT_EQ(pvs, decoded);

    // Cmd 20, then three passes of Cmd 1 and Cmd 3.
    ASSERT_EQ(exchanges.size(), 7u);
    const unsigned commands[] = {20, 1, 3, 1, 3, 1, 3};
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        EXPECT_EQ(exchanges[i]["exchange"], i + 1);
        EXPECT_EQ(exchanges[i]["command"], commands[i]);
        EXPECT_EQ(exchanges[i]["response_code"], 0);
        EXPECT_EQ(exchanges[i]["response"], "success");
        EXPECT_TRUE(exchanges[i]["round_trip_ms"].is_number());
        EXPECT_TRUE(exchanges[i]["failure"].is_null());
        EXPECT_TRUE(exchanges[i]["failure_stage"].is_null());
        EXPECT_EQ(exchanges[i]["timed_out"], false);
        EXPECT_EQ(exchanges[i]["long_address"], i % 2 == 0 && i > 0 ? "260B000102" : "260A000101");
        EXPECT_TRUE(exchanges[i]["polling_address"].is_null());
    }
    // The device of an exchange, once it is known: not at the first (its
    // long tag came with that exchange's reply), then by its long tag.
    EXPECT_EQ(exchanges[0]["device"], "260A000101");
    EXPECT_TRUE(exchanges[0]["long_tag"].is_null());
    EXPECT_EQ(exchanges[1]["device"], "Tank \u00C4 \"A\"");
    EXPECT_EQ(exchanges[1]["long_tag"], "Tank \u00C4 \"A\"");
    // Each device once it became known, the first again when its long tag came.
    ASSERT_GE(devices.size(), 2u);
    EXPECT_EQ(devices[0]["exchange"], 1);
    EXPECT_EQ(devices[0]["long_tag"], "Tank \u00C4 \"A\"");
    EXPECT_EQ(devices[0]["device"], "Tank \u00C4 \"A\"");
    EXPECT_EQ(devices[0]["long_address"], "260A000101");
}

TEST_F(JsonRecordingTest, AFifoWithoutAReaderNeverHoldsTheRunUpAndALateReaderReadsEveryLine)
{
    const std::filesystem::path fifo = folder / "facts.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(RunConsole({"--passes=2", "--json", fifo.string(), requests}), kExitRunOk) << output;
    EXPECT_EQ(output.find("JSON recording stopped"), std::string::npos) << output;

    // A reader there before the run and read from only after it: what the
    // run wrote waits in the pipe, whole lines.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(RunConsole({"--passes=2", "--json", fifo.string(), requests}), kExitRunOk) << output;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    ::close(reader);
    std::size_t values = 0;
    for (const Json& object : JsonLines(text)) values += object["type"] == "value" ? 1 : 0;
    EXPECT_EQ(values, 3u * (1u + 5u));
}

TEST_F(JsonRecordingTest, AFailedWriteStopsTheRecordingWithOneMessageAndTheExchangesGoOn)
{
    std::unique_ptr<CClientDlg> dlg = MakeDialog();
    ASSERT_TRUE(dlg->ConnectGateway("127.0.0.1", sim->Port(), 600000));
    const std::filesystem::path path = folder / "limited.jsonl";
    ASSERT_TRUE(dlg->OpenOutput(OutputKind::Json, {path.string(), {}}));
    EXPECT_TRUE(dlg->IsOutputOpen(OutputKind::Json));
    const std::string pv = WriteRequestFile({"82,A6,0A,00,01,01,01,00"});
    dlg->m_strRequestFileName = pv;
    {
        // The exchange's line fits; the device's goes past the cap.
        FileSizeLimit limit(500);
        ASSERT_TRUE(limit.Active());
        dlg->RunRequestFile();
    }
    EXPECT_FALSE(dlg->IsOutputOpen(OutputKind::Json));
    const std::string stopped =
        kStamp + "JSON recording stopped: Failed writing the file " + path.string() + ": File too large.\r\n\r\n";
    const std::size_t at = dlg->m_strMessages.find(stopped);
    ASSERT_NE(at, std::string::npos) << dlg->m_strMessages;
    dlg->RunRequestFile();
    EXPECT_EQ(dlg->m_strMessages.find("JSON recording stopped", at + stopped.size()), std::string::npos);
    EXPECT_NE(dlg->m_strMessages.find("Response: ", at + stopped.size()), std::string::npos);
    // Whole lines only: the exchange's.
    const std::vector<Json> kept = JsonLines(ReadText(path));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["type"], "exchange");
    EXPECT_EQ(ReadText(path).back(), '\n');
}

// A failed exchange carries its device and its failure as data: the
// stage, the system's error name and number, and the words, beside the
// client's line.
TEST_F(JsonRecordingTest, AFailedExchangeSaysItsDeviceAndItsFailureAsData)
{
    const std::filesystem::path json = folder / "failed.jsonl";
    const std::string unanswered = WriteRequestFile({
        "GWIPADDR=127.0.0.1," + std::to_string(sim->Port()),
        "82,A6,0A,00,01,01,14,00", // Cmd 20 of the first device: its long tag
        "Loop",
        "82,A6,0A,00,01,01,01,00", // Cmd 1
        "82,A6,0C,00,09,09,01,00", // Cmd 1 of a device that is not there
        "Sleep=1",
    });
    RunConsole({"--passes=0", "--json", json.string(), unanswered});
    std::vector<Json> exchanges;
    for (const Json& object : JsonLines(ReadText(json)))
        if (object["type"] == "exchange") exchanges.push_back(object);
    ASSERT_GE(exchanges.size(), 3u);
    EXPECT_EQ(exchanges[1]["device"], "Tank \u00C4 \"A\"");
    EXPECT_TRUE(exchanges[1]["tag"].is_null()); // Cmd 13 was not asked
    const Json& failed = exchanges[2];
    EXPECT_EQ(failed["device"], "260C000909");
    EXPECT_EQ(failed["long_address"], "260C000909");
    EXPECT_TRUE(failed["tag"].is_null());
    EXPECT_EQ(failed["failure"], "Get HART Response failed. Error: 11.");
    EXPECT_EQ(failed["failure_stage"], "receive");
    EXPECT_EQ(failed["failure_error"], 11);
    EXPECT_EQ(failed["failure_error_name"], "EAGAIN");
    EXPECT_EQ(failed["failure_words"], "no reply within 300 ms");
    EXPECT_EQ(failed["timed_out"], true);
    EXPECT_TRUE(failed["response_code"].is_null());
}

TEST(JsonCommandLineTest, JsonTakesAFileName)
{
    EXPECT_EQ(ParseCommandLine({"--json", "f.jsonl", "r.txt"}).m_strJsonFileName, "f.jsonl");
    EXPECT_EQ(ParseCommandLine({"--json=f.jsonl", "r.txt"}).m_strFileName, "r.txt");
    EXPECT_EQ(ParseCommandLine({"--json="}).m_strError, "--json needs a file name");
    EXPECT_EQ(ParseCommandLine({"r.txt", "--json"}).m_strError, "--json needs a value");
    EXPECT_NE(std::string(CommandLineHelpText()).find("  --json JSONFILE "), std::string::npos);
}

} // namespace
