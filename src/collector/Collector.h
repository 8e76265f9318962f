#pragma once

#include <memory>
#include <string>
#include <vector>

#include "collector/CollectorConfig.h"
#include "collector/CollectorLog.h"
#include "collector/CollectorMetrics.h"
#include "collector/GatewayPoller.h"
#include "platform/Clock.h"

// The collector: a poller per gateway of its configuration, and the metrics
// they all feed. A configuration applied again (SIGHUP) keeps the pollers of
// the gateways that did not change, with their sessions; the others stop
// (their sessions closed) and the new ones start.
class CCollector {
public:
    // Starts serving the metrics at the configuration's listen address and
    // every gateway's poller. Throws std::runtime_error with words when the
    // metrics cannot be served.
    CCollector(const CollectorConfig& config, CCollectorLog& log, const IClock& clock = SystemClock());
    // Stops every poller: every session closed, every output flushed.
    ~CCollector();
    CCollector(const CCollector&) = delete;
    CCollector& operator=(const CCollector&) = delete;

    // Applies a configuration read anew; says what changed.
    void Apply(const CollectorConfig& config);
    void StopAll();

    int MetricsPort() const { return m_metrics->Port(); }
    // The pollers running, in the configuration's order.
    const std::vector<std::unique_ptr<CGatewayPoller>>& Pollers() const { return m_pollers; }
    // "3 gateways, 2 in session", for the service manager's status line.
    std::string StatusLine() const;

private:
    PollerOutputs OutputsOf(const CollectorConfig& config) const;

    CCollectorLog& m_log;
    const IClock& m_clock;
    std::string m_metricsListen;
    std::unique_ptr<CCollectorMetrics> m_metrics;
    PollerOutputs m_outputs;
    std::vector<std::unique_ptr<CGatewayPoller>> m_pollers;
};
