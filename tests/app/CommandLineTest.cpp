// The console command line: which argument names the request-command file,
// and the options of our own with their values.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

// What was read, in one line: "file=NAME help version decode capture=NAME
// passes=N max-file-size=N any-transaction-id no-retry-busy timeout=N reconnect
// keep-alive parallel=N (not 1) error", each part only when
// it applies.
std::string Describe(const CCommandLineInfo& info)
{
    std::vector<std::string> parts;
    if (info.m_bOpenFile) parts.push_back("file=" + info.m_strFileName);
    if (info.m_bShowHelp) parts.push_back("help");
    if (info.m_bShowVersion) parts.push_back("version");
    if (info.m_bDecodeResponses) parts.push_back("decode");
    if (!info.m_strCaptureFileName.empty()) parts.push_back("capture=" + info.m_strCaptureFileName);
    if (info.m_nPasses) parts.push_back("passes=" + std::to_string(*info.m_nPasses));
    if (info.m_nMaxFileSize) parts.push_back("max-file-size=" + std::to_string(*info.m_nMaxFileSize));
    if (info.m_bAnyTransactionId) parts.push_back("any-transaction-id");
    if (!info.m_bRetryBusy) parts.push_back("no-retry-busy");
    if (info.m_nTimeoutSeconds) parts.push_back("timeout=" + std::to_string(*info.m_nTimeoutSeconds));
    if (info.m_bReconnect) parts.push_back("reconnect");
    if (info.m_bKeepAlive) parts.push_back("keep-alive");
    if (info.m_nParallel != 1) parts.push_back("parallel=" + std::to_string(info.m_nParallel));
    if (!info.m_strError.empty()) parts.push_back("error");
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
    return text;
}

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string read;  // as Describe gives it
};

