// The CSV recording of process values: a console run with --decode --csv
// whose rows hold the values the decoded lines show, a tag that needs
// quoting, a file that cannot be created, and a failed write that stops the
// recording once while the exchanges go on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app/ClientApp.h"
#include "app/CommandLine.h"
#include "app/ConsoleAppFixture.h"
#include "gateway/GatewaySimulator.h"
#include "log/Timestamp.h"
#include "messages/HartFrame.h"
#include "outputs/CsvRecording.h"
#include "support/CapturedStdout.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingView.h"
#include "text/Format.h"

namespace {

const std::string kHeader = "time,device,command,variable,value,unit,status,published\r\n";
constexpr int kCloseTime = 600000;

class CsvRecordingTest : public ConsoleAppFixture {
protected:
    void SetUp() override
    {
        GatewaySimConfig config;
        config.devices = {{0x260A, 0x000101, 7, "Tank, \"A\""}, {0x260B, 0x000102, 7, "TT-102"}};
        StartSimulator(config);
        StartFolder();
    }
};

// Every PV row of the CSV against the "Decoded:" PVs of the same run, in
// order, at the decoder's precision; the tag learned first names the device.
TEST_F(CsvRecordingTest, ALoopingConsoleRunRecordsThePvsItsDecodedLinesShow)
{
    const std::filesystem::path csv = folder / "values.csv";
    std::ofstream(csv, std::ios::binary) << "an older file, replaced\r\n";
    const std::string file = WriteRequestFile({
        "GWIPADDR=127.0.0.1," + std::to_string(sim->Port()),
        "82,A6,0A,00,01,01,14,00", // Cmd 20 of the first device
        "Loop",
        "82,A6,0A,00,01,01,01,00", // Cmd 1
        "82,A6,0B,00,01,02,03,00", // Cmd 3
        "Sleep=1",
    });
    ASSERT_EQ(RunConsole({"--decode", "--passes=2", "--csv", csv.string(), "-f", file}), kExitRunOk) << output;

    std::vector<std::string> decodedPvs;
    const std::regex decodedPv("; PV ([^ ;]+) ([^;]+);");
    for (const std::string& line : Lines(output)) {
        std::smatch match;
        if (line.rfind("Decoded: ", 0) == 0 && std::regex_search(line, match, decodedPv)) {
            decodedPvs.push_back(match[1].str() + " " + match[2].str());
        }
    }
    const std::vector<std::string> rows = Lines(ReadText(csv));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0] + "\r\n", kHeader);
    std::vector<std::string> csvPvs;
    std::size_t firstDeviceRows = 0;
    const std::regex row(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d),("(?:[^"]|"")*"|[^,]*),(\d+),)"
                         R"(([^,]*),([^,]*),([^,]*),(.*)$)");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(rows[i], match, row)) << rows[i];
        if (match[2] == "\"Tank, \"\"A\"\"\"") ++firstDeviceRows;
        if (match[4] != "PV") continue;
        const float value = std::strtof(match[5].str().c_str(), nullptr);
        csvPvs.push_back(FormatText("%.6g", static_cast<double>(value)) + " " + match[6].str());
    }
    // Three passes (the first and two loop passes) of one Cmd 1 and one Cmd 3.
    EXPECT_EQ(decodedPvs.size(), 6u);
    EXPECT_EQ(csvPvs, decodedPvs);
    EXPECT_EQ(rows.size(), 1u + 3u * (1u + 5u));
    EXPECT_EQ(firstDeviceRows, 3u);
}

TEST_F(CsvRecordingTest, ACsvFileThatCannotBeCreatedEndsTheRunBeforeItStarts)
{
    const std::string path = (folder / "missing" / "values.csv").string();
    EXPECT_EQ(RunConsole({"--csv=" + path, WriteRequestFile({"GWIPADDR=127.0.0.1," + std::to_string(sim->Port())})}),
              kExitRunFailed);
    EXPECT_EQ(output.rfind(kStamp + "Failed opening the file " + path + ": No such file or directory.\r\n\r\n", 0),
              0u)
        << output;
    EXPECT_TRUE(sim->ReceivedDatagrams().empty());
}

