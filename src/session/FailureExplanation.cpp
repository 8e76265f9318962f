#include "session/FailureExplanation.h"

#include <cerrno>
#include <system_error>

#include "bytes/DecimalText.h"
#include "text/Format.h"
#include "text/TextTrim.h"

namespace {

// A time-out as people say it: whole seconds in s, anything else in ms.
std::string DurationText(uint32_t milliseconds)
{
    std::string text;
    // Both tests are needed: 0 passes the second alone and would read "0 s". 30000 gives "30 s",
    // while 1500 stays "1500 ms", so no fraction is cut off.
    if (milliseconds >= 1000 && milliseconds % 1000 == 0) {
        AppendDecimal(text, static_cast<long long>(milliseconds / 1000));
        return text + " s";
    }
    AppendDecimal(text, static_cast<long long>(milliseconds));
    return text + " ms";
}

std::string GatewayText(const ExplanationContext& context)
{
    // The fallback has to read well in the middle of a sentence, as in "nothing is listening on
    // the gateway's address".
    return context.gateway.empty() ? std::string("the gateway's address") : context.gateway;
}

// What the system's words for an error number are, as a last resort.
std::string SystemWords(int error)
{
    // The number goes in beside the words, so the error can still be looked up when the system's
    // text says little.
    std::string number;
    AppendDecimal(number, static_cast<long long>(error));
    return "error " + number + " of the system: " +
           std::error_code(error, std::generic_category()).message();
}

// A failed send or receive of the client, by its error number.
std::string ExchangeError(int error, bool receiving, const ExplanationContext& context)
{
    const std::string gateway = GatewayText(context);
    switch (error) {
    // Zero is no error number: it stands for a receive that ended without an error but brought no
    // bytes.
    case 0:
        return "the reply was empty (0 bytes)";
    case ECONNREFUSED:
        return "nothing is listening on " + gateway + " (is the gateway running?)";
    // A socket with a time-out set reports its expiry as EAGAIN, the same number as a wait that
    // would block. The direction decides which of the two time-outs is quoted.
    case EAGAIN:
    case ETIMEDOUT:
        return receiving ? "no reply within " + DurationText(context.receiveTimeoutMs)
                         : "the request could not be sent within " + DurationText(context.sendTimeoutMs);
    // The 511 is part of the text, not taken from a constant, so it does not follow a change of
    // the receive limit.
    case EMSGSIZE:
        return receiving ? "the reply was larger than 511 bytes" : "the request was too large to send";
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return "the host of " + gateway + " cannot be reached";
    case ENETUNREACH:
    case ENETDOWN:
        return "there is no network route to " + gateway;
    // Linux gives EACCES for a datagram to a broadcast address when the socket has not asked for
    // broadcasts, hence the question.
    case EACCES:
        return "sending to " + gateway + " is not allowed (is it a broadcast address?)";
    case EPERM:
        return "a firewall rule refused the datagram to " + gateway;
    case EBADF:
        return "the socket to the gateway was closed";
    // A stream has no datagram borders: the byte count alone tells where the next message starts.
    // A count below the 8 bytes of the shortest message leaves no place to read on from.
    case EBADMSG:
        return "a message over the connection gave a byte count below 8, so the stream cannot be followed: the "
               "connection is ended";
    case ECONNRESET:
        return "the gateway closed the connection";
    case EPROTO:
        return "the secured session with " + gateway + " could not be set up";
    default:
        return SystemWords(error);
    }
}

// A log file that could not be created or opened, by the system's error
// number; empty for a number without words of its own here.
std::string LogOpenErrno(int error)
{
    // The words are for a file being created or written, so ENOENT blames the folder: a missing
    // file would simply have been created. The empty string of the default tells
    // ExplainLogOpenFailure to use SystemWords.
    switch (error) {
    case ENOENT:
        return "the log file's folder does not exist";
    case ENOTDIR:
        return "a part of the log file's path is not a folder";
    case ENAMETOOLONG:
        return "the log file's name is too long";
    case ELOOP:
        return "the log file's path has too many symbolic links";
    case EACCES:
    case EPERM:
        return "there is no permission to write the log file or its folder";
    case EROFS:
        return "the file system is read-only";
    case ETXTBSY:
        return "the log file is a program that is running";
    case EMFILE:
        return "the program has too many files open";
    case ENFILE:
        return "the system has too many files open";
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EFBIG:
        return "the log file has reached the largest size allowed";
    case EISDIR:
        return "the name is a folder";
    case ENXIO:
    case ENODEV:
        return "the name is not a regular file";
    case EIO:
        return "the disk reported an input/output error";
    // This is what a lock asked for without waiting gives while someone else holds it.
    case EWOULDBLOCK:
        return "another program holds the log file open";
    case ENOLCK:
        return "the system has no room left for file locks";
    default:
        return std::string();
    }
}

// A log file that could not be created or opened, by its cause code (a
// failure that has no error number of the system).
std::string LogOpenCause(int cause)
{
    // Coarser than LogOpenErrno, as one cause can cover several error numbers. The default has
    // words too, so the result is never empty.
    switch (cause) {
    case kFileCauseFileNotFound:
    case kFileCauseBadPath:
        return "the log file's folder does not exist, or its name is not valid";
    case kFileCauseTooManyOpenFiles:
        return "the program has too many files open";
    case kFileCauseAccessDenied:
        return "there is no permission to write the log file or its folder";
    case kFileCauseInvalidFile:
        return "the name is a folder or not a regular file";
    case kFileCauseHardIo:
        return "the disk reported an input/output error";
    case kFileCauseSharingViolation:
        return "another program holds the log file open";
    case kFileCauseLockViolation:
        return "the system has no room left for file locks";
    case kFileCauseDiskFull:
        return "the disk is full";
    default:
        return "the system could not open the log file";
    }
}

// What a session-initiate reply's status says, for the statuses whose
// meaning is certain: 15, all the gateway's sessions are taken (as the
// gateway simulator gives it when every slot is held). Any other status is
// said as its number.
struct SessionStatusWords {
    uint8_t status;
    const char* words;
};
// A status gets its own words by a row here; its advice is chosen apart from that, in
// SessionStatusAdvice.
constexpr SessionStatusWords kSessionStatusWords[] = {
    {15, "the gateway has no free session"},
};

// What to do about a refused session, where there is something to do.
const char* SessionStatusAdvice(uint8_t status)
{
    // With nullptr ExplainSessionStatus ends after the status number, without a colon.
    return status == 15 ? "close another client's session or wait for its inactivity time" : nullptr;
}

// The words for a refused reply.
std::string RefusedReply(const ExchangeFailure& failure)
{
    std::string text;
    // Version and MessageId return from inside the switch; TooShort leaves it for the length text
    // below.
    switch (failure.refusal) {
    case ResponseRefusal::Version:
        text = "the reply's first byte, its message version, is ";
        AppendDecimal(text, static_cast<long long>(failure.refusedValue));
        return text + "; this program reads version 1 only";
    case ResponseRefusal::MessageId:
        text = "the reply's message id is ";
        AppendDecimal(text, static_cast<long long>(failure.refusedValue));
        return text + "; this program reads ids 0 to 4 only";
    case ResponseRefusal::TooShort:
        break;
    }
    text = "the reply was too short to be a message (";
    // The length is optional. Without one only the limit can be told; with one the text ends in
    // "(1 byte)" or, for 5, "(5 bytes)".
    if (!failure.replyLength) return text + "fewer than 8 bytes)";
    AppendDecimal(text, static_cast<long long>(*failure.replyLength));
    return text + (*failure.replyLength == 1 ? " byte)" : " bytes)");
}

} // namespace

