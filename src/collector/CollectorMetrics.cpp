#include "collector/CollectorMetrics.h"

#include <stdexcept>

#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

namespace {

prometheus::Labels DeviceLabels(const MetricDevice& device)
{
    return {{"gateway", device.gateway}, {"long_address", device.longAddress}, {"tag", device.tag}};
}

const char* OutcomeLabel(MetricOutcome outcome)
{
    switch (outcome) {
    case MetricOutcome::Answered:
        return "answered";
    case MetricOutcome::TimedOut:
        return "timed_out";
    case MetricOutcome::BusyRepeat:
        return "busy_repeat";
    case MetricOutcome::Dropped:
        return "dropped";
    case MetricOutcome::Failed:
        break;
    }
    return "failed";
}

double HealthValue(Ne107Category category)
{
    switch (category) {
    case Ne107Category::Good:
        return 0;
    case Ne107Category::MaintenanceRequired:
        return 1;
    case Ne107Category::OutOfSpecification:
        return 2;
    case Ne107Category::FunctionCheck:
        return 3;
    case Ne107Category::Failure:
        break;
    }
    return 4;
}

} // namespace

CCollectorMetrics::CCollectorMetrics(const std::string& listen) : m_registry(std::make_shared<prometheus::Registry>())
{
    using namespace prometheus;
    m_values = &BuildGauge()
                    .Name("udptalvane_process_value")
                    .Help("The latest value of each device variable, in its unit")
                    .Register(*m_registry);
    m_health = &BuildGauge()
                    .Name("udptalvane_device_health")
                    .Help("The device's NE 107 category: 0 good, 1 maintenance required, 2 out of specification, "
                          "3 function check, 4 failure")
                    .Register(*m_registry);
    m_exchanges = &BuildCounter()
                       .Name("udptalvane_exchanges_total")
                       .Help("Exchanges with each device, by how they ended")
                       .Register(*m_registry);
    m_roundTrip = &BuildHistogram()
                       .Name("udptalvane_round_trip_seconds")
                       .Help("From a request sent to its reply, per gateway")
                       .Register(*m_registry);
    m_session = &BuildGauge()
                     .Name("udptalvane_session_open")
                     .Help("1 while the session with the gateway is open")
                     .Register(*m_registry);
    m_skipped = &BuildCounter()
                     .Name("udptalvane_polls_skipped_total")
                     .Help("Polls not made because the one before was still running")
                     .Register(*m_registry);
    m_mqttDepth = &BuildGauge()
                       .Name("udptalvane_mqtt_queue_depth")
                       .Help("Messages held for the MQTT broker")
                       .Register(*m_registry);
    m_mqttDropped = &BuildGauge()
                         .Name("udptalvane_mqtt_dropped_total")
                         .Help("Messages dropped while the MQTT broker was away and the queue full")
                         .Register(*m_registry);
    if (listen.empty()) {
        return;
    }
    try {
        m_exposer = std::make_unique<Exposer>(listen);
    } catch (const std::exception& error) {
        throw std::runtime_error("the metrics cannot be served on " + listen + " (" + error.what() + ")");
    }
    m_exposer->RegisterCollectable(m_registry);
}

CCollectorMetrics::~CCollectorMetrics() = default;

int CCollectorMetrics::Port() const
{
    if (!m_exposer) {
        return 0;
    }
    const std::vector<int> ports = m_exposer->GetListeningPorts();
    return ports.empty() ? 0 : ports.front();
}

void CDeviceMetrics::SetProcessValue(const std::string& variable, const std::string& unit, double value)
{
    for (std::size_t i = 0; i < m_gauges.size(); ++i) {
        ValueGauge& known = m_gauges[(m_next + i) % m_gauges.size()];
        if (known.variable == variable && known.unit == unit) {
            known.gauge->Set(value);
            m_next = (m_next + i + 1) % m_gauges.size();
            return;
        }
    }
    prometheus::Labels labels = DeviceLabels(m_labels);
    labels.emplace("variable", variable);
    labels.emplace("unit", unit);
    prometheus::Gauge& gauge = m_values->Add(labels);
    m_gauges.push_back(ValueGauge{variable, unit, &gauge});
    m_next = 0;
    gauge.Set(value);
}

void CDeviceMetrics::SetHealth(Ne107Category category)
{
    m_health->Set(HealthValue(category));
}

void CDeviceMetrics::CountExchange(MetricOutcome outcome)
{
    prometheus::Counter*& counter = m_outcomes[static_cast<std::size_t>(outcome)];
    if (counter == nullptr) {
        prometheus::Labels labels = DeviceLabels(m_labels);
        labels.emplace("outcome", OutcomeLabel(outcome));
        counter = &m_exchanges->Add(labels);
    }
    counter->Increment();
}

CDeviceMetrics CCollectorMetrics::Device(const MetricDevice& device)
{
    CDeviceMetrics metrics;
    metrics.m_labels = device;
    metrics.m_values = m_values;
    metrics.m_exchanges = m_exchanges;
    metrics.m_health = &m_health->Add(DeviceLabels(device));
    return metrics;
}

prometheus::Histogram& CCollectorMetrics::RoundTrip(const std::string& gateway)
{
    static const prometheus::Histogram::BucketBoundaries kBuckets{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                                  0.1,   0.25,   0.5,   1,    2.5,   5, 10};
    return m_roundTrip->Add({{"gateway", gateway}}, kBuckets);
}

void CCollectorMetrics::SetProcessValue(const MetricDevice& device, const std::string& variable,
                                        const std::string& unit, double value)
{
    Device(device).SetProcessValue(variable, unit, value);
}

void CCollectorMetrics::SetHealth(const MetricDevice& device, Ne107Category category)
{
    Device(device).SetHealth(category);
}

void CCollectorMetrics::CountExchange(const MetricDevice& device, MetricOutcome outcome)
{
    Device(device).CountExchange(outcome);
}

void CCollectorMetrics::ObserveRoundTrip(const std::string& gateway, double seconds)
{
    RoundTrip(gateway).Observe(seconds);
}

void CCollectorMetrics::SetSessionOpen(const std::string& gateway, bool open)
{
    m_session->Add({{"gateway", gateway}}).Set(open ? 1 : 0);
}

void CCollectorMetrics::CountSkippedPolls(const std::string& gateway, uint64_t count)
{
    m_skipped->Add({{"gateway", gateway}}).Increment(static_cast<double>(count));
}

void CCollectorMetrics::SetMqttQueue(const std::string& gateway, uint64_t depth, uint64_t droppedSoFar)
{
    m_mqttDepth->Add({{"gateway", gateway}}).Set(static_cast<double>(depth));
    m_mqttDropped->Add({{"gateway", gateway}}).Set(static_cast<double>(droppedSoFar));
}
