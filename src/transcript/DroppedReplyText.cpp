#include "transcript/DroppedReplyText.h"

#include "text/Format.h"

std::string DroppedReplyText(const DroppedReply& dropped, std::string_view howToTakeThem)
{
    const std::string source = dropped.source.ToString();
    switch (dropped.reason) {
    case DropReason::NotTheReply:
        return FormatText("Dropped a datagram from %s that is not the awaited reply from port %u (a stray or forged "
                          "datagram); replies are taken from another port only when they are the awaited reply in "
                          "every respect.",
                          source.c_str(), static_cast<unsigned>(dropped.awaitedPort));
    case DropReason::OtherPortWhileOpen:
        return FormatText("Dropped a reply from %s: the session's replies come from port %u (a repeated or forged "
                          "reply).",
                          source.c_str(), static_cast<unsigned>(dropped.awaitedPort));
    case DropReason::TransactionId:
        break;
    }
    return FormatText("Dropped a reply from %s with transaction id %u while awaiting transaction id %u "
                      "(a late, repeated or forged reply); if the gateway does not echo transaction ids, %.*s.",
                      source.c_str(), static_cast<unsigned>(dropped.tranId),
                      static_cast<unsigned>(dropped.awaitedTranId), static_cast<int>(howToTakeThem.size()),
                      howToTakeThem.data());
}
