#include "batch/RequestFileGrammar.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "batch/StringTokenizer.h"
#include "messages/HartFrame.h"
#include "text/TextTrim.h"

namespace {

using namespace std::string_literals;
using Bytes = std::vector<uint8_t>;

// The syntax error a trimmed command line gives, read the way the command
// steps read it; empty when the line is well formed.
std::string SyntaxError(const std::string& line)
{
    CStringTokenizer tokenizer(line, kKeywordSeparator);
    LineKind kind = TakeKeywordKind(tokenizer);
    std::optional<std::string> value;
    switch (kind) {
    case LineKind::Gateway:
        value = TakeKeywordValue(tokenizer);
        return value && SplitGatewayValue(*value) ? "" : InvalidGatewayCmdText(line);
    case LineKind::LogFile:
        return TakeKeywordValue(tokenizer) ? "" : InvalidLogFileCmdText(line);
    case LineKind::Sleep:
        return TakeKeywordValue(tokenizer) ? "" : InvalidSleepCmdText(line);
    case LineKind::Request:
        return ParseRequestLine(line).errorText;
    default:
        return "";
    }
}

// "00,00,...": count bytes, one field each.
std::string ZeroFields(std::size_t count)
{
    std::string line;
    for (std::size_t i = 0; i < count; ++i) line += i == 0 ? "00" : ",00";
    return line;
}

TEST(RequestFileText, EndsAtTheFirstNul)
{
    EXPECT_EQ(TextUpToNul(""), "");
    EXPECT_EQ(TextUpToNul("Loop\r\n"), "Loop\r\n");
    EXPECT_EQ(TextUpToNul("Sleep=1\r\n\0Loop\r\n"s), "Sleep=1\r\n");
    EXPECT_EQ(TextUpToNul("\0Loop"s), "");
}

TEST(RequestFileText, SplitsLinesAtEveryLf)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitRequestFileLines(""), Lines{});
    EXPECT_EQ(SplitRequestFileLines("Loop"), Lines{"Loop"});
    EXPECT_EQ(SplitRequestFileLines("a\r\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(SplitRequestFileLines("a\r\nb\r\n"), (Lines{"a", "b", ""}));
    EXPECT_EQ(SplitRequestFileLines("a\nb\rc\n"), (Lines{"a", "b\rc", ""}));
    EXPECT_EQ(SplitRequestFileLines("\r\n\r\n"), (Lines{"", "", ""}));
}

struct LineEndCase {
    std::string text;
    std::vector<std::string> lines; // as SplitRequestFileLines cuts the text
};

// Every LF ends a line, whatever the other lines of the file end with; the
// CR just before an LF goes with it, and a lone CR stays part of its line.
TEST(RequestFileText, EveryLfEndsALineInFilesOfEitherOrMixedLineEnds)
{
    using Lines = std::vector<std::string>;
    const std::vector<LineEndCase> cases = {
        {"", Lines{}},
        {"Loop", Lines{"Loop"}},
        {"a\nb\n", Lines{"a", "b", ""}},
        {"a\rb\nc", Lines{"a\rb", "c"}},
        {"a\n\nb", Lines{"a", "", "b"}},
        {"a\nb\r\nc", Lines{"a", "b", "c"}},
        {"a\r\nb\nc\r\n", Lines{"a", "b", "c", ""}},
        {"a\rb\r", Lines{"a\rb\r"}},
        {"a\r\r\nb", Lines{"a\r", "b"}},
    };
    for (const LineEndCase& c : cases) EXPECT_EQ(SplitRequestFileLines(c.text), c.lines) << c.text;
}

TEST(RequestFileText, LfOnlyFileReadsLineByLine)
{
    const std::string file = "# identity\nGWIPADDR=10.0.0.1,20004\nLogFileName=run.log\n02 80 00 00\nSleep=1000\n";
    std::vector<LineKind> kinds;
    for (const std::string& line : SplitRequestFileLines(TextUpToNul(file)))
        kinds.push_back(ClassifyLine(TrimWhiteSpace(line)));
    EXPECT_EQ(kinds, (std::vector<LineKind>{LineKind::Skip, LineKind::Gateway, LineKind::LogFile, LineKind::Request,
                                            LineKind::Sleep, LineKind::Skip}));
}

// A CR LF file with LF lines appended (as "echo >>" adds them): no line is
// lost inside another.
TEST(RequestFileText, MixedLineEndsLoseNoLine)
{
    const std::string file = "02 80 00 00\n82,A6,4E,0B,12,34,03,00\r\nSleep=1000\n";
    std::vector<std::string> lines = SplitRequestFileLines(file);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(ParseRequestLine(TrimWhiteSpace(lines[0])).ok);
    EXPECT_TRUE(ParseRequestLine(TrimWhiteSpace(lines[1])).ok);
    EXPECT_EQ(ClassifyLine(TrimWhiteSpace(lines[2])), LineKind::Sleep);
    EXPECT_EQ(KeywordValue(TrimWhiteSpace(lines[2])), "1000");
}

TEST(RequestFileText, NulCutsTheRestOfTheFile)
{
    const std::string file = "Loop\r\n02 80 00 00\0\r\nGWIPADDR=10.0.0.1,20004\r\n"s;
    EXPECT_EQ(SplitRequestFileLines(TextUpToNul(file)), (std::vector<std::string>{"Loop", "02 80 00 00"}));
}

// A file saved with a UTF-8 byte-order mark: the mark is skipped, at the
// start only.
TEST(RequestFileText, AByteOrderMarkIsNotPartOfTheFirstLine)
{
    const std::string file = "\xEF\xBB\xBFGWIPADDR=192.168.1.10,20004\r\nLoop\r\n";
    std::vector<std::string> lines = SplitRequestFileLines(TextUpToNul(file));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "GWIPADDR=192.168.1.10,20004");
    EXPECT_EQ(ClassifyLine(lines[0]), LineKind::Gateway);
    EXPECT_EQ(ClassifyLine(lines[1]), LineKind::Loop);
    EXPECT_EQ(SplitRequestFileLines("\xEF\xBB\xBF"), std::vector<std::string>{});
    const std::string inside = "Loop\r\n\xEF\xBB\xBFSleep=1";
    EXPECT_EQ(SplitRequestFileLines(inside)[1], "\xEF\xBB\xBFSleep=1");
}

