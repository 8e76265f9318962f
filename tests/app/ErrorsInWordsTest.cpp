// The words for errors whether responses are decoded or not: console mode
// without decoding says them as "udptalvane: <words>" on standard error, with
// decoding as the "Explained: ..." message (and not on standard error); the
// window keeps them for its status strip. Standard output and the pane keep
// the texts they had. Also what a run says about its file on standard error,
// and ports outside 1 to 65535.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "support/RedirectedStdout.h"

namespace {

// Standard output into a file while this lives.
class CapturedStdout {
public:
    explicit CapturedStdout(std::filesystem::path path) : m_path(std::move(path))
    {
        m_stdout.PointAt(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    }
    std::string Take()
    {
        m_stdout.Restore();
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_path;
    RedirectedStdout m_stdout;
};

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class ErrorsInWordsTest : public DialogFixture {
protected:
    // A dialog whose lines for standard error are kept in errorLines.
    std::unique_ptr<CClientDlg> MakeRecordingDialog(bool consoleMode, bool decode)
    {
        ClientDlgOptions options;
        options.client.sendTimeoutMs = 300;
        options.client.receiveTimeoutMs = 300;
        options.clock = &clock;
        options.errorText = [this](std::string_view text) { errorLines += text; };
        auto dialog = std::make_unique<CClientDlg>(consoleMode ? nullptr : &view, consoleMode, options);
        if (!consoleMode) dialog->OnInitDialog();
        dialog->SetDecodeResponses(decode);
        return dialog;
    }

    // The port the simulator had before it stopped: nothing listens there.
    int DeadPort()
    {
        GatewaySimConfig config;
        config.port = 0;
        GatewaySimulator gone(config);
        gone.Start();
        const int port = gone.Port();
        gone.Stop();
        return port;
    }

    // A request file of the test's own with these lines (CR LF ended).
    std::string RequestFile(const std::string& name, const std::vector<std::string>& lines)
    {
        const std::filesystem::path path = TempPath(name);
        std::ofstream out(path, std::ios::binary);
        for (const std::string& line : lines) out << line << "\r\n";
        return path.string();
    }

    std::string errorLines;
};

struct WordsCase {
    const char* name;
    // What the request file holds ("PORT" is the simulator's port, "DEAD" one
    // nothing listens on), or none for a file that is not there.
    std::vector<std::string> lines;
    bool refuseSession15 = false;
    std::string message;     // the run's own text of the failure, on standard output
    std::string explanation; // its words
};

void PrintTo(const WordsCase& c, std::ostream* out)
{
    *out << c.name;
}

class ErrorsInWordsCaseTest : public ErrorsInWordsTest, public ::testing::WithParamInterface<WordsCase> {
protected:
    // The case's words, with the port nothing listens on filled in.
    std::string Explanation() const
    {
        std::string words = GetParam().explanation;
        if (auto at = words.find("DEAD"); at != std::string::npos) words.replace(at, 4, m_dead);
        return words;
    }

    // The case's file, its ports filled in.
    std::string CaseFile()
    {
        const WordsCase& c = GetParam();
        if (c.lines.empty()) return TempPath("missing.txt").string();
        GatewaySimConfig config;
        if (c.refuseSession15) config.faults.push_back({SimFault::RefuseSession, std::nullopt, std::nullopt, 15, 0});
        StartSimulator(config);
        m_dead = std::to_string(DeadPort());
        const std::string& dead = m_dead;
        std::vector<std::string> lines;
        for (std::string line : c.lines) {
            for (auto [mark, port] : {std::pair{std::string("PORT"), std::to_string(sim->Port())},
                                      std::pair{std::string("DEAD"), dead}})
                if (auto at = line.find(mark); at != std::string::npos) line.replace(at, mark.size(), port);
            if (auto at = line.find("FOLDER"); at != std::string::npos)
                line.replace(at, 6, (TempPath("no-such-folder") / "x.log").string());
            lines.push_back(line);
        }
        return RequestFile("run.txt", lines);
    }

    std::string m_dead;
};

TEST_P(ErrorsInWordsCaseTest, ConsoleSaysTheWordsOnStandardErrorUnlessDecoding)
{
    const std::string file = CaseFile();
    for (bool decode : {false, true}) {
        SCOPED_TRACE(decode ? "decoding" : "not decoding");
        errorLines.clear();
        CapturedStdout out(TempPath(decode ? "decoding.out" : "plain.out"));
        {
            auto dlg = MakeRecordingDialog(true, decode);
            dlg->m_strRequestFileName = file;
            EXPECT_FALSE(dlg->RunRequestFile());
            EXPECT_EQ(dlg->LastExplanation(), Explanation());
        }
        const std::string output = out.Take();
        EXPECT_NE(output.find(GetParam().message), std::string::npos) << output;
        if (decode) {
            EXPECT_EQ(errorLines, "");
            EXPECT_EQ(Count(output, "\r\n\r\nExplained: " + Explanation() + "\r\n\r\n"), 1u) << output;
        } else {
            EXPECT_EQ(errorLines, "udptalvane: " + Explanation() + "\n");
            EXPECT_EQ(output.find("Explained"), std::string::npos) << output;
        }
    }
}

// The window keeps the words for its status strip; the pane is as before.
TEST_P(ErrorsInWordsCaseTest, TheWindowKeepsTheWordsAndThePaneIsAsBefore)
{
    const std::string file = CaseFile();
    auto dlg = MakeRecordingDialog(false, false);
    dlg->m_strRequestFileName = file;
    dlg->RunRequestFile();
    EXPECT_EQ(dlg->LastExplanation(), Explanation());
    EXPECT_EQ(errorLines, "");
    EXPECT_NE(dlg->m_strMessages.find(GetParam().message), std::string::npos) << dlg->m_strMessages;
    EXPECT_EQ(dlg->m_strMessages.find("Explained"), std::string::npos) << dlg->m_strMessages;
    dlg->ClearLastExplanation();
    EXPECT_EQ(dlg->LastExplanation(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorsInWordsCaseTest,
    ::testing::Values(
        WordsCase{"NothingListening", {"GWIPADDR=127.0.0.1,DEAD"}, false, "Get HART Response failed. Error: 111.",
                  "nothing is listening on 127.0.0.1:DEAD (is the gateway running?)"},
        WordsCase{"PortAboveItsRange", {"GWIPADDR=127.0.0.1,99999"}, false,
                  "Invalid argument in CVelnClient.Connect.", "the port 99999 is not one of 1 to 65535"},
        WordsCase{"PortZero", {"GWIPADDR=127.0.0.1,0"}, false, "Invalid argument in CVelnClient.Connect.",
                  "the port 0 is not one of 1 to 65535"},
        WordsCase{"NameNotResolved", {"GWIPADDR=no such host,20004"}, false, "Invalid Ip Address.",
                  "the name 'no such host' does not resolve to an IPv4 address"},
        WordsCase{"NoFreeSession", {"GWIPADDR=127.0.0.1,PORT"}, true, "Header Status (hex): 0F",
                  "the gateway has no free session (status 15): close another client's session or wait for its "
                  "inactivity time"},
        WordsCase{"LogFolderMissing", {"LogFileName=FOLDER"}, false, "Failed creating or opening the ",
                  "the log file's folder does not exist"},
        WordsCase{"RequestFileMissing", {}, false, "Cannot open the Request Commands File:",
                  "the request file does not exist"}),
    [](const ::testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

// The words of a failure inside an exchange go out after its texts, which
// console mode writes together once the exchange is over.
TEST_F(ErrorsInWordsTest, TheWordsFollowTheTextsTheyExplain)
{
    GatewaySimConfig config;
    config.faults = {SimFaultRule{SimFault::NoReply, std::nullopt, 0}};
    StartSimulator(config);
    const std::filesystem::path outPath = TempPath("order.out");
    std::vector<std::string> outputWhenSaid;
    ClientDlgOptions options;
    options.client.receiveTimeoutMs = 300;
    options.clock = &clock;
    options.errorText = [&](std::string_view text) {
        std::ifstream in(outPath, std::ios::binary);
        outputWhenSaid.push_back(std::string(text) + "|" + std::string(std::istreambuf_iterator<char>(in), {}));
    };
    CapturedStdout out(outPath);
    {
        CClientDlg dlg(nullptr, true, options);
        dlg.m_strRequestFileName =
            RequestFile("order.txt", {"GWIPADDR=127.0.0.1," + std::to_string(sim->Port()), "02 80 00 00"});
        EXPECT_FALSE(dlg.RunRequestFile());
    }
    const std::string output = out.Take();
    ASSERT_EQ(outputWhenSaid.size(), 1u);
    const std::string said = "udptalvane: no reply within 300 ms\n|";
    EXPECT_EQ(outputWhenSaid[0].substr(0, said.size()), said);
    // Every text of the exchange was out when its words came.
    const std::string exchange = "Failed getting Hart Response.  Close the Veln socket..";
    EXPECT_NE(outputWhenSaid[0].find(exchange), std::string::npos) << outputWhenSaid[0];
    EXPECT_NE(output.find(exchange), std::string::npos) << output;
}

TEST_F(ErrorsInWordsTest, AFileWithNulBytesOrNoCommandLinesRunsAndSaysSo)
{
    struct FileCase {
        const char* name;
        std::string bytes;
        std::string said;
        bool result;
    };
    const std::vector<FileCase> cases = {
        {"comments.txt", "# nothing but a comment\r\n\r\n", "holds no command lines\n", true},
        {"empty.txt", "", "holds no command lines\n", true},
        {"binary.txt", std::string("Sleep=0\r\n\0\x01\x02", 12), "holds NUL bytes: is it a request file?\n", true},
        {"good.txt", "Sleep=0\r\n", "", true},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = TempPath(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        errorLines.clear();
        CapturedStdout out(TempPath("file.out"));
        auto dlg = MakeRecordingDialog(true, false);
        dlg->m_strRequestFileName = path.string();
        EXPECT_EQ(dlg->RunRequestFile(), c.result);
        out.Take();
        EXPECT_EQ(errorLines, c.said.empty() ? "" : "udptalvane: the request file '" + path.string() + "' " + c.said);
    }
    // Both, for a file that ends at a NUL before any command line.
    const std::filesystem::path path = TempPath("nul-first.txt");
    std::ofstream(path, std::ios::binary) << std::string("\0Sleep=0\r\n", 10);
    errorLines.clear();
    CapturedStdout out(TempPath("both.out"));
    auto dlg = MakeRecordingDialog(true, false);
    dlg->m_strRequestFileName = path.string();
    EXPECT_TRUE(dlg->RunRequestFile());
    out.Take();
    EXPECT_EQ(errorLines, "udptalvane: the request file '" + path.string() +
                              "' holds NUL bytes: is it a request file?\nudptalvane: the request file '" +
                              path.string() + "' holds no command lines\n");
}

// A port past 65535 once wrapped onto another (65536 + p reached port p).
TEST_F(ErrorsInWordsTest, APortAboveItsRangeIsRefusedByTheGatewayLine)
{
    StartSimulator();
    const std::string wrapped = std::to_string(65536 + sim->Port());
    auto dlg = MakeRecordingDialog(false, false);
    dlg->m_strRequestFileName = RequestFile("wrap.txt", {"GWIPADDR=127.0.0.1," + wrapped});
    EXPECT_FALSE(dlg->RunRequestFile());
    EXPECT_FALSE(dlg->IsSessionOpen());
    EXPECT_EQ(dlg->m_strMessages,
              kStamp + "Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1, Port: " + wrapped + ".\r\n\r\n" +
                  kStamp + "Invalid argument in CVelnClient.Connect.\r\n\r\n" + kStamp +
                  "Failed connecting the Gateway, IpAddr: 127.0.0.1, Port: " + wrapped + ".\r\n\r\n");
}

TEST_F(ErrorsInWordsTest, APortFieldOutsideItsRangeIsAnInvalidPortNumber)
{
    StartSimulator();
    for (int port : {0, -1, 65536 + sim->Port(), 99999}) {
        SCOPED_TRACE(port);
        view.warnings.clear();
        auto dlg = MakeRecordingDialog(false, false);
        view.text[IDC_IP_ADDRESS] = "127.0.0.1";
        view.text[IDC_PORT] = std::to_string(port);
        dlg->OnConnect();
        EXPECT_EQ(view.warnings, std::vector<std::string>{"Invalid Port number."});
        EXPECT_FALSE(dlg->IsConnectedFlag());
        EXPECT_EQ(dlg->m_strMessages, "");
    }
    // The highest port is the field's too.
    view.warnings.clear();
    auto dlg = MakeRecordingDialog(false, false);
    view.text[IDC_IP_ADDRESS] = "127.0.0.1";
    view.text[IDC_PORT] = "65535";
    dlg->OnConnect();
    EXPECT_TRUE(view.warnings.empty());
}

} // namespace
