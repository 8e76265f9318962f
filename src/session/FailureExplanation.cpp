#include "session/FailureExplanation.h"

#include <cerrno>
#include <system_error>

#include "bytes/DecimalText.h"

namespace {

// A time-out as people say it: whole seconds in s, anything else in ms.
std::string DurationText(uint32_t milliseconds)
{
    std::string text;
    if (milliseconds >= 1000 && milliseconds % 1000 == 0) {
        AppendDecimal(text, static_cast<long long>(milliseconds / 1000));
        return text + " s";
    }
    AppendDecimal(text, static_cast<long long>(milliseconds));
    return text + " ms";
}

std::string GatewayText(const ExplanationContext& context)
{
    return context.gateway.empty() ? std::string("the gateway's address") : context.gateway;
}

// What the system's words for an error number are, as a last resort.
std::string SystemWords(int error)
{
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
    case 0:
        return "the reply was empty (0 bytes)";
    case ECONNREFUSED:
        return "nothing is listening on " + gateway + " (is the gateway running?)";
    case EAGAIN:
    case ETIMEDOUT:
        return receiving ? "no reply within " + DurationText(context.receiveTimeoutMs)
                         : "the request could not be sent within " + DurationText(context.sendTimeoutMs);
    case EMSGSIZE:
        return receiving ? "the reply was larger than 511 bytes" : "the request was too large to send";
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return "the host of " + gateway + " cannot be reached";
    case ENETUNREACH:
    case ENETDOWN:
        return "there is no network route to " + gateway;
    case EACCES:
        return "sending to " + gateway + " is not allowed (is it a broadcast address?)";
    case EPERM:
        return "a firewall rule refused the datagram to " + gateway;
    case EBADF:
        return "the socket to the gateway was closed";
    default:
        return SystemWords(error);
    }
}

// A log file that could not be created or opened, by its cause code.
std::string LogOpenError(int cause)
{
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

// The words for a refused reply.
std::string RefusedReply(const ExchangeFailure& failure)
{
    std::string text;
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
    if (!failure.replyLength) return text + "fewer than 8 bytes)";
    AppendDecimal(text, static_cast<long long>(*failure.replyLength));
    return text + (*failure.replyLength == 1 ? " byte)" : " bytes)");
}

} // namespace

std::string ExplainExchangeFailure(const ExchangeFailure& failure, const ExplanationContext& context)
{
    if (failure.IsCancelled()) return std::string();
    switch (failure.stage) {
    case ExchangeStage::SocketSendTimeout:
    case ExchangeStage::SocketReceiveTimeout:
        return SystemWords(failure.error);
    case ExchangeStage::Send:
        return ExchangeError(failure.error, false, context);
    case ExchangeStage::Receive:
        return ExchangeError(failure.error, true, context);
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
        if (failure.IsRequestSide() != requestSide) continue;
        std::string part = ExplainExchangeFailure(failure, context);
        if (!part.empty()) explanation += (explanation.empty() ? "" : "; ") + part;
    }
    return explanation;
}

std::string ExplainLogOpenFailure(const FileFailure& failure)
{
    return LogOpenError(failure.cause);
}
