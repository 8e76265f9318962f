#include "client/DroppedReply.h"

#include "text/Format.h"

std::string DroppedReplyText(const DroppedReply& dropped, std::string_view howToTakeThem)
{
    const std::string source = dropped.source.ToString();
    return FormatText("Dropped a reply from %s with transaction id %u while awaiting transaction id %u "
                      "(a late, repeated or forged reply); if the gateway does not echo transaction ids, %.*s.",
                      source.c_str(), static_cast<unsigned>(dropped.tranId),
                      static_cast<unsigned>(dropped.awaitedTranId), static_cast<int>(howToTakeThem.size()),
                      howToTakeThem.data());
}