std::string ExplainExchangeFailure(const ExchangeFailure& failure, const ExplanationContext& context)
{
    // Tested before the stage, because a cancelled wait carries a stage and a number as well:
    // CancelledRepeat makes one of Receive and ECANCELED, which would otherwise come out as the
    // system's words.
    if (failure.IsCancelled()) return std::string();
    switch (failure.stage) {
    // These stages bypass ExchangeError, whose words tell of a message sent or awaited and would
    // mislead here.
    case ExchangeStage::SocketSendTimeout:
    case ExchangeStage::SocketReceiveTimeout:
        return SystemWords(failure.error);
    case ExchangeStage::Send:
        return ExchangeError(failure.error, false, context);
    case ExchangeStage::Receive:
        return ExchangeError(failure.error, true, context);
    case ExchangeStage::Resolve:
        // The name as it was asked for is used, not context.gateway, since it is the name that
        // failed.
        if (context.addressAsked.empty()) return "the gateway's name does not resolve to an IPv4 address";
        return "the name '" + context.addressAsked + "' does not resolve to an IPv4 address";
    case ExchangeStage::Reply:
        break;
    }
    return RefusedReply(failure);
}

std::string ExplainExchangeFailures(const std::vector<ExchangeFailure>& failures, bool requestSide,
                                    const ExplanationContext& context)
{
    std::string explanation;
    for (const ExchangeFailure& failure : failures) {
        // A failure is on one side only, so a call with true and one with false together cover
        // each failure once, in the order of the list.
        if (failure.IsRequestSide() != requestSide) continue;
        std::string part = ExplainExchangeFailure(failure, context);
        // The separator goes in only between parts that have words, so a cancelled wait in the
        // list leaves no stray "; ".
        if (!part.empty()) explanation += (explanation.empty() ? "" : "; ") + part;
    }
    return explanation;
}

std::string ExplainLogOpenFailure(const FileFailure& failure)
{
    // The error number tells more than the cause made from it (a read-only
    // file system and a missing permission share cause 5).
    if (failure.osError == 0) return LogOpenCause(failure.cause);
    std::string words = LogOpenErrno(failure.osError);
    return words.empty() ? SystemWords(failure.osError) : words;
}

