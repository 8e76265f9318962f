#pragma once

#include <string>

#include "messages/HartMessage.h"
#include "platform/Clock.h"

// The one rendering of a message in the transcript: "<stamp> Request:  <message>"
// for a request (its stamp the start of its send), "<stamp> Response: <message>"
// for a response (its stamp its arrival), appended to text in place (a
// text that keeps its room allocates nothing).
void AppendRequestRendering(std::string& text, const CHartMessage& request, const LocalTime& at);
void AppendResponseRendering(std::string& text, const CHartMessage& response, const LocalTime& at);
