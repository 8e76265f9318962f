#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/ExchangeFailure.h"
#include "messages/HartMessage.h"

// What one exchange with the gateway gave: the report's lines as they were
// passed on, the response (none when the exchange failed) and its failures
// as values (a send, a receive, a refused reply).
struct ExchangeOutcome {
    std::string requestText;
    std::string responseText;
    std::unique_ptr<CHartResponse> response;
    std::vector<ExchangeFailure> failures;

    explicit operator bool() const { return response != nullptr; }
    // The first failure, if any.
    const ExchangeFailure* Failure() const { return failures.empty() ? nullptr : &failures.front(); }
};
