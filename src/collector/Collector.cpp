#include "collector/Collector.h"

#include <algorithm>

CCollector::CCollector(const CollectorConfig& config, CCollectorLog& log, const IClock& clock)
    : m_log(log), m_clock(clock), m_metricsListen(config.metricsListen),
      m_metrics(std::make_unique<CCollectorMetrics>(config.metricsListen))
{
    Apply(config);
}

CCollector::~CCollector()
{
    StopAll();
}

PollerOutputs CCollector::OutputsOf(const CollectorConfig& config) const
{
    PollerOutputs outputs;
    outputs.csvFolder = config.csvFolder;
    outputs.jsonFolder = config.jsonFolder;
    outputs.mqttBroker = config.mqttBroker;
    outputs.mqttPrefix = config.mqttPrefix;
    outputs.mqttQueueLimit = config.mqttQueueLimit;
    return outputs;
}

void CCollector::Apply(const CollectorConfig& config)
{
    if (config.metricsListen != m_metricsListen) {
        m_log.Say(LogPriority::Warning, "the metrics' listen address changes at the next start; served on " +
                                            (m_metricsListen.empty() ? std::string("nothing") : m_metricsListen) +
                                            " until then");
    }
    const PollerOutputs outputs = OutputsOf(config);
    const bool sameOutputs = outputs.csvFolder == m_outputs.csvFolder && outputs.jsonFolder == m_outputs.jsonFolder &&
                             outputs.mqttBroker == m_outputs.mqttBroker && outputs.mqttPrefix == m_outputs.mqttPrefix &&
                             outputs.mqttQueueLimit == m_outputs.mqttQueueLimit;
    m_outputs = outputs;

    std::vector<std::unique_ptr<CGatewayPoller>> kept;
    for (const CollectorGateway& gateway : config.gateways) {
        auto running = std::find_if(m_pollers.begin(), m_pollers.end(), [&](const auto& poller) {
            return poller && poller->Gateway().SameAs(gateway);
        });
        if (running != m_pollers.end() && sameOutputs) {
            kept.push_back(std::move(*running));
            continue;
        }
        kept.push_back(std::make_unique<CGatewayPoller>(gateway, m_outputs, m_log, *m_metrics, m_clock));
    }
    // What is left runs no more: stopped (its session closed) before the
    // new ones start, so a gateway with one session free serves the new.
    std::size_t stopped = 0;
    for (auto& poller : m_pollers) {
        if (!poller) continue;
        poller->Stop();
        ++stopped;
    }
    m_pollers = std::move(kept);
    std::size_t started = 0;
    for (auto& poller : m_pollers) {
        if (!poller->IsStarted()) {
            poller->Start();
            ++started;
        }
    }
    m_log.Say(LogPriority::Notice, std::to_string(m_pollers.size()) + " gateways: " + std::to_string(started) +
                                       " started, " + std::to_string(stopped) + " stopped, " +
                                       std::to_string(m_pollers.size() - started) + " kept");
}

void CCollector::StopAll()
{
    for (auto& poller : m_pollers) poller->Stop();
}

std::string CCollector::StatusLine() const
{
    const std::size_t open = static_cast<std::size_t>(std::count_if(
        m_pollers.begin(), m_pollers.end(), [](const auto& poller) { return poller->IsSessionOpen(); }));
    return std::to_string(m_pollers.size()) + " gateways, " + std::to_string(open) + " in session";
}
