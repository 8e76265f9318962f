#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "messages/HartMessage.h"

// Where an exchange with the gateway failed.
enum class ExchangeStage : uint8_t {
    SocketSendTimeout,    // setting the socket's send time-out
    SocketReceiveTimeout, // setting the socket's receive time-out
    Send,                 // sending a request
    Receive,              // waiting for the reply
    Reply,                // the reply arrived but was refused as a response
    Resolve,              // the gateway's name did not resolve to an address
};

// One failure of an exchange, as a value: it travels from the client to
// whoever shows it, and the lines and their explanation are made from it.
struct ExchangeFailure {
    ExchangeStage stage = ExchangeStage::Receive;
    // The system's error number: ECANCELED when the user cancelled the wait;
    // 0 for an empty reply and for a refused one.
    int error = 0;
    // A refused reply: why, and the version or message id it was refused for.
    ResponseRefusal refusal = ResponseRefusal::TooShort;
    int refusedValue = 0;
    // The size of the reply, when one arrived.
    std::optional<std::size_t> replyLength;

    static ExchangeFailure At(ExchangeStage stage, int error = 0)
    {
        ExchangeFailure failure;
        failure.stage = stage;
        failure.error = error;
        return failure;
    }

    // The failures of sending (and of setting up the socket) are the request
    // side's lines; those of the reply the response side's.
    bool IsRequestSide() const
    {
        return stage != ExchangeStage::Receive && stage != ExchangeStage::Reply;
    }
    bool IsCancelled() const;
    // No reply came within the time-out (not a cancel, not another error).
    bool IsTimedOut() const;
};
