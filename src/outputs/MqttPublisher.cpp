#include "outputs/MqttPublisher.h"

#include <chrono>
#include <stdexcept>
#include <utility>

#include "outputs/JsonFormat.h"
#include "outputs/MqttTopics.h"
#include "log/Timestamp.h"
#include "text/Format.h"

namespace {

// Messages handed to the connection and not yet acknowledged, at most: the
// rest wait in our queue, where the bound holds.
constexpr std::size_t kInFlight = 64;
// How long one turn of the thread waits for the broker or for new facts.
constexpr int kTurnMs = 20;

} // namespace

CMqttPublisher::CMqttPublisher(MqttPublisherSettings settings, std::function<std::string()> gateway,
                               NoteHandler onNote, const IClock& clock)
    : m_settings(std::move(settings)), m_gateway(std::move(gateway)), m_onNote(std::move(onNote)), m_clock(clock)
{
    m_statusTopic = MqttStatusTopic(m_settings.topicPrefix, m_settings.connection.clientId);
    m_settings.connection.willTopic = m_statusTopic;
    m_settings.connection.willPayload = "offline";
    std::string error;
    m_connection = CMqttConnection::Create(m_settings.connection, error);
    if (!m_connection) throw std::runtime_error("MQTT: " + error);
    m_thread = std::thread(&CMqttPublisher::Run, this);
}

CMqttPublisher::~CMqttPublisher()
{
    m_quiet = true;
    m_onNote = nullptr;
    Finish();
}

std::string CMqttPublisher::Time(int64_t epochMilliseconds) const
{
    return FormatIsoTimestamp(m_clock.LocalAt(epochMilliseconds));
}

void CMqttPublisher::OnExchange(const ExchangeFact& exchange)
{
    m_exchange = exchange.number;
    m_valueHeadOf.reset();
}

void CMqttPublisher::OnDeviceUpdated(const DeviceRecord& device, std::size_t)
{
    // The topics and the payloads' head of the reply's values, made once.
    m_deviceTopic = MqttDeviceTopic(m_settings.topicPrefix, m_gateway(), device);
    m_deviceTopicOf = device.id;
    m_valueHeadOf.reset();
    if (m_devices.Changed(device)) {
        Hold(m_deviceTopic + "/identity", JsonDeviceObject(Time(device.lastHeard), device, m_exchange));
    }
    DeviceHealth health;
    if (m_health.Changed(device, health)) {
        Hold(m_deviceTopic + "/health", JsonHealthObject(Time(device.lastHeard), device, health, m_exchange));
    }
}

void CMqttPublisher::OnProcessValue(const ProcessValue& value, const DeviceRecord& device)
{
    if (m_deviceTopicOf != device.id) {
        m_deviceTopic = MqttDeviceTopic(m_settings.topicPrefix, m_gateway(), device);
        m_deviceTopicOf = device.id;
    }
    if (m_valueHeadOf != std::make_pair(value.time, device.id)) {
        m_valueHead.clear();
        AppendJsonValueHead(m_valueHead, Time(value.time), device, m_exchange);
        m_valueHeadOf = std::make_pair(value.time, device.id);
    }
    std::string payload;
    payload.reserve(m_valueHead.size() + 200);
    payload += m_valueHead;
    AppendJsonValueRest(payload, value);
    std::string topic;
    topic.reserve(m_deviceTopic.size() + 1 + value.variable.size());
    topic += m_deviceTopic;
    topic += '/';
    topic += MqttTopicLevel(value.variable);
    Hold(std::move(topic), std::move(payload));
}

void CMqttPublisher::OnFactsTold()
{
    EnqueueHeld();
}

void CMqttPublisher::Hold(std::string topic, std::string payload)
{
    m_held.push_back(Message{std::move(topic), std::move(payload)});
}

std::size_t CMqttPublisher::Held()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_queue.size();
}

void CMqttPublisher::EnqueueHeld()
{
    if (m_held.empty()) return;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (Message& message : m_held) {
            // While the broker takes the facts, a full queue makes this one
            // wait for room; the thread ends the wait when the broker stops
            // taking.
            while (!m_finishing && m_taking && m_queue.size() >= m_settings.queueLimit) {
                m_wake.notify_one();
                m_room.wait_for(hold, std::chrono::milliseconds(kTurnMs));
            }
            if (m_finishing) break;
            if (m_queue.size() >= m_settings.queueLimit) {
                m_queue.pop_front();
                ++m_dropped;
            }
            m_queue.push_back(std::move(message));
        }
    }
    m_held.clear();
    m_wake.notify_one();
}

bool CMqttPublisher::PublishHeld()
{
    bool handed = false;
    std::vector<Message>& batch = m_handing;
    while (m_connection->IsConnected() && m_connection->Unacknowledged() < kInFlight) {
        // As many as may go now, taken under one lock.
        batch.clear();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            const std::size_t room = kInFlight - m_connection->Unacknowledged();
            while (!m_queue.empty() && batch.size() < room) {
                batch.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        if (batch.empty()) break;
        // The batch's packets leave together, not one segment each.
        m_connection->HoldWrites(true);
        std::size_t sent = 0;
        while (sent < batch.size() && m_connection->Publish(batch[sent].topic, batch[sent].payload, true)) ++sent;
        m_connection->HoldWrites(false);
        m_published += sent;
        handed = handed || sent > 0;
        if (sent < batch.size()) {
            // Lost on the way: they wait for the next connection, in order.
            std::lock_guard<std::mutex> hold(m_lock);
            for (std::size_t i = batch.size(); i > sent; --i) m_queue.push_front(std::move(batch[i - 1]));
            break;
        }
    }
    batch.clear();
    if (handed) m_room.notify_all();
    return handed;
}

std::string CMqttPublisher::Broker() const
{
    return m_settings.connection.host + ":" + std::to_string(m_settings.connection.port);
}

void CMqttPublisher::NoteOutage(const std::string& what)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_taking = false;
    }
    m_room.notify_all();
    if (m_outageSaid) return;
    m_outageSaid = true;
    m_droppedBefore = m_dropped.load();
    if (m_settings.notes && !m_quiet)
        m_settings.notes(FormatText("MQTT: the broker %s %s; the values wait for it, at most %zu, the oldest then dropped.",
                            Broker().c_str(), what.c_str(), m_settings.queueLimit));
}

