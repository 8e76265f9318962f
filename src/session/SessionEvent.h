#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/DroppedReply.h"
#include "client/ExchangeFailure.h"
#include "client/ExchangeRecord.h"
#include "messages/HartReplyDecoder.h"
#include "messages/HartMessage.h"
#include "platform/IpEndpoint.h"
#include "session/FailureExplanation.h"
#include "session/PublishedFlaw.h"

// How long an operation awaits its reply before ReplyAwaited is told: what
// is held of it until its end may go out then.
inline constexpr uint32_t kHeldTextsMs = 50;

// What happened in a gateway session, told as it happens.
enum class SessionEventKind : uint8_t {
    Opened,        // Connect opened a session with the gateway
    RequestSent,   // a request's datagram went out (after its send succeeded)
    ReplyReceived, // a datagram from the gateway was taken as the reply awaited
    ReplyDropped,  // a reply to another transaction was dropped (DroppedReply)
    Failed,        // an operation failed: one event per failure, in order, once it is over
    ExchangeEnded, // an exchange ended: its response, read once, or none
    Closed,        // the session ended: closed on purpose, or lost with its socket
    // A message the gateway sent unasked (message type 2, a device's burst)
    // was set apart: never the reply; its datagram as for ReplyReceived,
    // its arrival, and its flaw (flaw, flawCount).
    MessagePublished,

    // The steps of one client operation (a Connect, or one exchange of a
    // request), each as the client recorded it (IExchangeRecord), in order;
    // the first opens the operation (opensOperation; operation: Open or
    // Exchange; windowed: one of several under way at once, told at its turn):
    StepNoted,        // one of the client's fixed steps (note, requestSide)
    ChannelWords,     // the channel's own words for its failure (text, requestSide)
    RequestMade,      // the request (message); the instant its send started
    ResponseTaken,    // a response (message); the instant it arrived
    FailureNoted,     // a failure as it happened (failure; its side is its own)
    StatusRead,       // the session-initiate reply's status (status)
    // The operation's reply has been awaited for kHeldTextsMs (once per
    // operation, never for one of several under way at once).
    ReplyAwaited,
    // The operation is over: connected (Open: the client's answer),
    // abandoned (it raised an error, maybe before any step), windowed.
    OperationEnded,
    // Connect refused its arguments before doing anything (text: the
    // error's; address and port as asked).
    ConnectRefused,

    // The events of one exchange as a whole (its repeats, the showing of its
    // response) begin, and end; pairs may nest.
    GroupBegan,
    GroupEnded,
    // A response is shown (response, context; the instant it arrived);
    // busyReply: it is busy or delayed, dealt with as busyHandling says;
    // endsGroup: its group ends with it, no GroupEnded follows.
    ResponseShown,
    // A busy or delayed reply shown is sent again after a pause, which begins.
    RepeatPause,
    // A read of what was published between requests is over.
    PublishedRead,
};
inline constexpr int kSessionEventKinds = static_cast<int>(SessionEventKind::PublishedRead) + 1;

// Whether the kind is one of the client's steps (StepNoted through StatusRead).
inline bool IsClientStep(SessionEventKind kind)
{
    return kind >= SessionEventKind::StepNoted && kind <= SessionEventKind::StatusRead;
}

// The operation a datagram belongs to.
enum class SessionOperation : uint8_t {
    Open,     // the session's initiate (Connect)
    Exchange, // a request the user's Send, discovery or request line asked for
    Quiet,    // a keep-alive, the session's close: never shown
};

