#include "client/ExchangeFailure.h"

#include <cerrno>

#include "text/Format.h"

bool ExchangeFailure::IsCancelled() const
{
    return error == ECANCELED && (stage == ExchangeStage::Send || stage == ExchangeStage::Receive);
}

bool ExchangeFailure::IsTimedOut() const
{
    return stage == ExchangeStage::Receive && (error == EAGAIN || error == ETIMEDOUT);
}

std::string ExchangeFailureText(const ExchangeFailure& failure)
{
    switch (failure.stage) {
    case ExchangeStage::SocketSendTimeout:
        return FormatText("Failed setting socket send timeout option, error: %d.", failure.error);
    case ExchangeStage::SocketReceiveTimeout:
        return FormatText("Failed setting socket receive timeout option, error: %d.", failure.error);
    case ExchangeStage::Send:
        if (failure.IsCancelled()) return "Send HART Request cancelled by the user.";
        return FormatText("Send HART Request failed. Error: %d.", failure.error);
    case ExchangeStage::Receive:
        if (failure.IsCancelled()) return "Get HART Response cancelled by the user.";
        return FormatText("Get HART Response failed. Error: %d.", failure.error);
    case ExchangeStage::Resolve:
        return "Invalid Ip Address.";
    case ExchangeStage::Reply:
        break;
    }
    return ResponseRefusalText(failure.refusal, failure.refusedValue);
}

const char* ExchangeStageName(ExchangeStage stage)
{
    switch (stage) {
    case ExchangeStage::SocketSendTimeout:
        return "socket_send_timeout";
    case ExchangeStage::SocketReceiveTimeout:
        return "socket_receive_timeout";
    case ExchangeStage::Send:
        return "send";
    case ExchangeStage::Receive:
        return "receive";
    case ExchangeStage::Reply:
        return "reply";
    case ExchangeStage::Resolve:
        return "resolve";
    }
    return "receive";
}
