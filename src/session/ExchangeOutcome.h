#pragma once

#include <string_view>
#include <vector>

#include "client/ExchangeFailure.h"
#include "messages/HartMessage.h"

// What one exchange with the gateway gave: the report's lines as they were
// passed on, the response (none when the exchange failed) and its failures
// as values (a send, a receive, a refused reply). The lines and the response
// belong to the session and hold until its next exchange.
struct ExchangeOutcome {
    std::string_view requestText;
    std::string_view responseText;
    const CHartResponse* response = nullptr;
    std::vector<ExchangeFailure> failures;

    explicit operator bool() const { return response != nullptr; }
    // The first failure, if any.
    const ExchangeFailure* Failure() const { return failures.empty() ? nullptr : &failures.front(); }
};