// One event: its kind, the instant it happened (read once from the session's
// clock; 0 for the moments that only mark where others begin or end) and
// what the kind carries. The pointers and views are valid for the
// call that tells the event only.
struct SessionEvent {
    SessionEventKind kind = SessionEventKind::Opened;
    SessionOperation operation = SessionOperation::Exchange;
    // StepNoted, ChannelWords: the side of the step (RequestMade,
    // ResponseTaken, FailureNoted: the side of the message, the failure).
    bool requestSide = true;
    // A client's step: the first of its operation.
    bool opensOperation = false;
    // A client's step, OperationEnded: of an operation told at its turn.
    bool windowed = false;
    // OperationEnded.
    bool connected = false;
    bool abandoned = false;
    // ResponseShown.
    bool busyReply = false;
    // ResponseShown: the last event of its group, which ends with it
    // (GroupEnded is not told then).
    bool endsGroup = false;
    // StatusRead.
    uint8_t status = 0;
    int64_t instantUs = 0; // microseconds since the epoch (ISessionObserver::Needs)
    // RequestSent, ReplyReceived, MessagePublished: the datagram with its
    // real endpoints (a published message's destination only while the
    // client is tapped).
    const uint8_t* bytes = nullptr;
    std::size_t length = 0;
    IpEndpoint source;
    IpEndpoint destination;
    // ReplyDropped.
    const DroppedReply* dropped = nullptr;
    // Failed, FailureNoted.
    const ExchangeFailure* failure = nullptr;
    // ExchangeEnded: the response (none when the exchange failed), read
    // once as it arrived (CHartResponse::Frame: address, command, response
    // code, status, payload), and the request and sender it answered;
    // ResponseShown the same.
    const CHartResponse* response = nullptr;
    const HartReplyContext* context = nullptr;
    // ExchangeEnded: when its request went out (ms since the epoch; 0: none
    // went, a repeat cancelled in its pause), when the request was first
    // sent (its repeats of a busy or delayed reply included), and when the
    // response arrived (ms since the epoch; MessagePublished: when the
    // message did).
    int64_t sentAtMs = 0;
    int64_t firstSentAtMs = 0;
    int64_t arrivalMs = 0;
    // ExchangeEnded: its reply is busy or delayed and is to be repeated, so
    // it is not the request's answer.
    bool repeated = false;
    // ExchangeEnded: the failure that ended it (its first; none when answered).
    const ExchangeFailure* endedBy = nullptr;
    // StepNoted, ChannelWords: the step, the words.
    ClientNote note = ClientNote::SocketAlreadyOpen;
    std::string_view text;
    // RequestMade, ResponseTaken.
    const CHartMessage* message = nullptr;
    // OperationEnded, ReplyAwaited: what the words for the operation's
    // failures may name (none when it has none).
    const ExplanationContext* explaining = nullptr;
    // ConnectRefused.
    std::string_view address;
    int port = 0;
    // ResponseShown.
    BusyReplyHandling busyHandling = BusyReplyHandling::NotRepeated;
    uint32_t repeatLimitMs = 0;
    // MessagePublished.
    PublishedFlaw flaw = PublishedFlaw::None;
    uint64_t flawCount = 0;
    // Every event: the published messages the client has taken so far, and
    // the flawed ones among them.
    uint64_t publishedCount = 0;
    uint64_t publishedFlawed = 0;
};

// An observer of a session's events (CGatewaySession::AddObserver). Told on
// the thread of the exchange, in the middle of it: it must be short and must
// not throw (what it throws is swallowed, and the exchange goes on).
class ISessionObserver {
public:
    // What an observer reads beyond the events' kinds and values; the
    // session does the work for them only while an observer needs it.
    struct Needs {
        // Told of every datagram (RequestSent, ReplyReceived): the client is
        // tapped. Such an observer is told the events of an exchange under
        // way beside others at its turn, in the frames' order; the others are
        // told them at once (but the client's steps, which are told to all at
        // the exchange's turn).
        bool datagrams = true;
        // The instant of each event (instantUs is 0 while nobody reads it,
        // but where the event gives its own).
        bool instants = true;
        // It always listens (IsListening is never asked).
        bool alwaysListening = false;
    };

    virtual ~ISessionObserver() = default;
    virtual void OnSessionEvent(const SessionEvent& event) = 0;
    virtual Needs WhatItNeeds() const { return Needs(); }
    // Whether it takes events now: while no observer does (the facts while
    // nobody takes them), the session makes none. Asked on every exchange:
    // it must be cheap.
    virtual bool IsListening() const { return true; }
    // Whether it is told of events of the kind (asked once, when it is
    // added): a kind nobody observes is not made at all. Every kind by
    // default.
    virtual bool Observes(SessionEventKind kind) const
    {
        static_cast<void>(kind);
        return true;
    }
};
