#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "outputs/DeviceChanges.h"
#include "outputs/HealthChanges.h"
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
    // The messages held for the broker at most. While it takes them, a fact
    // beyond waits for room (the run slows down); while it cannot be
    // reached, the oldest go.
    std::size_t queueLimit = 10000;
    // A connection not made within this time is said as an outage (the
    // attempt goes on).
    uint32_t connectWaitMs = 3000;
    // A broker that is connected but has taken nothing for this long while
    // facts wait for room counts as unreachable until it takes one again:
    // the wait of a run is bounded.
    uint32_t stallMs = 10000;
    // How long the end waits for the broker to take what is held.
    uint32_t flushMs = 1000;
    // How long after a failed or lost connection it is tried again.
    uint32_t retryMs = 250;
    // Where the publisher's notes go, when given: those of its own thread
    // (an outage, the broker reached again) and Finish's. Without it only
    // Finish's note is given, to the constructor's handler.
    std::function<void(const std::string& note)> notes;
};

// The facts on an MQTT broker: each process value, retained, on
// <prefix>/<gateway>/<device>/<variable> with its JSON object, and each
// device, when what is known of it changed, on .../<device>/identity;
// <prefix>/<client id>/status is "online" while connected (retained),
// "offline" as the will (retained), and at a clean end "offline" (not
// retained) and then the retained status cleared, so the broker keeps no
// status of a run that ended cleanly (MqttTopics.h). The messages of one
// exchange are queued together when the fact stream tells the whole
// (OnFactsTold). Publishing runs on a thread of its own and QoS 1, a few in
// flight at a time, handed to the connection in batches. While the broker
// takes the facts none is lost: one that finds the queue full waits for
// room (back-pressure). While it cannot be reached (absent, a name that does
// not resolve, a port that speaks no MQTT, a connection lost or stalled) the
// facts wait in the bounded queue, the oldest dropped first and counted, and
// the connection is made again by itself. Each outage is noted once when it
// begins and once when the broker is reached again.
class CMqttPublisher : public ISessionOutput {
public:
    // Called with a note (one line, no line end) on Finish's thread, unless
    // the settings give where the notes go; never after Finish has returned.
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
    // The messages of what was told go to the queue together, under one
    // lock, the thread woken once.
    void OnFactsTold() override;

    // The end: waits at most flushMs for the broker to take what is held,
    // says "offline", disconnects and ends the thread. Notes what was lost,
    // if anything. Idempotent.
    void Finish() override;
    // A broker away is no failure: it stays open to the end.
    bool IsOpen() const override { return true; }

    std::size_t Published() const { return m_published.load(); }
    std::size_t Dropped() const { return m_dropped.load(); }
    // The messages held for the broker now.
    std::size_t Held();
    // After Finish: the values that never reached the broker (dropped, or
    // still held at the end).
    std::size_t Lost() const { return m_dropped.load() + m_undelivered.load(); }
    std::size_t Undelivered() const override { return Lost(); }
    bool IsConnected() const { return m_connected.load(); }

private:
    struct Message {
        std::string topic;
        std::string payload;
    };
    // A message of the facts told now, kept until they are whole.
    void Hold(std::string topic, std::string payload);
    void EnqueueHeld();
    void Run();
    // The outage's start (once) and end, noted; called on the thread.
    void NoteOutage(const std::string& reason);
    void NoteReached();
    // The broker's address for the notes.
    std::string Broker() const;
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
    CHealthChanges m_health;
    std::vector<Message> m_held;
    // The device topic of the reply told now (of the device with that
    // number), and the head of its value payloads (AppendJsonValueHead) for
    // the values of one time and device.
    std::string m_deviceTopic;
    std::optional<std::size_t> m_deviceTopicOf;
    std::string m_valueHead;
    std::optional<std::pair<int64_t, std::size_t>> m_valueHeadOf;

    // Touched on the thread only: the messages it hands over now.
    std::vector<Message> m_handing;

    std::mutex m_lock;
    std::condition_variable m_wake;
    // Told when the queue has room again, or the broker became unreachable.
    std::condition_variable m_room;
    std::deque<Message> m_queue;
    bool m_finishing = false;
    int64_t m_flushDeadline = 0;
    // Whether the broker takes the facts now (connected, not stalled): a
    // full queue then makes a fact wait; else the oldest is dropped.
    bool m_taking = false;
    // When the thread last handed a message over (monotonic ms).
    int64_t m_lastProgress = 0;

    // Touched on the thread only: an outage said and not yet ended, and
    // the drops counted when it began.
    bool m_outageSaid = false;
    std::size_t m_droppedBefore = 0;

    std::atomic<std::size_t> m_published{0};
    std::atomic<std::size_t> m_dropped{0};
    std::atomic<std::size_t> m_undelivered{0};
    std::size_t m_total = 0; // at the end: every value that came
    std::atomic<bool> m_connected{false};
    // Ending without a note (the destructor): no note is given any more.
    std::atomic<bool> m_quiet{false};
    std::thread m_thread;
    bool m_finished = false;
};
