#pragma once

#include <memory>

#include "gateway/GatewaySimulator.h"

// The gateway simulator with its default configuration, serving on a free
// port of 127.0.0.1 (its Port()) until it is stopped or destroyed; throws
// std::runtime_error when it cannot bind. It keeps no record of what it
// received.
inline std::unique_ptr<GatewaySimulator> StartedSimulator()
{
    GatewaySimConfig config;
    config.port = 0;
    config.recordLimit = 0; // a benchmark's millions of exchanges keep no records
    auto sim = std::make_unique<GatewaySimulator>(config);
    sim->Start();
    return sim;
}
