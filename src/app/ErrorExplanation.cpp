#include "app/ErrorExplanation.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "bytes/DecimalText.h"
#include "platform/FileError.h"

namespace {

// The number written right after a marker in the text, when there is one.
std::optional<long> NumberAfter(std::string_view text, std::string_view marker)
{
    std::size_t at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t start = at + marker.size();
    std::size_t end = start;
    if (end < text.size() && text[end] == '-') ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == start || (end == start + 1 && text[start] == '-')) return std::nullopt;
    return std::strtol(std::string(text.substr(start, end - start)).c_str(), nullptr, 10);
}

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

std::string GatewayText(const ErrorExplanationContext& context)
{
    return context.gateway.empty() ? std::string("the gateway's address") : context.gateway;
}

// What the system's words for an error number are, as a last resort.
std::string SystemWords(long error)
{
    std::string number;
    AppendDecimal(number, static_cast<long long>(error));
    return "error " + number + " of the system: " +
           std::error_code(static_cast<int>(error), std::generic_category()).message();
}

// A failed send or receive of the client, by its error number.
std::string ExchangeError(long error, bool receiving, const ErrorExplanationContext& context)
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
std::string LogOpenError(long cause)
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

// The explanation of one line of a message, or an empty text.
std::string ExplainLine(std::string_view line, const ErrorExplanationContext& context)
{
    if (auto error = NumberAfter(line, "Get HART Response failed. Error: ")) return ExchangeError(*error, true, context);
    if (auto error = NumberAfter(line, "Send HART Request failed. Error: "))
        return ExchangeError(*error, false, context);
    if (auto error = NumberAfter(line, " option, error: ")) return SystemWords(*error);
    if (line.find("CHartResponse Error: Invalid arguments.") != std::string_view::npos) {
        std::string text = "the reply was too short to be a message (";
        if (context.replyLength) {
            AppendDecimal(text, static_cast<long long>(*context.replyLength));
            return text + (*context.replyLength == 1 ? " byte)" : " bytes)");
        }
        return text + "fewer than 8 bytes)";
    }
    if (auto version = NumberAfter(line, "Unsupported Response Message Version: ")) {
        std::string text = "the reply's first byte, its message version, is ";
        AppendDecimal(text, static_cast<long long>(*version));
        return text + "; this program reads version 1 only";
    }
    if (auto id = NumberAfter(line, "Unsupported Response Message Id: ")) {
        std::string text = "the reply's message id is ";
        AppendDecimal(text, static_cast<long long>(*id));
        return text + "; this program reads ids 0 to 4 only";
    }
    if (line.find("Failed creating or opening the ") != std::string_view::npos) {
        if (auto cause = NumberAfter(line, ", Exception: ")) return LogOpenError(*cause);
    }
    return std::string();
}

} // namespace

std::string ExplainErrorText(const std::string& text, const ErrorExplanationContext& context)
{
    std::string explanation;
    std::string_view rest(text);
    for (;;) {
        std::size_t end = rest.find("\r\n");
        std::string part = ExplainLine(rest.substr(0, end), context);
        if (!part.empty()) explanation += (explanation.empty() ? "" : "; ") + part;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
    return explanation;
}
