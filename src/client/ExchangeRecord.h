#pragma once

#include <cstdint>
#include <string_view>

#include "client/ExchangeFailure.h"
#include "messages/HartMessage.h"

// The fixed steps of the client's operations that its caller is told of
// (the transcript gives each its line).
enum class ClientNote {
    SocketAlreadyOpen,      // Connect on an open socket
    SocketNotCreated,       // the channel could not be opened
    InitSendFailed,         // the session's initiate was not sent
    InitReceiveFailed,      // no answer to the session's initiate
    InitInvalidMessageType, // the answer to the initiate was no response
    SocketClosed,           // the socket is closed after a failed initiate
    PduSendFailed,          // a HART request was not sent
    PduReceiveFailed,       // no answer to a HART request
    SendOnClosedSocket,     // a request asked for with no socket open
};

// What one client operation tells its caller, as values, in order: each on
// its side (the request's or the response's). The client makes no text of
// its own; a record (the transcript's CExchangeReport) makes the lines.
class IExchangeRecord {
public:
    virtual ~IExchangeRecord() = default;

    // One of the client's fixed steps, now.
    virtual void Note(ClientNote note, bool requestSide) = 0;
    // The channel's own words for its failure (never a key), now.
    virtual void ChannelWords(std::string_view words, bool requestSide) = 0;
    // A request whose send started at startedAt (ms since the epoch).
    virtual void Request(const CHartMessage& request, int64_t startedAt) = 0;
    // A response that arrived at arrival (ms since the epoch).
    virtual void Response(const CHartMessage& response, int64_t arrival) = 0;
    // A failure, now.
    virtual void Failure(const ExchangeFailure& failure) = 0;
    // The session-initiate reply's status.
    virtual void SessionStatus(uint8_t status) = 0;
};

// A record that keeps nothing: for the client's own requests nobody is shown.
class CUnseenRecord : public IExchangeRecord {
public:
    void Note(ClientNote, bool) override {}
    void ChannelWords(std::string_view, bool) override {}
    void Request(const CHartMessage&, int64_t) override {}
    void Response(const CHartMessage&, int64_t) override {}
    void Failure(const ExchangeFailure&) override {}
    void SessionStatus(uint8_t) override {}
};
