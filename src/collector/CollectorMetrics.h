#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "facts/DeviceHealth.h"

namespace prometheus {
class Exposer;
class Registry;
template <typename T>
class Family;
class Counter;
class Gauge;
class Histogram;
} // namespace prometheus

// The labels that name one device in the metrics.
struct MetricDevice {
    std::string gateway;
    std::string longAddress; // 10 hexadecimal digits, or empty
    std::string tag;
};

// How an exchange with a device ended, as the metrics count it.
enum class MetricOutcome : uint8_t { Answered, TimedOut, BusyRepeat, Dropped, Failed };

// The metrics of one device, their handles looked up once: a poll that sets
// a value or counts an exchange touches no label set. Made by
// CCollectorMetrics::Device, used on one gateway's thread.
class CDeviceMetrics {
public:
    void SetProcessValue(const std::string& variable, const std::string& unit, double value);
    void SetHealth(Ne107Category category);
    void CountExchange(MetricOutcome outcome);

private:
    friend class CCollectorMetrics;
    struct ValueGauge {
        std::string variable;
        std::string unit;
        prometheus::Gauge* gauge;
    };
    MetricDevice m_labels;
    prometheus::Family<prometheus::Gauge>* m_values = nullptr;
    prometheus::Family<prometheus::Counter>* m_exchanges = nullptr;
    prometheus::Gauge* m_health = nullptr;
    // Made at the first exchange that ends so: most devices only ever
    // answer, and a metric's labels take room.
    prometheus::Counter* m_outcomes[5] = {};
    std::vector<ValueGauge> m_gauges;
    // Where the next value is looked for first: a reply's values come in the
    // same order each time.
    std::size_t m_next = 0;
};

// The collector's metrics in the Prometheus text format, served on /metrics
// at the listen address ("127.0.0.1:9464"; port 0 takes a free one). Every
// call may come from any gateway's thread.
class CCollectorMetrics {
public:
    // Serves from now on; throws std::runtime_error with the reason in words
    // when the address cannot be listened on. An empty address serves
    // nothing (the values are still kept, for tests and for a later listen).
    explicit CCollectorMetrics(const std::string& listen);
    ~CCollectorMetrics();
    CCollectorMetrics(const CCollectorMetrics&) = delete;
    CCollectorMetrics& operator=(const CCollectorMetrics&) = delete;

    // The port it listens on; 0 when it serves nothing.
    int Port() const;

    // The handles of a device's metrics, made on first use.
    CDeviceMetrics Device(const MetricDevice& device);
    prometheus::Histogram& RoundTrip(const std::string& gateway);

    void SetProcessValue(const MetricDevice& device, const std::string& variable, const std::string& unit,
                         double value);
    // The category as a number, most severe highest: good 0, maintenance
    // required 1, out of specification 2, function check 3, failure 4.
    void SetHealth(const MetricDevice& device, Ne107Category category);
    void CountExchange(const MetricDevice& device, MetricOutcome outcome);
    void ObserveRoundTrip(const std::string& gateway, double seconds);
    void SetSessionOpen(const std::string& gateway, bool open);
    void CountSkippedPolls(const std::string& gateway, uint64_t count);
    // A gateway's publisher: the messages it holds for the broker, and those
    // it dropped so far (while the broker was away and its queue full).
    void SetMqttQueue(const std::string& gateway, uint64_t depth, uint64_t droppedSoFar);

private:
    std::shared_ptr<prometheus::Registry> m_registry;
    std::unique_ptr<prometheus::Exposer> m_exposer;
    prometheus::Family<prometheus::Gauge>* m_values;
    prometheus::Family<prometheus::Gauge>* m_health;
    prometheus::Family<prometheus::Counter>* m_exchanges;
    prometheus::Family<prometheus::Histogram>* m_roundTrip;
    prometheus::Family<prometheus::Gauge>* m_session;
    prometheus::Family<prometheus::Counter>* m_skipped;
    prometheus::Family<prometheus::Gauge>* m_mqttDepth;
    prometheus::Family<prometheus::Gauge>* m_mqttDropped;
};