void CMqttPublisher::NoteReached()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_taking = true;
        m_lastProgress = m_clock.MonotonicMilliseconds();
    }
    if (!m_outageSaid) return;
    m_outageSaid = false;
    const std::size_t dropped = m_dropped.load() - m_droppedBefore;
    if (m_settings.notes && !m_quiet)
        m_settings.notes(FormatText("MQTT: the broker %s is reached again; %zu values were dropped while it could not be.",
                            Broker().c_str(), dropped));
}

void CMqttPublisher::Run()
{
    int64_t nextAttempt = 0;
    int64_t attemptStarted = 0;
    bool attempting = false; // a connection is being made or is up
    bool wasConnected = false;
    bool stalled = false;
    const auto pause = [this] {
        std::unique_lock<std::mutex> hold(m_lock);
        m_wake.wait_for(hold, std::chrono::milliseconds(kTurnMs));
    };
    for (;;) {
        const int64_t now = m_clock.MonotonicMilliseconds();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            const bool flushed = m_queue.empty() && (!attempting || m_connection->Unacknowledged() == 0);
            if (m_finishing && (flushed || now >= m_flushDeadline)) break;
        }
        if (!attempting && now >= nextAttempt) {
            std::string error;
            attempting = m_connection->Connect(error);
            attemptStarted = now;
            nextAttempt = now + m_settings.retryMs;
            if (!attempting) NoteOutage("cannot be reached (" + error + ")");
        }
        if (!attempting) {
            pause();
            continue;
        }
        if (!m_connection->Loop(kTurnMs)) {
            // Lost (or never made): tried again after the pause.
            attempting = false;
            wasConnected = false;
            m_connected = false;
            NoteOutage("cannot be reached (" + m_connection->LastFailure() + ")");
            nextAttempt = now + m_settings.retryMs;
            continue;
        }
        if (!wasConnected && !m_connection->IsConnected() && now - attemptStarted >= m_settings.connectWaitMs)
            NoteOutage(FormatText("cannot be reached (no MQTT answer within %u ms: does its port speak MQTT?)",
                                  m_settings.connectWaitMs));
        if (m_connection->IsConnected() != wasConnected) {
            wasConnected = m_connection->IsConnected();
            m_connected = wasConnected;
            if (wasConnected) {
                static_cast<void>(m_connection->Publish(m_statusTopic, "online", true));
                stalled = false;
                NoteReached();
            }
        }
        if (!wasConnected) continue;
        const bool handed = PublishHeld();
        // A broker that takes nothing while facts wait stops the waits.
        const int64_t turnEnd = m_clock.MonotonicMilliseconds();
        bool waiting = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            waiting = !m_queue.empty();
            if (handed || !waiting) m_lastProgress = turnEnd;
            waiting = waiting && turnEnd - m_lastProgress >= static_cast<int64_t>(m_settings.stallMs);
        }
        if (handed && stalled) {
            stalled = false;
            NoteReached();
        } else if (waiting && !stalled) {
            stalled = true;
            NoteOutage(FormatText("has taken nothing for %u ms", m_settings.stallMs));
        }
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_undelivered = m_queue.size() + m_connection->Unacknowledged();
        // Every value came once: handed over (acknowledged or not), held, or dropped.
        m_total = m_published.load() + m_queue.size() + m_dropped.load();
        m_queue.clear();
        m_taking = false;
    }
    m_room.notify_all();
    if (m_connection->IsConnected()) {
        // A clean end: "offline" to whoever listens, then the retained status
        // cleared (an empty retained message), before the disconnect.
        static_cast<void>(m_connection->Publish(m_statusTopic, "offline", false));
        static_cast<void>(m_connection->Publish(m_statusTopic, "", true));
        const int64_t until = m_clock.MonotonicMilliseconds() + 200;
        while (m_connection->Unacknowledged() > 0 && m_clock.MonotonicMilliseconds() < until &&
               m_connection->Loop(kTurnMs)) {
        }
        m_connection->Disconnect();
        static_cast<void>(m_connection->Loop(0));
    }
    m_connected = false;
}

void CMqttPublisher::Finish()
{
    if (m_finished) return;
    m_finished = true;
    // What was told goes to the broker too; ending without a note drops it.
    if (!m_quiet) EnqueueHeld();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_finishing = true;
        m_flushDeadline = m_clock.MonotonicMilliseconds() + m_settings.flushMs;
    }
    m_wake.notify_one();
    m_room.notify_all();
    if (m_thread.joinable()) m_thread.join();
    const std::size_t lost = Lost();
    const NoteHandler& note = m_settings.notes ? m_settings.notes : m_onNote;
    if (lost > 0 && note && !m_quiet)
        note(FormatText("MQTT: %zu of %zu values did not reach the broker (%zu dropped while it could not take "
                            "them, %zu still held at the end).",
                            lost, m_total, m_dropped.load(), m_undelivered.load()));
}
