// The words for a failure, from a table: the failure as a value, and what
// follows its lines. The lines themselves are made from the same value.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "session/FailureExplanation.h"

namespace {

struct ExplanationCase {
    const char* name;
    ExchangeFailure failure;
    std::string line;        // the client's line for it, unstamped
    std::string explanation; // empty: nothing to explain
};

void PrintTo(const ExplanationCase& c, std::ostream* out)
{
    *out << c.name;
}

ExplanationContext Context()
{
    ExplanationContext context;
    context.gateway = "127.0.0.1:20009";
    context.addressAsked = "gw.invalid";
    return context;
}

ExchangeFailure Refused(ResponseRefusal refusal, int value, std::size_t length)
{
    ExchangeFailure failure = ExchangeFailure::At(ExchangeStage::Reply);
    failure.refusal = refusal;
    failure.refusedValue = value;
    failure.replyLength = length;
    return failure;
}

ExchangeFailure EmptyReply()
{
    ExchangeFailure failure = ExchangeFailure::At(ExchangeStage::Receive, 0);
    failure.replyLength = 0;
    return failure;
}

class FailureExplanationTest : public ::testing::TestWithParam<ExplanationCase> {};

TEST_P(FailureExplanationTest, GivesTheLineAndSaysItInWords)
{
    EXPECT_EQ(ExchangeFailureText(GetParam().failure), GetParam().line);
    EXPECT_EQ(ExplainExchangeFailure(GetParam().failure, Context()), GetParam().explanation);
}

using Stage = ExchangeStage;

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureExplanationTest,
    ::testing::Values(
        ExplanationCase{"Refused", ExchangeFailure::At(Stage::Receive, ECONNREFUSED),
                        "Get HART Response failed. Error: 111.",
                        "nothing is listening on 127.0.0.1:20009 (is the gateway running?)"},
        ExplanationCase{"TimedOut", ExchangeFailure::At(Stage::Receive, EAGAIN), "Get HART Response failed. Error: 11.",
                        "no reply within 30 s"},
        ExplanationCase{"Oversized", ExchangeFailure::At(Stage::Receive, EMSGSIZE),
                        "Get HART Response failed. Error: 90.", "the reply was larger than 511 bytes"},
        ExplanationCase{"Empty", EmptyReply(), "Get HART Response failed. Error: 0.", "the reply was empty (0 bytes)"},
        ExplanationCase{"HostUnreachable", ExchangeFailure::At(Stage::Receive, EHOSTUNREACH),
                        "Get HART Response failed. Error: 113.", "the host of 127.0.0.1:20009 cannot be reached"},
        ExplanationCase{"OtherNumber", ExchangeFailure::At(Stage::Receive, EIO), "Get HART Response failed. Error: 5.",
                        "error 5 of the system: Input/output error"},
        ExplanationCase{"ReceiveCancelled", ExchangeFailure::At(Stage::Receive, ECANCELED),
                        "Get HART Response cancelled by the user.", ""},
        ExplanationCase{"StreamByteCountBelow8", ExchangeFailure::At(Stage::Receive, EBADMSG),
                        "Get HART Response failed. Error: 74.",
                        "a message over the connection gave a byte count below 8, so the stream cannot be followed: "
                        "the connection is ended"},
        ExplanationCase{"StreamClosed", ExchangeFailure::At(Stage::Receive, ECONNRESET),
                        "Get HART Response failed. Error: 104.", "the gateway closed the connection"},
        ExplanationCase{"HandshakeFailed", ExchangeFailure::At(Stage::Send, EPROTO),
                        "Send HART Request failed. Error: 71.",
                        "the secured session with 127.0.0.1:20009 could not be set up"},
        ExplanationCase{"SendRefused", ExchangeFailure::At(Stage::Send, ECONNREFUSED),
                        "Send HART Request failed. Error: 111.",
                        "nothing is listening on 127.0.0.1:20009 (is the gateway running?)"},
        ExplanationCase{"SendTimedOut", ExchangeFailure::At(Stage::Send, EAGAIN), "Send HART Request failed. Error: 11.",
                        "the request could not be sent within 30 s"},
        ExplanationCase{"SendNotAllowed", ExchangeFailure::At(Stage::Send, EACCES),
                        "Send HART Request failed. Error: 13.",
                        "sending to 127.0.0.1:20009 is not allowed (is it a broadcast address?)"},
        ExplanationCase{"SendCancelled", ExchangeFailure::At(Stage::Send, ECANCELED),
                        "Send HART Request cancelled by the user.", ""},
        ExplanationCase{"SocketOption", ExchangeFailure::At(Stage::SocketSendTimeout, EINVAL),
                        "Failed setting socket send timeout option, error: 22.",
                        "error 22 of the system: Invalid argument"},
        ExplanationCase{"ReceiveOption", ExchangeFailure::At(Stage::SocketReceiveTimeout, EINVAL),
                        "Failed setting socket receive timeout option, error: 22.",
                        "error 22 of the system: Invalid argument"},
        ExplanationCase{"TooShort", Refused(ResponseRefusal::TooShort, 0, 5), "CHartResponse Error: Invalid arguments.",
                        "the reply was too short to be a message (5 bytes)"},
        ExplanationCase{"OneByte", Refused(ResponseRefusal::TooShort, 0, 1), "CHartResponse Error: Invalid arguments.",
                        "the reply was too short to be a message (1 byte)"},
        ExplanationCase{"WrongVersion", Refused(ResponseRefusal::Version, 2, 13),
                        "Unsupported Response Message Version: 2.",
                        "the reply's first byte, its message version, is 2; this program reads version 1 only"},
        ExplanationCase{"NameNotResolved", ExchangeFailure::At(Stage::Resolve), "Invalid Ip Address.",
                        "the name 'gw.invalid' does not resolve to an IPv4 address"},
        ExplanationCase{"WrongMessageId", Refused(ResponseRefusal::MessageId, 5, 13),
                        "Unsupported Response Message Id: 5.",
                        "the reply's message id is 5; this program reads ids 0 to 4 only"}),
    [](const ::testing::TestParamInfo<ExplanationCase>& info) { return std::string(info.param.name); });