std::string ExplainConnectArguments(const std::string& address, int port)
{
    // Both arguments are checked, so two mistakes are told at once: a blank address with port 0
    // gives "the gateway's address is empty; the port 0 is not one of 1 to 65535".
    std::string words;
    // Trimmed as the client trims it.
    if (TrimWhiteSpace(address).empty()) words = "the gateway's address is empty";
    if (port < 1 || port > 65535) {
        if (!words.empty()) words += "; ";
        words += "the port ";
        AppendDecimal(words, static_cast<long long>(port));
        words += " is not one of 1 to 65535";
    }
    return words;
}

std::string ExplainSessionStatus(uint8_t status)
{
    // These general words stay unless the table has the status. Status 3 gives "the gateway
    // refused the session (status 3)"; for 15 the table's words replace them and the advice
    // follows the number.
    std::string words = "the gateway refused the session";
    for (const SessionStatusWords& entry : kSessionStatusWords)
        if (entry.status == status) words = entry.words;
    words += " (status ";
    AppendDecimal(words, static_cast<long long>(status));
    words += ")";
    if (const char* advice = SessionStatusAdvice(status)) words += std::string(": ") + advice;
    return words;
}

std::string ExplainRequestFileOpenFailure(int osError)
{
    // Kept apart from LogOpenErrno because this file is read, not created: ENOENT means the file
    // itself is missing. The default goes straight to SystemWords, so the result is never empty.
    switch (osError) {
    case ENOENT:
        return "the request file does not exist";
    case EISDIR:
        return "the name is a folder, not a request file";
    case ENOTDIR:
        return "a part of the request file's path is not a folder";
    case EACCES:
    case EPERM:
        return "there is no permission to read the request file";
    case ENAMETOOLONG:
        return "the request file's name is too long";
    case ELOOP:
        return "the request file's path has too many symbolic links";
    case EMFILE:
        return "the program has too many files open";
    case ENFILE:
        return "the system has too many files open";
    case ENXIO:
    case ENODEV:
        return "the name is a device that cannot be read";
    default:
        return SystemWords(osError);
    }
}

std::string ExplainBusyReply(uint8_t responseCode, BusyReplyHandling handling, uint32_t repeatLimitMs)
{
    std::string words;
    switch (responseCode) {
    case 32:
        words = "the gateway or the device is busy (32) and did not take the request; it takes it when it is sent "
                "again";
        break;
    case 33:
        words = "the gateway took the request and is asking the device (delayed response initiated, 33); the "
                "answer comes to the same request sent again";
        break;
    case 34:
        words = "the gateway is still asking the device (delayed response running, 34); the answer comes to the "
                "same request sent again";
        break;
    default:
        return words;
    }
    switch (handling) {
    case BusyReplyHandling::Repeated:
        return words + "; the program sends it again while the reply says so, for up to " +
               DurationText(repeatLimitMs);
    case BusyReplyHandling::RepeatsEnded:
        return words + "; it was sent again for up to " + DurationText(repeatLimitMs) +
               " and the answer did not come: the device may need longer, or the gateway lost the request";
    case BusyReplyHandling::NotRepeated:
        break;
    }
    return words + "; with --no-retry-busy (in the window: \"Repeat busy and delayed replies\" off in the "
                   "connection settings) the program does not send it again, so its answer is not read";
}

std::string BusyNotRepeatedWords(uint8_t responseCode)
{
    return "a reply said busy or delayed (" + std::to_string(responseCode) +
           ") and, with --no-retry-busy, such requests are not sent again: the answers they promise are not read";
}

std::string ExchangeFailureText(const ExchangeFailure& failure)
{
    switch (failure.stage) {
    case ExchangeStage::SocketSendTimeout:
        return FormatText("Failed setting socket send timeout option, error: %d.", failure.error);
    case ExchangeStage::SocketReceiveTimeout:
        return FormatText("Failed setting socket receive timeout option, error: %d.", failure.error);
    case ExchangeStage::Send:
        if (failure.IsCancelled()) return "Send HART Request cancelled by the user.";
        return FormatText("Send HART Request failed. Error: %d.", failure.error);
    case ExchangeStage::Receive:
        if (failure.IsCancelled()) return "Get HART Response cancelled by the user.";
        return FormatText("Get HART Response failed. Error: %d.", failure.error);
    case ExchangeStage::Resolve:
        return "Invalid Ip Address.";
    case ExchangeStage::Reply:
        break;
    }
    return ResponseRefusalText(failure.refusal, failure.refusedValue);
}

const char* ExchangeStageName(ExchangeStage stage)
{
    switch (stage) {
    case ExchangeStage::SocketSendTimeout:
        return "socket_send_timeout";
    case ExchangeStage::SocketReceiveTimeout:
        return "socket_receive_timeout";
    case ExchangeStage::Send:
        return "send";
    case ExchangeStage::Receive:
        return "receive";
    case ExchangeStage::Reply:
        return "reply";
    case ExchangeStage::Resolve:
        return "resolve";
    }
    return "receive";
}
