#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "outputs/DeviceChanges.h"
#include "facts/FactObserver.h"
#include "platform/Clock.h"
#include "platform/MqttConnection.h"
#include "outputs/SessionOutput.h"

// What a publisher is told to do.
struct MqttPublisherSettings {
    // The broker, the client id, TLS and credentials (the will is set here
    // from the prefix and the client id).
    MqttConnectionSettings connection;
    std::string topicPrefix = "udptalvane";
    // The messages held for the broker at most; beyond, the oldest go.
    std::size_t queueLimit = 10000;
    // How long the end waits for the broker to take what is held.
    uint32_t flushMs = 1000;
    // How long after a failed or lost connection it is tried again.
    uint32_t retryMs = 250;
};

// The facts on an MQTT broker: each process value, retained, on
// <prefix>/<gateway>/<device>/<variable> with its JSON object, and each
// device, when what is known of it changed, on .../<device>/identity;
// <prefix>/<client id>/status is "online" while connected, and "offline" at
// a clean end and as the will (MqttTopics.h). Publishing runs on a thread
// of its own, so a broker that is away, slow or silent never holds up an
// exchange: the facts wait in a bounded queue (the oldest dropped first,
// counted, said once), reach the broker only while it is connected (QoS 1,
// a few in flight at a time), and the connection is made again by itself.
class CMqttPublisher : public ISessionOutput {
public:
    // Called with a note for the dialog on the exchange's thread (the
    // first dropped value) or Finish's.
    using NoteHandler = std::function<void(const std::string& note)>;
    // gateway gives the gateway's topic level for a fact (on the exchange's
    // thread). Loads the library and starts the thread; throws
    // std::runtime_error with the reason in words when the library cannot
    // be loaded or refuses the settings.
    CMqttPublisher(MqttPublisherSettings settings, std::function<std::string()> gateway, NoteHandler onNote,
                   const IClock& clock = SystemClock());
    // Finishes, if not done yet, without a note.
    ~CMqttPublisher() override;
    CMqttPublisher(const CMqttPublisher&) = delete;
    CMqttPublisher& operator=(const CMqttPublisher&) = delete;

    void OnExchange(const ExchangeFact& exchange) override;
    void OnDeviceUpdated(const DeviceRecord& device, std::size_t position) override;
    void OnProcessValue(const ProcessValue& value, const DeviceRecord& device) override;

    // The end: waits at most flushMs for the broker to take what is held,
    // says "offline", disconnects and ends the thread. Notes what was lost,
    // if anything. Idempotent.
    void Finish() override;
    // A broker away is no failure: it stays open to the end.
    bool IsOpen() const override { return true; }

    std::size_t Published() const { return m_published.load(); }
    std::size_t Dropped() const { return m_dropped.load(); }
    bool IsConnected() const { return m_connected.load(); }

private:
    struct Message {
        std::string topic;
        std::string payload;
    };
    void Enqueue(std::string topic, std::string payload);
    void Run();
    // Hands held messages to the connection while it is up and few are in
    // flight; true when it handed any.
    bool PublishHeld();
    std::string Time(int64_t epochMilliseconds) const;

    MqttPublisherSettings m_settings;
    std::function<std::string()> m_gateway;
    NoteHandler m_onNote;
    const IClock& m_clock;
    std::string m_statusTopic;
    std::unique_ptr<CMqttConnection> m_connection;

    // Touched on the exchange's thread only.
    uint64_t m_exchange = 0;
    CDeviceChanges m_devices;
    bool m_droppedSaid = false;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Message> m_queue;
    bool m_finishing = false;
    int64_t m_flushDeadline = 0;

    std::atomic<std::size_t> m_published{0};
    std::atomic<std::size_t> m_dropped{0};
    std::atomic<std::size_t> m_undelivered{0};
    std::atomic<bool> m_connected{false};
    std::thread m_thread;
    bool m_finished = false;
};