TEST(FailureExplanationContextTest, TheTimeOutsAndTheGatewayAsTheyWere)
{
    ExplanationContext context;
    context.receiveTimeoutMs = 300;
    context.sendTimeoutMs = 1500;
    EXPECT_EQ(ExplainExchangeFailure(ExchangeFailure::At(ExchangeStage::Receive, EAGAIN), context),
              "no reply within 300 ms");
    EXPECT_EQ(ExplainExchangeFailure(ExchangeFailure::At(ExchangeStage::Send, ETIMEDOUT), context),
              "the request could not be sent within 1500 ms");
    EXPECT_EQ(ExplainExchangeFailure(ExchangeFailure::At(ExchangeStage::Receive, ECONNREFUSED), context),
              "nothing is listening on the gateway's address (is the gateway running?)");
    ExchangeFailure unknownLength = ExchangeFailure::At(ExchangeStage::Reply);
    EXPECT_EQ(ExplainExchangeFailure(unknownLength, context),
              "the reply was too short to be a message (fewer than 8 bytes)");
}

TEST(FailureExplanationContextTest, OneSidesFailuresAreJoined)
{
    const std::vector<ExchangeFailure> failures = {
        ExchangeFailure::At(ExchangeStage::Send, EMSGSIZE),
        ExchangeFailure::At(ExchangeStage::Receive, ECONNREFUSED),
        ExchangeFailure::At(ExchangeStage::Receive, ECANCELED),
        ExchangeFailure::At(ExchangeStage::Receive, EMSGSIZE),
    };
    EXPECT_EQ(ExplainExchangeFailures(failures, true, Context()), "the request was too large to send");
    EXPECT_EQ(ExplainExchangeFailures(failures, false, Context()),
              "nothing is listening on 127.0.0.1:20009 (is the gateway running?); the reply was larger than 511 bytes");
    EXPECT_EQ(ExplainExchangeFailures({}, false, Context()), "");
}

struct LogCase {
    int cause;
    std::string explanation;
};

TEST(FailureExplanationLogTest, ALogFileThatCannotBeOpenedByItsCause)
{
    const std::vector<LogCase> cases = {
        {kFileCauseSharingViolation, "another program holds the log file open"},
        {kFileCauseBadPath, "the log file's folder does not exist, or its name is not valid"},
        {kFileCauseAccessDenied, "there is no permission to write the log file or its folder"},
        {kFileCauseGeneric, "the system could not open the log file"},
    };
    for (const LogCase& c : cases) EXPECT_EQ(ExplainLogOpenFailure(FileFailure{c.cause, 0}), c.explanation);
    EXPECT_EQ(ExplainedText("no reply within 30 s"), "Explained: no reply within 30 s");
}

struct LogErrnoCase {
    int osError;
    std::string explanation;
};