void PrintTo(const CommandLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ReadsTheFileAndTheOptions)
{
    EXPECT_EQ(Describe(ParseCommandLine(GetParam().arguments)), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    FileName, CommandLineTest,
    ::testing::Values(CommandLineCase{"None", {}, ""},
                      CommandLineCase{"OptionAlone", {"-f"}, ""},
                      CommandLineCase{"OptionAndFile", {"-f", "file"}, "file=file"},
                      CommandLineCase{"FileAlone", {"file"}, "file=file"},
                      CommandLineCase{"AbsolutePath", {"/abs/path/file"}, "file=/abs/path/file"},
                      CommandLineCase{"OptionAndAbsolutePath", {"-f", "/abs/path/file"}, "file=/abs/path/file"},
                      CommandLineCase{"EmptyArgument", {""}, ""},
                      CommandLineCase{"EmptyThenFile", {"", "file"}, "file=file"},
                      CommandLineCase{"OtherOption", {"-x", "file"}, "file=file"},
                      CommandLineCase{"OtherDashDashOption", {"--verbose", "file"}, "error"},
                      CommandLineCase{"MisspelledOption", {"--decod", "file"}, "error"},
                      CommandLineCase{"MisspelledOptionWithValue", {"--captur=y.pcap", "file"}, "error"},
                      CommandLineCase{"UnknownOptionAfterTheFile", {"file", "--decod"}, "file=file error"},
                      CommandLineCase{"LoneDashDash", {"--", "file"}, "error"},
                      CommandLineCase{"OtherSingleDashOptionWithLetters", {"-decode", "file"}, "file=file"},
                      CommandLineCase{"OptionAfterFile", {"file", "-f"}, "file=file"},
                      CommandLineCase{"FirstOfTwoFiles", {"first", "second"}, "file=first"},
                      CommandLineCase{"LoneDash", {"-"}, ""},
                      CommandLineCase{"NameWithBlanks", {"my requests.txt"}, "file=my requests.txt"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Help", {"--help"}, "help"},
        CommandLineCase{"ShortHelp", {"-h"}, "help"},
        CommandLineCase{"ShortHelpAfterAFile", {"-f", "file", "-h"}, "file=file help"},
        CommandLineCase{"ShortHelpEndsTheReading", {"-h", "--decod"}, "help"},
        CommandLineCase{"HelpAfterAFile", {"file", "--help"}, "file=file help"},
        CommandLineCase{"HelpEndsTheReading", {"--help", "--passes", "x", "file"}, "help"},
        CommandLineCase{"Version", {"--version"}, "version"},
        CommandLineCase{"VersionEndsTheReading", {"--version", "--help"}, "version"},
        CommandLineCase{"Decode", {"--decode", "-f", "file"}, "file=file decode"},
        CommandLineCase{"CaptureValueApart", {"--capture", "out.pcap", "file"}, "file=file capture=out.pcap"},
        CommandLineCase{"CaptureValueJoined", {"--capture=out.pcap", "file"}, "file=file capture=out.pcap"},
        CommandLineCase{"CaptureValueIsNoFile", {"--capture", "out.pcap"}, "capture=out.pcap"},
        CommandLineCase{"CaptureTakesTheNextArgumentWhatever", {"--capture", "-f", "file"}, "file=file capture=-f"},
        CommandLineCase{"PassesValueApart", {"--passes", "3", "file"}, "file=file passes=3"},
        CommandLineCase{"PassesValueJoined", {"--passes=3", "file"}, "file=file passes=3"},
        CommandLineCase{"PassesAfterTheFile", {"file", "--passes", "3"}, "file=file passes=3"},
        CommandLineCase{"PassesZero", {"--passes=0", "file"}, "file=file passes=0"},
        CommandLineCase{"PassesLastOneCounts", {"--passes", "2", "--passes=5", "file"}, "file=file passes=5"},
        CommandLineCase{"MaxFileSizeInBytes", {"--max-file-size", "1000", "file"}, "file=file max-file-size=1000"},
        CommandLineCase{"MaxFileSizeInKiB", {"--max-file-size=64K", "file"}, "file=file max-file-size=65536"},
        CommandLineCase{"MaxFileSizeInMiB", {"file", "--max-file-size=2m"}, "file=file max-file-size=2097152"},
        CommandLineCase{"MaxFileSizeInGiB", {"--max-file-size=1G", "file"}, "file=file max-file-size=1073741824"},
        CommandLineCase{"AnyTransactionId", {"--any-transaction-id", "file"}, "file=file any-transaction-id"},
        CommandLineCase{"RealGatewaySettings", {"--keep-alive", "file", "--reconnect", "--no-retry-busy"},
                        "file=file no-retry-busy reconnect keep-alive"},
        CommandLineCase{"RetryBusyIsTheDefault", {"--retry-busy", "file"}, "file=file"},
        CommandLineCase{"NoRetryBusyAlone", {"--no-retry-busy", "file"}, "file=file no-retry-busy"},
        CommandLineCase{"RetryBusyAfterNoRetryBusy", {"--no-retry-busy", "--retry-busy", "file"}, "file=file"},
        CommandLineCase{"Timeout", {"--timeout", "5", "file"}, "file=file timeout=5"},
        CommandLineCase{"TimeoutJoinedLongest", {"--timeout=3600", "file"}, "file=file timeout=3600"},
        CommandLineCase{"ParallelFour", {"--parallel", "4", "file"}, "file=file parallel=4"},
        CommandLineCase{"ParallelOneIsTheDefault", {"--parallel=1", "file"}, "file=file"},
        CommandLineCase{"ParallelAtItsMost", {"--parallel=64", "file"}, "file=file parallel=64"},
        CommandLineCase{"AllTogether", {"--decode", "--capture=c.pcap", "--passes", "10", "-f", "file"},
                        "file=file decode capture=c.pcap passes=10"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// A wrong option of ours stops the reading: what came before it is kept.
INSTANTIATE_TEST_SUITE_P(
    Errors, CommandLineTest,
    ::testing::Values(CommandLineCase{"PassesWithoutValue", {"file", "--passes"}, "file=file error"},
                      CommandLineCase{"PassesEmpty", {"--passes=", "file"}, "error"},
                      CommandLineCase{"TimeoutZero", {"--timeout=0", "file"}, "error"},
                      CommandLineCase{"TimeoutPastAnHour", {"--timeout=3601", "file"}, "error"},
                      CommandLineCase{"TimeoutNotANumber", {"--timeout", "5s", "file"}, "error"},
                      CommandLineCase{"TimeoutWithoutValue", {"file", "--timeout"}, "file=file error"},
                      CommandLineCase{"PassesNotANumber", {"--passes", "x", "file"}, "error"},
                      CommandLineCase{"PassesTakesTheFileAsItsValue", {"--passes", "file"}, "error"},
                      CommandLineCase{"PassesNegative", {"--passes", "-1", "file"}, "error"},
                      CommandLineCase{"PassesWithSign", {"--passes=+3", "file"}, "error"},
                      CommandLineCase{"PassesWithTrailingText", {"--passes=3x", "file"}, "error"},
                      CommandLineCase{"PassesBeyondInt", {"--passes=99999999999", "file"}, "error"},
                      CommandLineCase{"MaxFileSizeWithoutValue", {"file", "--max-file-size"}, "file=file error"},
                      CommandLineCase{"MaxFileSizeEmpty", {"--max-file-size=", "file"}, "error"},
                      CommandLineCase{"MaxFileSizeOnlyAUnit", {"--max-file-size=K", "file"}, "error"},
                      CommandLineCase{"MaxFileSizeUnknownUnit", {"--max-file-size=1T", "file"}, "error"},
                      CommandLineCase{"MaxFileSizeNegative", {"--max-file-size=-1", "file"}, "error"},
                      CommandLineCase{"MaxFileSizeBeyondItsRange", {"--max-file-size=99999999999999G", "file"}, "error"},
                      CommandLineCase{"CaptureWithoutValue", {"file", "--capture"}, "file=file error"},
                      CommandLineCase{"CaptureEmpty", {"--capture=", "file"}, "error"},
                      CommandLineCase{"DecodeWithValue", {"--decode=yes", "file"}, "error"},
                      CommandLineCase{"HelpWithValue", {"--help=all"}, "error"},
                      CommandLineCase{"AnyTransactionIdWithValue", {"--any-transaction-id=1", "file"}, "error"},
                      CommandLineCase{"ReconnectWithValue", {"--reconnect=yes", "file"}, "error"},
                      CommandLineCase{"ParallelZero", {"--parallel=0", "file"}, "error"},
                      CommandLineCase{"ParallelBeyondItsMost", {"--parallel=65", "file"}, "error"},
                      CommandLineCase{"ParallelNotANumber", {"--parallel", "x", "file"}, "error"},
                      CommandLineCase{"ParallelWithoutValue", {"file", "--parallel"}, "file=file error"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

TEST(CommandLineErrorTest, NamesTheOptionAndTheValue)
{
    EXPECT_EQ(ParseCommandLine({"--passes", "x"}).m_strError, "--passes needs a number of passes (0 or more), not 'x'");
    EXPECT_EQ(ParseCommandLine({"--capture"}).m_strError, "--capture needs a value");
    EXPECT_EQ(ParseCommandLine({"--parallel=0"}).m_strError, "--parallel needs a number of requests from 1 to 64, not '0'");
    EXPECT_EQ(ParseCommandLine({"--max-file-size=1T"}).m_strError,
              "--max-file-size needs a size in bytes (digits, then K, M or G if you like), not '1T'");
    EXPECT_EQ(ParseCommandLine({"--decode=1"}).m_strError, "--decode takes no value");
    EXPECT_EQ(ParseCommandLine({"--decod", "file"}).m_strError, "unknown option '--decod'");
    EXPECT_EQ(ParseCommandLine({"--captur=y.pcap"}).m_strError, "unknown option '--captur'");
}

struct WarningCase {
    std::vector<std::string> arguments;
    std::string file;                  // the file named ("" for none)
    std::vector<std::string> warnings; // as they are said, in order
};

// Ignored arguments stay ignored, but those that may not be meant so are said.
TEST(CommandLineWarningTest, SaysWhatItIgnoresThatMayBeMeantOtherwise)
{
    const std::vector<WarningCase> cases = {
        {{"-decode", "file"}, "file", {"ignoring '-decode' (did you mean '--decode'?)"}},
        {{"-csv=a.csv", "file"}, "file", {"ignoring '-csv=a.csv' (did you mean '--csv'?)"}},
        {{"-passes", "3"}, "3", {"ignoring '-passes' (did you mean '--passes'?), so '3' names the request file"}},
        {{"file", "-passes", "3"}, "file",
         {"ignoring '-passes' (did you mean '--passes'?)", "ignoring '3': one request file at a time"}},
        {{"a.txt", "b.txt", "c.txt"}, "a.txt",
         {"ignoring 'b.txt': one request file at a time", "ignoring 'c.txt': one request file at a time"}},
        // Nothing to say: "-f", other single-dash arguments, one file.
        {{"-f", "file"}, "file", {}},
        {{"-x", "-", "file"}, "file", {}},
        {{"--decode", "file"}, "file", {}},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const CCommandLineInfo info = ParseCommandLine(c.arguments);
        EXPECT_EQ(info.m_strFileName, c.file);
        EXPECT_EQ(info.m_warnings, c.warnings);
        EXPECT_TRUE(info.m_strError.empty());
    }
}

// The transport and its credentials: what is read, and what is refused
// with which reason ("" for none).
TEST(CommandLineTransportTest, ReadsTheTransportAndRefusesCredentialsThatDoNotGoWithIt)
{
    struct Case {
        std::vector<std::string> arguments;
        GatewayTransport transport;
        std::string error;
    };
    const Case cases[] = {
        {{"file"}, GatewayTransport::Udp, ""},
        {{"--transport", "tcp", "file"}, GatewayTransport::Tcp, ""},
        {{"--transport=udp", "file"}, GatewayTransport::Udp, ""},
        {{"--transport", "tls", "--psk-identity", "gw", "--psk-file", "k.hex", "file"}, GatewayTransport::Tls, ""},
        {{"--transport", "dtls", "--psk-identity=gw", "--psk-file=k.hex", "file"}, GatewayTransport::Dtls, ""},
        {{"--transport", "tls", "--ca-file", "ca.pem", "file"}, GatewayTransport::Tls, ""},
        {{"--transport", "tls", "--cert", "c.pem", "--key", "k.pem", "--ca-file", "ca.pem", "file"},
         GatewayTransport::Tls, ""},
        {{"--transport", "quic", "file"}, GatewayTransport::Udp, "--transport needs udp, tcp, tls or dtls, not 'quic'"},
        {{"--transport", "TLS", "file"}, GatewayTransport::Udp, "--transport needs udp, tcp, tls or dtls, not 'TLS'"},
        {{"--transport", "tls", "file"}, GatewayTransport::Tls,
         "--transport tls needs a pre-shared key (--psk-identity ID --psk-file FILE), or a gateway's certificate to "
         "check (--ca-file FILE)"},
        {{"--transport", "tls", "--psk-identity", "gw", "file"}, GatewayTransport::Tls,
         "--psk-identity and --psk-file go together"},
        {{"--transport", "dtls", "--psk-file", "k.hex", "file"}, GatewayTransport::Dtls,
         "--psk-identity and --psk-file go together"},
        {{"--transport", "tls", "--cert", "c.pem", "--ca-file", "ca.pem", "file"}, GatewayTransport::Tls,
         "--cert and --key go together"},
        {{"--transport", "tcp", "--psk-identity", "gw", "--psk-file", "k.hex", "file"}, GatewayTransport::Tcp,
         "--psk-identity, --psk-file, --cert, --key and --ca-file need --transport tls or dtls"},
        {{"--psk-file", "", "file"}, GatewayTransport::Udp, "--psk-file needs a file name"},
        {{"--psk-identity="}, GatewayTransport::Udp, "--psk-identity needs an identity"},
    };
    for (const Case& c : cases) {
        const CCommandLineInfo info = ParseCommandLine(c.arguments);
        std::string joined;
        for (const std::string& argument : c.arguments) joined += argument + " ";
        EXPECT_EQ(info.m_strError, c.error) << joined;
        if (c.error.empty()) {
            EXPECT_EQ(info.m_transport, c.transport) << joined;
            EXPECT_EQ(info.m_strFileName, "file") << joined;
        }
    }
}

// --gateway's address and port: an IPv6 address in brackets before a port,
// or bare without one; the IPv4 forms as before.
TEST(CommandLineTest, TheGatewaysAddressAndPortOfEitherFamily)
{
    const struct {
        const char* text;
        const char* address;
        const char* port; // nullptr: none given
    } cases[] = {
        {"10.0.0.1", "10.0.0.1", nullptr},        {"10.0.0.1:20005", "10.0.0.1", "20005"},
        {"gw.local:7", "gw.local", "7"},          {"[::1]:20004", "[::1]", "20004"},
        {"[::1]", "[::1]", nullptr},              {"::1", "::1", nullptr},
        {"fe80::1%eth0", "fe80::1%eth0", nullptr}, {"10.0.0.1:", "10.0.0.1", ""},
        {"[::1]x", "[::1]x", nullptr},
    };
    for (const auto& c : cases) {
        const GatewayOption split = SplitGatewayOption(c.text);
        EXPECT_EQ(split.address, c.address) << c.text;
        EXPECT_EQ(split.portText.has_value(), c.port != nullptr) << c.text;
        if (c.port && split.portText) {
            EXPECT_EQ(*split.portText, c.port) << c.text;
        }
    }
}

TEST(CommandLineHelpTest, StartsWithTheUsageLineAndNamesEveryOption)
{
    const std::string help = CommandLineHelpText();
    EXPECT_EQ(help.rfind("UdpTalvane CommandLine Options: -f <RequestCmdFileName>\n", 0), 0u);
    for (const char* option : {"-f FILE", "--decode", "--capture CAPFILE", "--passes N", "--max-file-size SIZE",
                               "--any-transaction-id", "--no-retry-busy", "--timeout SECONDS", "--reconnect", "--keep-alive", "--stats", "-h, --help", "--version", "--transport NAME",
                               "--psk-identity ID", "--psk-file FILE", "--ca-file FILE"})
        EXPECT_NE(help.find("\n  " + std::string(option) + " "), std::string::npos) << option;
    // --decode explains replies and errors.
    EXPECT_NE(help.find("--decode           explain replies and errors"), std::string::npos);
    for (const char* status : {"\n  0  ", "\n  1  ", "\n  2  "}) EXPECT_NE(help.find(status), std::string::npos);
    EXPECT_EQ(help.find('\r'), std::string::npos);
    EXPECT_EQ(help.back(), '\n');
}

} // namespace
