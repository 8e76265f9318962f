#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "collector/CollectorConfig.h"
#include "collector/CollectorLog.h"
#include "collector/CollectorMetrics.h"
#include "discovery/DiscoveryHost.h"
#include "facts/DeviceHealth.h"
#include "facts/FactObserver.h"
#include "messages/HartFrame.h"
#include "platform/Clock.h"
#include "transcript/Transcript.h"

class CGatewaySession;
class CSessionOutputs;
struct InventoryEntry;

// Where a poller's values go besides the metrics: the folders of the files
// it writes, one of each per gateway (empty: none), and the MQTT broker.
struct PollerOutputs {
    std::string csvFolder;
    std::string jsonFolder;
    std::string mqttBroker;
    std::string mqttPrefix = "udptalvane";
    std::size_t mqttQueueLimit = 10000;
};

// One gateway watched around the clock, on a thread of its own: one session
// shared by all its polls (busy and delayed replies repeated, kept alive,
// opened again after a loss with growing pauses), its devices found and the
// selected ones polled by its scan classes (CPollSchedule), their identity
// read again each configuration check period with the changes said. Each
// state change is said once in the log (a session lost, refused or opened
// again; a device's health category), never once per attempt.
class CGatewayPoller : private IDiscoveryHost, private IFactObserver {
public:
    // Shortest and longest pause before a session is tried again.
    static constexpr uint32_t kFirstRetryMs = 1000;
    static constexpr uint32_t kLongestRetryMs = 60000;

    CGatewayPoller(CollectorGateway gateway, PollerOutputs outputs, CCollectorLog& log, CCollectorMetrics& metrics,
                   const IClock& clock = SystemClock());
    // Stops, if not done yet.
    ~CGatewayPoller() override;
    CGatewayPoller(const CGatewayPoller&) = delete;
    CGatewayPoller& operator=(const CGatewayPoller&) = delete;

    void Start();
    // Ends the thread: a wait under way is cut short, the session is closed
    // (the gateway told) and every file flushed and closed.
    void Stop();

    const CollectorGateway& Gateway() const { return m_gateway; }
    bool IsStarted() const { return m_thread.joinable(); }
    bool IsSessionOpen() const { return m_sessionOpen.load(); }
    uint64_t Exchanges() const { return m_exchanges.load(); }
    uint64_t SkippedPolls() const { return m_skipped.load(); }
    std::size_t DevicesPolled() const { return m_devicesPolled.load(); }

private:
    struct PolledDevice {
        uint16_t expandedDeviceType;
        uint32_t deviceId;
        HartLongAddress address;
        std::string tag;
        MetricDevice labels;
        CDeviceMetrics metrics;
        std::optional<Ne107Category> lastCategory;
        // What the last health was made of (none assessed yet).
        std::optional<uint8_t> healthStatus;
        std::optional<uint8_t> healthExtended;
        std::vector<uint8_t> healthAdditional;
        bool healthAssessed = false;
    };

    void Run();
    // The polled device of a long address; none for another (the gateway,
    // a device not chosen).
    PolledDevice* FindPolled(const std::optional<HartLongAddress>& address);
    // Opens the session and its outputs; false (said once) when it cannot.
    bool OpenSession();
    void CloseSession();
    // Finds the devices and picks the ones the configuration names; false
    // when the discovery failed.
    bool FindDevices();
    // The identity of every device read again, its changes said.
    void CheckConfiguration();
    // Each command to each polled device (a scan class's poll, the
    // configuration check); false when the session was lost.
    bool AskEveryDevice(std::span<const uint16_t> commands);
    // Waits for ms or until stopped; false when stopped.
    bool Pause(uint32_t ms);
    void Say(LogPriority priority, const std::string& text);
    std::vector<InventoryEntry> Inventory() const;

    // The session's texts: the collector keeps no transcript; the notes of
    // its outputs and the words for failures are logged, each said once
    // until something else is said.
    void AddMessage(std::string text, bool timestamp) override;
    void AddText(std::string_view) override {}
    void AddStampedText(std::string_view) override {}
    void Explain(std::string_view words) override;
    void AddDeviceTag(const std::string&) override {}
    void SelectDeviceTag(int) override {}

    // The facts of every reply: values and exchanges to the metrics.
    void OnExchange(const ExchangeFact& exchange) override;
    // Its health, from what the record knows, to the metrics; a change of
    // category said.
    void OnDeviceUpdated(const DeviceRecord& device, std::size_t position) override;
    void OnProcessValue(const ProcessValue& value, const DeviceRecord& device) override;

    CollectorGateway m_gateway;
    PollerOutputs m_outputs;
    CCollectorLog& m_log;
    CCollectorMetrics& m_metrics;
    const IClock& m_clock;

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::atomic<bool> m_stopRequested{false};
    std::thread m_thread;

    std::unique_ptr<CGatewaySession> m_session;
    // Its transcript (the refusals and words it says), ended before it.
    std::unique_ptr<CTranscript> m_transcript;
    std::unique_ptr<CSessionOutputs> m_sessionOutputs;
    std::vector<PolledDevice> m_devices;
    // The device the exchange under way is with (for the metrics' labels).
    PolledDevice* m_current = nullptr;
    // The device found last: a reply's exchange, device and values come
    // one after another.
    std::size_t m_lastFound = 0;
    std::vector<InventoryEntry> m_lastInventory;
    std::string m_lastSaid;
    bool m_sessionSaidLost = false;
    bool m_sessionSaidOpen = false;

    prometheus::Histogram* m_roundTrip = nullptr;
    std::atomic<bool> m_sessionOpen{false};
    std::atomic<uint64_t> m_exchanges{0};
    std::atomic<uint64_t> m_skipped{0};
    std::atomic<std::size_t> m_devicesPolled{0};
};
