#pragma once

#include <string>
#include <string_view>

#include "client/DroppedReply.h"

// The words for a dropped reply, as one sentence without a line end. For a
// transaction id, with how to have such replies taken (howToTakeThem, e.g.
// "run with --any-transaction-id"): "Dropped a reply from 127.0.0.1:20004
// with transaction id 7 while awaiting transaction id 9 (a late, repeated or
// forged reply); if the gateway does not echo transaction ids,
// <howToTakeThem>." For another port: "Dropped a datagram from
// 127.0.0.1:40000 that is not the awaited reply from port 20004 (a stray or
// forged datagram); replies are taken from another port only when they are
// the awaited reply in every respect."
std::string DroppedReplyText(const DroppedReply& dropped, std::string_view howToTakeThem);
