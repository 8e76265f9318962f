#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/ExchangeFailure.h"
#include "platform/FileError.h"

// The line of a failure, unstamped (as the transcript shows it and the
// records carry it): "Send HART Request
// failed. Error: 11.", "Get HART Response cancelled by the user.", a refused
// reply's text, ...
std::string ExchangeFailureText(const ExchangeFailure& failure);

// The stage's name for records that carry a failure as data: "send",
// "receive", "reply", "resolve", "socket_send_timeout",
// "socket_receive_timeout".
const char* ExchangeStageName(ExchangeStage stage);

// What an explanation may name besides the failure itself.
struct ExplanationContext {
    // The gateway the exchange went to, "a.b.c.d:port" (empty: not known).
    std::string gateway;
    // The gateway's address as the session was asked to connect to it
    // (trimmed; empty: not known).
    std::string addressAsked;
    uint32_t sendTimeoutMs = 30000;
    uint32_t receiveTimeoutMs = 30000;
};

// The words for a failed exchange: "no reply within 30 s", "nothing is
// listening on 127.0.0.1:20004 (is the gateway running?)", ... Empty for a
// wait the user cancelled (its line is in words already). Pure.
std::string ExplainExchangeFailure(const ExchangeFailure& failure, const ExplanationContext& context);

// The words for the failures of one side of an exchange (request side, or
// response side), joined with "; "; empty when there are none to explain.
std::string ExplainExchangeFailures(const std::vector<ExchangeFailure>& failures, bool requestSide,
                                    const ExplanationContext& context);

// The words for a log file that could not be created or opened, made from
// the system's error number ("the file system is read-only"), or from the
// cause code when the failure has none ("the name is a folder or not a
// regular file"); a number without words of its own gives the system's
// ("error 122 of the system: ..."). Pure.
std::string ExplainLogOpenFailure(const FileFailure& failure);

// The words for the arguments of a connect that the client refuses with
// "Invalid argument in CVelnClient.Connect.": which of them is wrong (an empty
// address, a port outside 1 to 65535); empty when both are right. Pure.
std::string ExplainConnectArguments(const std::string& address, int port);

// The words for a session-initiate reply whose status refuses the session
// ("the gateway has no free session (status 15): ..."). Pure.
std::string ExplainSessionStatus(uint8_t status);

// The words for a request file that could not be opened, made from the
// system's error number ("the file does not exist", "the name is a folder,
// not a file", ...). Pure.
std::string ExplainRequestFileOpenFailure(int osError);

// The words for a reply whose response code says the answer is not ready
// (busy 32, delayed response initiated 33 or running 34; IsBusyOrDelayedReply):
// what the code means and, while such replies are not repeated, how to let
// the program wait for the answer; while they are, for how long it repeats
// the request. Empty for any other code. Pure.
// How a busy or delayed reply is dealt with: not sent again (repeats off),
// sent again (the reply is one of the repeats), or the last reply of
// repeats that reached their limit.
enum class BusyReplyHandling { NotRepeated, Repeated, RepeatsEnded };
std::string ExplainBusyReply(uint8_t responseCode, BusyReplyHandling handling, uint32_t repeatLimitMs);
// The words said once when a run that does not repeat such replies meets
// the first one, of that response code. Pure.
std::string BusyNotRepeatedWords(uint8_t responseCode);

// The message that follows such a text: "Explained: " and the explanation.
inline std::string ExplainedText(const std::string& explanation)
{
    return "Explained: " + explanation;
}