class CsvDialogTest : public CsvRecordingTest {
protected:
    void SetUp() override
    {
        CsvRecordingTest::SetUp();
        dlg = MakeDialog();
        ASSERT_TRUE(dlg->ConnectGateway("127.0.0.1", sim->Port(), kCloseTime));
    }

    // A Cmd 1 request line to the first device, through the dialog.
    void ReadPv()
    {
        dlg->m_strRequestFileName = WriteRequestFile({"82,A6,0A,00,01,01,01,00"});
        dlg->RunRequestFile();
    }

    void TearDown() override
    {
        dlg.reset();
        CsvRecordingTest::TearDown();
    }

    std::unique_ptr<CClientDlg> dlg;
};

TEST_F(CsvDialogTest, AFailedWriteStopsTheRecordingWithOneMessageAndTheExchangesGoOn)
{
    const std::filesystem::path path = folder / "limited.csv";
    const SinkOpenResult opened = dlg->OpenOutput(OutputKind::Csv, {path.string(), {}});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened.errorText.empty());
    EXPECT_TRUE(dlg->IsOutputOpen(OutputKind::Csv));
    const std::string stopped =
        kStamp + "CSV recording stopped: Failed writing the file " + path.string() + ": File too large.\r\n\r\n";
    {
        // The file holds its header; the first row goes past the cap.
        FileSizeLimit limit(kHeader.size());
        ASSERT_TRUE(limit.Active());
        ReadPv();
    }
    EXPECT_FALSE(dlg->IsOutputOpen(OutputKind::Csv));
    const std::size_t at = dlg->m_strMessages.find(stopped);
    ASSERT_NE(at, std::string::npos) << dlg->m_strMessages;
    ReadPv();
    EXPECT_EQ(dlg->m_strMessages.find("CSV recording stopped", at + stopped.size()), std::string::npos);
    EXPECT_NE(dlg->m_strMessages.find("Response: ", at + stopped.size()), std::string::npos);
    EXPECT_EQ(ReadText(path), kHeader);
    dlg->CloseOutput(OutputKind::Csv);
    EXPECT_FALSE(dlg->IsOutputOpen(OutputKind::Csv));
}

TEST_F(CsvDialogTest, ARecordingTakesValuesUntilStoppedOrReplacedAndDecodingNeedNotBeOn)
{
    const std::filesystem::path first = folder / "first.csv";
    const std::filesystem::path second = folder / "second.csv";
    ASSERT_TRUE(dlg->OpenOutput(OutputKind::Csv, {first.string(), {}}));
    ReadPv();
    ASSERT_TRUE(dlg->OpenOutput(OutputKind::Csv, {second.string(), {}}));
    ReadPv();
    ReadPv();
    dlg->CloseOutput(OutputKind::Csv);
    ReadPv();
    EXPECT_EQ(Lines(ReadText(first)).size(), 2u);
    EXPECT_EQ(Lines(ReadText(second)).size(), 3u);
    EXPECT_EQ(dlg->m_strMessages.find("Decoded: "), std::string::npos);
    const std::vector<DeviceRecord> devices = dlg->Facts().Devices();
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_NE(devices[0].LatestPrimaryValue(), nullptr);
    EXPECT_EQ(devices[0].LatestPrimaryValue()->unitName, "kPa");
}

TEST(CsvCommandLineTest, CsvTakesAFileNameAndTheHelpSaysFilesAreReplaced)
{
    EXPECT_EQ(ParseCommandLine({"--csv", "v.csv", "r.txt"}).m_strCsvFileName, "v.csv");
    EXPECT_EQ(ParseCommandLine({"--csv=v.csv", "r.txt"}).m_strFileName, "r.txt");
    EXPECT_EQ(ParseCommandLine({"--csv="}).m_strError, "--csv needs a file name");
    EXPECT_EQ(ParseCommandLine({"r.txt", "--csv"}).m_strError, "--csv needs a value");
    const std::string help = CommandLineHelpText();
    EXPECT_NE(help.find("  --csv CSVFILE "), std::string::npos);
    EXPECT_NE(help.find("(CAPFILE and CSVFILE are created; an existing file is replaced)"), std::string::npos);
}

} // namespace
