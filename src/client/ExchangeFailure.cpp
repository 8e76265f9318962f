#include "client/ExchangeFailure.h"

#include <cerrno>

bool ExchangeFailure::IsCancelled() const
{
    return error == ECANCELED && (stage == ExchangeStage::Send || stage == ExchangeStage::Receive);
}

bool ExchangeFailure::IsTimedOut() const
{
    return stage == ExchangeStage::Receive && (error == EAGAIN || error == ETIMEDOUT);
}
