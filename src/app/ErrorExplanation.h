#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What an explanation may name besides the message itself.
struct ErrorExplanationContext {
    // The gateway the exchange went to, "a.b.c.d:port" (empty: not known).
    std::string gateway;
    uint32_t sendTimeoutMs = 30000;
    uint32_t receiveTimeoutMs = 30000;
    // The size of the last reply taken, when known.
    std::optional<std::size_t> replyLength;
};

// The words for the error numbers and internal names in a message text (one
// message, stamped or not, of one or more lines): the client's "... failed.
// Error: N." and "..., error: N.", the refusals of a reply ("CHartResponse
// Error: Invalid arguments.", "Unsupported Response Message Version: N.",
// "Unsupported Response Message Id: N.") and the log's "Failed creating or
// opening the FILE, Exception: N". Several are joined with "; ". Gives an
// empty text when the message holds none of them. Pure; never throws but
// std::bad_alloc.
std::string ExplainErrorText(const std::string& text, const ErrorExplanationContext& context);

// The message that follows such a text: "Explained: " and the explanation.
inline std::string ExplainedText(const std::string& explanation)
{
    return "Explained: " + explanation;
}
