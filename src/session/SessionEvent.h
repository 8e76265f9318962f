#pragma once

#include <cstddef>
#include <cstdint>

#include "client/DroppedReply.h"
#include "client/ExchangeFailure.h"
#include "messages/HartReplyDecoder.h"
#include "messages/HartMessage.h"
#include "platform/IpEndpoint.h"

// What happened in a gateway session, told as it happens.
enum class SessionEventKind {
    Opened,        // Connect opened a session with the gateway
    RequestSent,   // a request's datagram went out (after its send succeeded)
    ReplyReceived, // a datagram from the gateway was taken as the reply awaited
    ReplyDropped,  // a reply to another transaction was dropped (DroppedReply)
    Failed,        // an operation failed: one event per failure, in order, once it is over
    ExchangeEnded, // an exchange ended: its response, read once, or none
    Closed,        // the session ended: closed on purpose, or lost with its socket
    // A message the gateway sent unasked (message type 2, a device's burst)
    // was set apart: never the reply; its datagram as for ReplyReceived.
    MessagePublished,
};

// The operation a datagram belongs to.
enum class SessionOperation {
    Open,     // the session's initiate (Connect)
    Exchange, // a request the user's Send, discovery or request line asked for
    Quiet,    // a keep-alive, the session's close: never shown
};

// One event: its kind, the instant it happened (read once from the session's
// clock) and what the kind carries. The pointers are valid for the call that
// tells the event only.
struct SessionEvent {
    SessionEventKind kind = SessionEventKind::Opened;
    int64_t instantUs = 0; // microseconds since the epoch (ISessionObserver::Needs)
    SessionOperation operation = SessionOperation::Exchange;
    // RequestSent, ReplyReceived, MessagePublished: the datagram with its
    // real endpoints (a published message's destination only while the
    // client is tapped).
    const uint8_t* bytes = nullptr;
    std::size_t length = 0;
    IpEndpoint source;
    IpEndpoint destination;
    // ReplyDropped.
    const DroppedReply* dropped = nullptr;
    // Failed.
    const ExchangeFailure* failure = nullptr;
    // ExchangeEnded: the response (none when the exchange failed), read
    // once as it arrived (CHartResponse::Frame: address, command, response
    // code, status, payload), and the request and sender it answered.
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
};

// An observer of a session's events (CGatewaySession::AddObserver). Told on
// the thread of the exchange, in the middle of it: it must be short and must
// not throw (what it throws is swallowed, and the exchange goes on).
class ISessionObserver {
public:
    // What an observer reads beyond the events' kinds and values; the
    // session does the work for them only while an observer needs it.
    struct Needs {
        // Told of every datagram (RequestSent, ReplyReceived): the client is tapped.
        bool datagrams = true;
        // The instant of each event (instantUs is 0 while nobody reads it).
        bool instants = true;
    };

    virtual ~ISessionObserver() = default;
    virtual void OnSessionEvent(const SessionEvent& event) = 0;
    virtual Needs WhatItNeeds() const { return Needs(); }
    // Whether it takes events now: while no observer does (the facts while
    // nobody takes them), the session makes none. Asked on every exchange:
    // it must be cheap.
    virtual bool IsListening() const { return true; }
};