struct KindCase {
    std::string line;
    LineKind kind;
};

class LineKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(LineKinds, Classify)
{
    EXPECT_EQ(ClassifyLine(GetParam().line), GetParam().kind) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Keywords, LineKinds,
    ::testing::Values(KindCase{"", LineKind::Skip}, KindCase{"#", LineKind::Skip},
                      KindCase{"# GWIPADDR=10.0.0.1,20004", LineKind::Skip},
                      KindCase{"GWIPADDR=10.0.0.1,20004", LineKind::Gateway},
                      KindCase{"gWiPaDdR=10.0.0.1,20004", LineKind::Gateway},
                      KindCase{"GWIPADDR", LineKind::Gateway},
                      KindCase{"GWIPADDR =10.0.0.1,20004", LineKind::Request},
                      KindCase{"GWIPADDRX=1", LineKind::Request}, KindCase{"GWIPADD=1", LineKind::Request},
                      KindCase{"LOGFILENAME=a.txt", LineKind::LogFile},
                      KindCase{"LogFileName", LineKind::LogFile}, KindCase{"sleep=5", LineKind::Sleep},
                      KindCase{"Sleep", LineKind::Sleep}, KindCase{"Sleep\t=5", LineKind::Request},
                      KindCase{"LOOP", LineKind::Loop}, KindCase{"loop=5", LineKind::Loop},
                      KindCase{"Loopy", LineKind::Request}, KindCase{"=Loop", LineKind::Request},
                      KindCase{"02 80 00 00", LineKind::Request}, KindCase{",,,", LineKind::Request}));

TEST(KeywordValue, EndsAtTheSecondEqualsSign)
{
    EXPECT_EQ(KeywordValue("Sleep"), std::nullopt);
    EXPECT_EQ(KeywordValue("Sleep="), "");
    EXPECT_EQ(KeywordValue("Sleep=1000"), "1000");
    EXPECT_EQ(KeywordValue("Sleep= 10 =20"), " 10 ");
    EXPECT_EQ(KeywordValue("LogFileName=logs\\a=b.txt"), "logs\\a");
    EXPECT_EQ(KeywordValue("LogFileName==b.txt"), "");
    EXPECT_EQ(KeywordValue("Loop=5"), "5");
}

