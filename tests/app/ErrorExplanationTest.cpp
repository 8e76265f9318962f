// The words for the error numbers and internal names of a message, from a
// table: the message as it is shown, the context, and what follows it.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "app/ErrorExplanation.h"

namespace {

struct ExplanationCase {
    const char* name;
    std::string text;
    std::string explanation; // empty: nothing to explain
};

void PrintTo(const ExplanationCase& c, std::ostream* out)
{
    *out << c.name;
}

ErrorExplanationContext Context()
{
    ErrorExplanationContext context;
    context.gateway = "127.0.0.1:20009";
    context.replyLength = 5;
    return context;
}

const std::string kStamp = "03/05/2026 07:04:09:08 ";
const std::string kReceiveFailed = kStamp + "Get HART Response failed. Error: ";
const std::string kClose = "\r\n" + kStamp + "Failed getting Hart Response.  Close the Veln socket..";

class ErrorExplanationTest : public ::testing::TestWithParam<ExplanationCase> {};

TEST_P(ErrorExplanationTest, SaysTheNumberInWords)
{
    EXPECT_EQ(ExplainErrorText(GetParam().text, Context()), GetParam().explanation);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorExplanationTest,
    ::testing::Values(
        ExplanationCase{"Refused", kReceiveFailed + "111.." + kClose,
                        "nothing is listening on 127.0.0.1:20009 (is the gateway running?)"},
        ExplanationCase{"TimedOut", kReceiveFailed + "11.." + kClose, "no reply within 30 s"},
        ExplanationCase{"Oversized", kReceiveFailed + "90..", "the reply was larger than 511 bytes"},
        ExplanationCase{"Empty", kReceiveFailed + "0..", "the reply was empty (0 bytes)"},
        ExplanationCase{"HostUnreachable", kReceiveFailed + "113..", "the host of 127.0.0.1:20009 cannot be reached"},
        ExplanationCase{"OtherNumber", kReceiveFailed + "5..", "error 5 of the system: Input/output error"},
        ExplanationCase{"SendRefused", kStamp + "Send HART Request failed. Error: 111..",
                        "nothing is listening on 127.0.0.1:20009 (is the gateway running?)"},
        ExplanationCase{"SendTimedOut", kStamp + "Send HART Request failed. Error: 11..",
                        "the request could not be sent within 30 s"},
        ExplanationCase{"SendNotAllowed", kStamp + "Send HART Request failed. Error: 13..",
                        "sending to 127.0.0.1:20009 is not allowed (is it a broadcast address?)"},
        ExplanationCase{"SocketOption", kStamp + "Failed setting socket send timeout option, error: 22..",
                        "error 22 of the system: Invalid argument"},
        ExplanationCase{"TooShort", kStamp + "CHartResponse Error: Invalid arguments..",
                        "the reply was too short to be a message (5 bytes)"},
        ExplanationCase{"WrongVersion", kStamp + "Unsupported Response Message Version: 2..",
                        "the reply's first byte, its message version, is 2; this program reads version 1 only"},
        ExplanationCase{"WrongMessageId", kStamp + "Unsupported Response Message Id: 5..",
                        "the reply's message id is 5; this program reads ids 0 to 4 only"},
        ExplanationCase{"LogHeld", kStamp + "Failed creating or opening the loop-read-pv.log, Exception: 11\r\n.",
                        "another program holds the log file open"},
        ExplanationCase{"LogFolderMissing", "Failed creating or opening the a/b.log, Exception: 3\r\n",
                        "the log file's folder does not exist, or its name is not valid"},
        ExplanationCase{"LogNoPermission", "Failed creating or opening the b.log, Exception: 5\r\n",
                        "there is no permission to write the log file or its folder"},
        ExplanationCase{"LogOther", "Failed creating or opening the b.log, Exception: 1\r\n",
                        "the system could not open the log file"},
        // The session's failure: the receive line, then the session's own.
        ExplanationCase{"TwoInOneMessage",
                        kReceiveFailed + "111..\r\n" + kStamp + "Send HART Request failed. Error: 90..",
                        "nothing is listening on 127.0.0.1:20009 (is the gateway running?); "
                        "the request was too large to send"},
        ExplanationCase{"WordsAlready", kStamp + "Invalid Ip Address..", ""},
        ExplanationCase{"ARendering", kStamp + "Response: HartMessage Header: Ver: 1, MsgType: 1, MsgId: 3", ""},
        ExplanationCase{"NoNumber", kReceiveFailed + "x..", ""},
        ExplanationCase{"Nothing", "", ""}),
    [](const ::testing::TestParamInfo<ExplanationCase>& info) { return std::string(info.param.name); });

TEST(ErrorExplanationContextTest, TheTimeOutAndTheReplySizeAsTheyWere)
{
    ErrorExplanationContext context;
    context.receiveTimeoutMs = 300;
    EXPECT_EQ(ExplainErrorText("Get HART Response failed. Error: 11.", context), "no reply within 300 ms");
    EXPECT_EQ(ExplainErrorText("Get HART Response failed. Error: 111.", context),
              "nothing is listening on the gateway's address (is the gateway running?)");
    EXPECT_EQ(ExplainErrorText("CHartResponse Error: Invalid arguments.", context),
              "the reply was too short to be a message (fewer than 8 bytes)");
    context.replyLength = 1;
    EXPECT_EQ(ExplainErrorText("CHartResponse Error: Invalid arguments.", context),
              "the reply was too short to be a message (1 byte)");
}

TEST(ErrorExplanationContextTest, TheMessageFollowingIt)
{
    EXPECT_EQ(ExplainedText("no reply within 30 s"), "Explained: no reply within 30 s");
}

} // namespace
