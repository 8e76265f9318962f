#include "transcript/MessageRendering.h"

#include <string_view>

#include "log/Timestamp.h"

// The stamp and its label go straight into the text, followed by the
// message's rendering without a prefix of its own.
void AppendRequestRendering(std::string& text, const CHartMessage& request, const LocalTime& at)
{
    // "<stamp> Request: " and the rendering's own space: two spaces before the header.
    AppendTimestamp(text, at, "Request:  ");
    request.AppendTo(text, std::string_view());
}

void AppendResponseRendering(std::string& text, const CHartMessage& response, const LocalTime& at)
{
    AppendTimestamp(text, at, "Response: ");
    response.AppendTo(text, std::string_view());
}