TEST(KeywordValue, IsTakenFromTheTokenizerThatGaveTheKeyword)
{
    CStringTokenizer tokenizer("LogFileName=run1.txt", kKeywordSeparator);
    ASSERT_EQ(TakeKeywordKind(tokenizer), LineKind::LogFile);
    EXPECT_EQ(TakeKeywordValue(tokenizer), "run1.txt");
    EXPECT_EQ(TakeKeywordValue(tokenizer), std::nullopt);
}

struct GatewayCase {
    std::string value;
    bool ok;
    std::string address;
    std::string portText;
    int port;
};

class GatewayValues : public ::testing::TestWithParam<GatewayCase> {};

TEST_P(GatewayValues, Split)
{
    const GatewayCase& c = GetParam();
    std::optional<GatewayValue> gateway = SplitGatewayValue(c.value);
    ASSERT_EQ(gateway.has_value(), c.ok) << c.value;
    if (!gateway) return;
    EXPECT_EQ(gateway->address, c.address);
    EXPECT_EQ(gateway->portText, c.portText);
    EXPECT_EQ(gateway->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    AddressAndPort, GatewayValues,
    ::testing::Values(GatewayCase{"10.0.0.1,20004", true, "10.0.0.1", "20004", 20004},
                      GatewayCase{"10.0.0.1,", true, "10.0.0.1", "", 0},
                      GatewayCase{" 10.0.0.1 ,\t20004 ,9", true, " 10.0.0.1 ", "20004", 20004},
                      GatewayCase{"gw,20004x", true, "gw", "20004x", 20004},
                      GatewayCase{",5", true, "", "5", 5},
                      GatewayCase{"gw,abc", true, "gw", "abc", 0},
                      GatewayCase{"gw,-1", true, "gw", "-1", -1},
                      GatewayCase{"10.0.0.1", false, "", "", 0},
                      GatewayCase{"", false, "", "", 0}));

struct DecimalCase {
    std::string text;
    int value;
};

class Decimals : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(Decimals, ReadAsTheCLibraryDoesButSaturate)
{
    EXPECT_EQ(ReadDecimal(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Decimals,
    ::testing::Values(DecimalCase{"", 0}, DecimalCase{"0", 0}, DecimalCase{"1000", 1000},
                      DecimalCase{"00012", 12}, DecimalCase{"abc", 0}, DecimalCase{"20004x", 20004},
                      DecimalCase{"12 34", 12}, DecimalCase{"0x1A", 0}, DecimalCase{"  42", 42},
                      DecimalCase{" \t\n\v\f\r7", 7}, DecimalCase{"+5", 5}, DecimalCase{"-5", -5},
                      DecimalCase{"- 5", 0}, DecimalCase{"+-5", 0}, DecimalCase{"-", 0},
                      DecimalCase{"2147483647", INT_MAX}, DecimalCase{"2147483648", INT_MAX},
                      DecimalCase{"-2147483648", INT_MIN}, DecimalCase{"-2147483649", INT_MIN},
                      DecimalCase{"99999999999", 2147483647}, DecimalCase{"-99999999999", -2147483647 - 1},
                      DecimalCase{"000000000000000000000000000001", 1},
                      DecimalCase{"99999999999999999999999999999999999999", INT_MAX}));

struct RequestCase {
    std::string line;
    Bytes bytes;
    std::string error;
};

class RequestLines : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestLines, Parse)
{
    const RequestCase& c = GetParam();
    RequestLineResult result = ParseRequestLine(c.line);
    EXPECT_EQ(result.ok, c.error.empty()) << c.line;
    EXPECT_EQ(result.errorText, c.error);
    if (result.ok) {
        EXPECT_EQ(result.bytes, c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RequestLines,
    ::testing::Values(RequestCase{"02 80 00 00", {0x02, 0x80, 0x00, 0x00}, ""},
                      RequestCase{"0 2 8 0, 0000", {0x02, 0x80, 0x00, 0x00}, ""},
                      RequestCase{"82,A6,4E,0B,12,34,03,00", {0x82, 0xA6, 0x4E, 0x0B, 0x12, 0x34, 0x03, 0x00}, ""},
                      RequestCase{"a6,Ff,fF", {0xA6, 0xFF, 0xFF}, ""},
                      RequestCase{",,,", {}, ""},
                      RequestCase{"", {}, ""},
                      RequestCase{"01,,  ,02", {0x01, 0x02}, ""},
                      RequestCase{"028,000", {}, "Invalid request field: 028."},
                      RequestCase{"02,8", {}, "Invalid request field: 8."},
                      RequestCase{"0\t2", {}, "Invalid request field: 0\t2."},
                      RequestCase{"02, 0G ,zz", {}, "Invalid request field:  0G ."},
                      RequestCase{"0x02", {}, "Invalid request field: 0x02."},
                      RequestCase{"02;80", {}, "Invalid request field: 02;80."},
                      RequestCase{"GWIPADDR =10.0.0.1,20004", {}, "Invalid request field: GWIPADDR =10.0.0.1."}));

TEST(RequestLine, HoldsAtMost254Bytes)
{
    const std::string full = ZeroFields(254);
    RequestLineResult accepted = ParseRequestLine(full);
    EXPECT_TRUE(accepted.ok);
    EXPECT_EQ(accepted.bytes, Bytes(254, 0x00));
    EXPECT_TRUE(ParseRequestLine(full + ",, ,").ok);

    // The count is tested before the digits of the next pair.
    for (const char* tail : {",00", "00", ",zz", ",0", ",0000"}) {
        const std::string line = full + tail;
        RequestLineResult result = ParseRequestLine(line);
        EXPECT_FALSE(result.ok) << tail;
        EXPECT_EQ(result.errorText, "Invalid request: " + line + ".");
    }

    // The 254 bytes may lie in one field.
    std::string oneField(2 * 254, 'A');
    EXPECT_EQ(ParseRequestLine(oneField).bytes, Bytes(254, 0xAA));
    EXPECT_EQ(ParseRequestLine(oneField + "A").errorText, "Invalid request: " + oneField + "A.");
    // A field error before the limit is the one reported.
    EXPECT_EQ(ParseRequestLine("zz," + full).errorText, "Invalid request field: zz.");
}

TEST(RequestLine, IsReadFromTheCommaTokenizerTheRunnerHandsOn)
{
    const std::string line = "02 80 00 00";
    CStringTokenizer tokenizer(line, kFieldSeparator);
    RequestLineResult result = ReadRequestFields(tokenizer, line);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(CalcCheckByte(result.bytes.data(), static_cast<uint8_t>(result.bytes.size())), 0x82);
}

TEST(SyntaxErrorTexts, QuoteTheLine)
{
    EXPECT_EQ(InvalidRequestText("x y"), "Invalid request: x y.");
    EXPECT_EQ(InvalidRequestFieldText(" 0G"), "Invalid request field:  0G.");
    EXPECT_EQ(InvalidGatewayCmdText("GWIPADDR=1"), "Error: Invalid Gateway IPAddress Cmd: 'GWIPADDR=1'.");
    EXPECT_EQ(InvalidLogFileCmdText("LogFileName"), "Error: Invalid Log Message to File Cmd: 'LogFileName'.");
    EXPECT_EQ(InvalidSleepCmdText("Sleep"), "Error: Invalid Sleep Cmd: 'Sleep'.");
    // A "%" in the line is text, not a format.
    EXPECT_EQ(InvalidSleepCmdText("Sleep%s%n"), "Error: Invalid Sleep Cmd: 'Sleep%s%n'.");
}

struct SingleLineCase {
    std::string line;
    LineKind kind;
    std::string error;
};

class SingleLines : public ::testing::TestWithParam<SingleLineCase> {};

TEST_P(SingleLines, ReadAsDocumented)
{
    const SingleLineCase& c = GetParam();
    EXPECT_EQ(ClassifyLine(c.line), c.kind) << c.line;
    EXPECT_EQ(SyntaxError(c.line), c.error) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SingleLines,
    ::testing::Values(
        SingleLineCase{"gwipaddr=10.0.0.1,20004", LineKind::Gateway, ""},
        SingleLineCase{"GWIPADDR =10.0.0.1,20004", LineKind::Request, "Invalid request field: GWIPADDR =10.0.0.1."},
        SingleLineCase{"LogFileName=logs\\a=b.txt", LineKind::LogFile, ""},
        SingleLineCase{"GWIPADDR=10.0.0.1", LineKind::Gateway,
                       "Error: Invalid Gateway IPAddress Cmd: 'GWIPADDR=10.0.0.1'."},
        SingleLineCase{"GWIPADDR=", LineKind::Gateway, "Error: Invalid Gateway IPAddress Cmd: 'GWIPADDR='."},
        SingleLineCase{"GWIPADDR", LineKind::Gateway, "Error: Invalid Gateway IPAddress Cmd: 'GWIPADDR'."},
        SingleLineCase{"GWIPADDR=10.0.0.1,", LineKind::Gateway, ""},
        SingleLineCase{"LogFileName", LineKind::LogFile, "Error: Invalid Log Message to File Cmd: 'LogFileName'."},
        SingleLineCase{"LogFileName=", LineKind::LogFile, ""},
        SingleLineCase{"Sleep", LineKind::Sleep, "Error: Invalid Sleep Cmd: 'Sleep'."},
        SingleLineCase{"Sleep=", LineKind::Sleep, ""},
        SingleLineCase{"Loop=5", LineKind::Loop, ""},
        SingleLineCase{"0 2 8 0, 0000", LineKind::Request, ""},
        SingleLineCase{"028,000", LineKind::Request, "Invalid request field: 028."}));

TEST(SingleLines, ValuesRead)
{
    EXPECT_EQ(KeywordValue("LogFileName=logs\\a=b.txt"), "logs\\a");
    std::optional<GatewayValue> gateway = SplitGatewayValue(*KeywordValue("GWIPADDR=10.0.0.1,"));
    ASSERT_TRUE(gateway);
    EXPECT_EQ(gateway->port, 0);
    EXPECT_EQ(ReadDecimal(TrimWhiteSpace(*KeywordValue("Sleep="))), 0);
    EXPECT_EQ(ParseRequestLine("0 2 8 0, 0000").bytes, (Bytes{0x02, 0x80, 0x00, 0x00}));
}

TEST(ExampleFile, ReadsLineByLine)
{
    const std::string file =
        "# read the identity of the gateway\r\n"
        "GWIPADDR=192.168.1.10,20004\r\n"
        "LogFileName=run1.txt\r\n"
        "02 80 00 00\r\n"
        "Loop\r\n"
        "82,A6,4E,0B,12,34,03,00\r\n"
        "Sleep=1000\r\n";
    std::vector<std::string> lines = SplitRequestFileLines(TextUpToNul(file));
    ASSERT_EQ(lines.size(), 8u);
    std::vector<LineKind> kinds;
    for (const std::string& line : lines) kinds.push_back(ClassifyLine(TrimWhiteSpace(line)));
    EXPECT_EQ(kinds, (std::vector<LineKind>{LineKind::Skip, LineKind::Gateway, LineKind::LogFile, LineKind::Request,
                                            LineKind::Loop, LineKind::Request, LineKind::Sleep, LineKind::Skip}));

    std::optional<GatewayValue> gateway = SplitGatewayValue(*KeywordValue(lines[1]));
    ASSERT_TRUE(gateway);
    EXPECT_EQ(gateway->address, "192.168.1.10");
    EXPECT_EQ(gateway->port, 20004);
    EXPECT_EQ(KeywordValue(lines[2]), "run1.txt");

    RequestLineResult shortFrame = ParseRequestLine(lines[3]);
    ASSERT_TRUE(shortFrame.ok);
    EXPECT_EQ(CalcCheckByte(shortFrame.bytes.data(), static_cast<uint8_t>(shortFrame.bytes.size())), 0x82);
    RequestLineResult longFrame = ParseRequestLine(lines[5]);
    ASSERT_TRUE(longFrame.ok);
    EXPECT_EQ(CalcCheckByte(longFrame.bytes.data(), static_cast<uint8_t>(longFrame.bytes.size())), 0x44);
    EXPECT_EQ(ReadDecimal(TrimWhiteSpace(*KeywordValue(lines[6]))), 1000);
}

TEST(ExampleFile, BlankAndCommentLinesOnlyRunNothing)
{
    const std::string file = "\r\n   \r\n\t# note\r\n#GWIPADDR=1\r\n\v\f\r\n";
    for (const std::string& line : SplitRequestFileLines(file)) {
        EXPECT_EQ(ClassifyLine(TrimWhiteSpace(line)), LineKind::Skip) << line;
    }
}

}  // namespace
