#pragma once

#include <cstdint>
#include <string>

#include "session/PublishedFlaw.h"

// The transcript's lines about published messages.

// The words for a flawed published message, with how many have come so far
// (count, this one included), as one sentence ending with a period, e.g.
// "Published message with a wrong check byte (3 so far): its values are not
// taken."; empty for None.
std::string PublishedFlawText(PublishedFlaw flaw, uint64_t count);

// The words for published messages that came but are not shown one by one
// (the most shown between two replies is bounded): "12 more published
// messages came (40 in all); not shown one by one, their values are recorded."
std::string PublishedNotShownText(uint64_t notShown, uint64_t total);

// The words for flawed ones among those not shown: "3 of them were flawed
// (9 flawed in all); their values are not taken."
std::string PublishedFlawedNotShownText(uint64_t flawed, uint64_t total);
