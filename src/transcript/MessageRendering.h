#pragma once

#include <string>

#include "messages/HartMessage.h"
#include "platform/Clock.h"

// The one rendering of a message in the transcript: "<stamp> Request:  <message>"
// for a request (its stamp the start of its send), "<stamp> Response: <message>"
// for a response (its stamp its arrival), appended to text; prefix is the
// caller's buffer for the stamp, kept so that a rendering allocates nothing.
void AppendRequestRendering(std::string& text, std::string& prefix, const CHartMessage& request, const LocalTime& at);
void AppendResponseRendering(std::string& text, std::string& prefix, const CHartMessage& response,
                             const LocalTime& at);
