#pragma once

#include <vector>

#include "client/ExchangeFailure.h"
#include "messages/HartMessage.h"

// What one exchange with the gateway gave: the response (none when the
// exchange failed) and its failures as values (a send, a receive, a refused
// reply). The response belongs to the session and holds until its next
// exchange.
struct ExchangeOutcome {
    const CHartResponse* response = nullptr;
    std::vector<ExchangeFailure> failures;

    explicit operator bool() const { return response != nullptr; }
    // The first failure, if any.
    const ExchangeFailure* Failure() const { return failures.empty() ? nullptr : &failures.front(); }
};