// The error number the failure carries is explained, not the cause made from
// it: a read-only file system and a missing permission share cause 5.
TEST(FailureExplanationLogTest, ALogFileThatCannotBeOpenedByItsErrorNumber)
{
    const std::vector<LogErrnoCase> cases = {
        {EROFS, "the file system is read-only"},
        {EACCES, "there is no permission to write the log file or its folder"},
        {EPERM, "there is no permission to write the log file or its folder"},
        {ENOSPC, "the disk is full"},
        {EDQUOT, "the disk quota is used up"},
        {EFBIG, "the log file has reached the largest size allowed"},
        {ENOENT, "the log file's folder does not exist"},
        {ENOTDIR, "a part of the log file's path is not a folder"},
        {ENAMETOOLONG, "the log file's name is too long"},
        {EISDIR, "the name is a folder"},
        {ENXIO, "the name is not a regular file"},
        {EMFILE, "the program has too many files open"},
        {ENFILE, "the system has too many files open"},
        {EIO, "the disk reported an input/output error"},
        {EWOULDBLOCK, "another program holds the log file open"},
        {ENOLCK, "the system has no room left for file locks"},
        {EOVERFLOW, "error " + std::to_string(EOVERFLOW) + " of the system: " + std::strerror(EOVERFLOW)},
    };
    for (const LogErrnoCase& c : cases) {
        SCOPED_TRACE(c.osError);
        const FileFailure failure{FileCauseFromErrno(c.osError), c.osError};
        EXPECT_EQ(ExplainLogOpenFailure(failure), c.explanation);
    }
    // The cause alone, when there is no error number: a name that is no
    // regular file.
    EXPECT_EQ(ExplainLogOpenFailure(FileFailure{kFileCauseInvalidFile, 0}),
              "the name is a folder or not a regular file");
}

struct ConnectArgumentsCase {
    std::string address;
    int port;
    std::string explanation; // empty: the client takes them
};

// Which argument the client's "Invalid argument in CVelnClient.Connect."
// refused, by the arguments' values.
TEST(FailureExplanationConnectTest, SaysWhichArgumentIsWrong)
{
    const std::vector<ConnectArgumentsCase> cases = {
        {"", 20004, "the gateway's address is empty"},
        {" \t\r\n", 20004, "the gateway's address is empty"},
        {"127.0.0.1", 0, "the port 0 is not one of 1 to 65535"},
        {"127.0.0.1", -1, "the port -1 is not one of 1 to 65535"},
        {"127.0.0.1", 65536, "the port 65536 is not one of 1 to 65535"},
        {"127.0.0.1", 99999, "the port 99999 is not one of 1 to 65535"},
        {"", 0, "the gateway's address is empty; the port 0 is not one of 1 to 65535"},
        {"127.0.0.1", 1, ""},
        {"gw", 65535, ""},
    };
    for (const ConnectArgumentsCase& c : cases) {
        SCOPED_TRACE(c.address + "," + std::to_string(c.port));
        EXPECT_EQ(ExplainConnectArguments(c.address, c.port), c.explanation);
    }
}

struct StatusCase {
    uint8_t status;
    std::string explanation;
};

TEST(FailureExplanationSessionTest, ARefusedSessionByItsStatus)
{
    const std::vector<StatusCase> cases = {
        {15, "the gateway has no free session (status 15): close another client's session or wait for its "
             "inactivity time"},
        {2, "the gateway refused the session (status 2)"},
        {200, "the gateway refused the session (status 200)"},
    };
    for (const StatusCase& c : cases) EXPECT_EQ(ExplainSessionStatus(c.status), c.explanation);
}

struct RequestFileCase {
    int osError;
    std::string explanation;
};

TEST(FailureExplanationRequestFileTest, ARequestFileThatCannotBeOpenedByItsErrorNumber)
{
    const std::vector<RequestFileCase> cases = {
        {ENOENT, "the request file does not exist"},
        {EISDIR, "the name is a folder, not a request file"},
        {EACCES, "there is no permission to read the request file"},
        {ENOTDIR, "a part of the request file's path is not a folder"},
        {EMFILE, "the program has too many files open"},
        {EOVERFLOW, "error " + std::to_string(EOVERFLOW) + " of the system: " + std::strerror(EOVERFLOW)},
    };
    for (const RequestFileCase& c : cases) {
        SCOPED_TRACE(c.osError);
        EXPECT_EQ(ExplainRequestFileOpenFailure(c.osError), c.explanation);
    }
}

} // namespace
