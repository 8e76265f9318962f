#include "transcript/MessageRendering.h"

#include "log/Timestamp.h"

void AppendRequestRendering(std::string& text, std::string& prefix, const CHartMessage& request, const LocalTime& at)
{
    // "<stamp> Request: " and the rendering's own space: two spaces before the header.
    prefix.clear();
    AppendTimestamp(prefix, at, "Request: ");
    request.AppendTo(text, prefix);
}

void AppendResponseRendering(std::string& text, std::string& prefix, const CHartMessage& response,
                             const LocalTime& at)
{
    prefix.clear();
    AppendTimestamp(prefix, at, "Response:");
    response.AppendTo(text, prefix);
}
