#include "collector/GatewayPoller.h"

#include <algorithm>
#include <chrono>

#include <prometheus/histogram.h>
#include <utility>

#include "collector/PollSchedule.h"
#include "discovery/DeviceDiscovery.h"
#include "discovery/HartDevice.h"
#include "facts/ReplyFacts.h"
#include "messages/BusyReply.h"
#include "messages/HartFrame.h"
#include "outputs/Inventory.h"
#include "outputs/MqttPublisher.h"
#include "outputs/MqttTopics.h"
#include "outputs/SessionOutputs.h"
#include "platform/ProcessIdentity.h"
#include "session/GatewaySession.h"

namespace {

// A gateway's name as a file name: every character but letters, digits,
// '.', '-' and '_' written as '_', so no name reaches outside its folder.
std::string FileNameOf(const std::string& name)
{
    std::string file = name;
    for (char& c : file) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain) c = '_';
    }
    if (file.empty() || file.front() == '.') file.insert(file.begin(), '_');
    return file;
}

// The tag as the metrics name it: without the blanks a packed tag ends in.
std::string TrimmedTag(std::string tag)
{
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\0')) tag.pop_back();
    return tag;
}

bool Selected(const CollectorGateway& gateway, uint16_t type, uint32_t id, const std::string& tag)
{
    if (gateway.devices.empty()) return true;
    return std::any_of(gateway.devices.begin(), gateway.devices.end(), [&](const DeviceSelector& selector) {
        if (!selector.tag.empty()) return selector.tag == tag;
        return selector.expandedDeviceType == type && selector.deviceId == id;
    });
}

} // namespace

CGatewayPoller::CGatewayPoller(CollectorGateway gateway, PollerOutputs outputs, CCollectorLog& log,
                               CCollectorMetrics& metrics, const IClock& clock)
    : m_gateway(std::move(gateway)), m_outputs(std::move(outputs)), m_log(log), m_metrics(metrics), m_clock(clock)
{
}

CGatewayPoller::~CGatewayPoller()
{
    Stop();
}

void CGatewayPoller::Start()
{
    m_thread = std::thread([this] { Run(); });
}

void CGatewayPoller::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    m_stopRequested = true;
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

bool CGatewayPoller::Pause(uint32_t ms)
{
    std::unique_lock<std::mutex> hold(m_lock);
    return !m_wake.wait_for(hold, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

void CGatewayPoller::Say(LogPriority priority, const std::string& text)
{
    m_log.Say(priority, "gateway " + m_gateway.name + ": " + text);
}

void CGatewayPoller::AddMessage(std::string text, bool timestamp)
{
    static_cast<void>(timestamp);
    // An output's note ("CSV recording stopped: ..."), or a session's
    // refusal; the same text again is not said again.
    if (text == m_lastSaid) return;
    m_lastSaid = text;
    Say(LogPriority::Warning, text);
}

void CGatewayPoller::Explain(std::string_view words)
{
    if (words.empty() || words == m_lastSaid) return;
    m_lastSaid = std::string(words);
    Say(LogPriority::Warning, m_lastSaid);
}

void CGatewayPoller::Run()
{
    uint32_t retryMs = kFirstRetryMs;
    while (!m_stopRequested) {
        if (!OpenSession() || !FindDevices()) {
            CloseSession();
            if (!Pause(retryMs)) break;
            retryMs = std::min(retryMs * 2, kLongestRetryMs);
            continue;
        }
        retryMs = kFirstRetryMs;
        std::vector<uint32_t> periods;
        for (const ScanClass& scan : m_gateway.scans) periods.push_back(scan.periodMs);
        if (m_gateway.configCheckMs > 0) periods.push_back(m_gateway.configCheckMs);
        CPollSchedule schedule(periods, m_clock.MonotonicMilliseconds());
        // The configuration check's first slot is now: the inventory it
        // compares with is the one just found.
        if (m_gateway.configCheckMs > 0) {
            schedule.Begin(periods.size() - 1, m_clock.MonotonicMilliseconds());
            schedule.End(periods.size() - 1, m_clock.MonotonicMilliseconds());
        }
        bool lost = false;
        while (!m_stopRequested && !lost) {
            const int64_t now = m_clock.MonotonicMilliseconds();
            const std::optional<std::size_t> due = schedule.Due(now);
            if (!due) {
                const int64_t wait = std::min<int64_t>(schedule.MsUntilNext(now), m_session->MsUntilKeepAlive());
                if (!Pause(static_cast<uint32_t>(std::clamp<int64_t>(wait, 1, 1000)))) break;
                m_session->KeepAliveIfDue();
                continue;
            }
            const uint64_t skippedBefore = schedule.Skipped(*due);
            schedule.Begin(*due, now);
            if (*due < m_gateway.scans.size()) {
                lost = !AskEveryDevice(m_gateway.scans[*due].commands);
            } else {
                CheckConfiguration();
                lost = !m_session->IsConnected();
            }
            schedule.End(*due, m_clock.MonotonicMilliseconds());
            if (CMqttPublisher* mqtt = m_sessionOutputs->Mqtt()) {
                m_metrics.SetMqttQueue(m_gateway.name, mqtt->Held(), mqtt->Dropped());
            }
            const uint64_t skipped = schedule.Skipped(*due) - skippedBefore;
            if (skipped > 0) {
                m_skipped += skipped;
                m_metrics.CountSkippedPolls(m_gateway.name, skipped);
            }
        }
        if (lost && !m_stopRequested) {
            Say(LogPriority::Warning, "the session was lost; it is opened again");
            m_sessionSaidLost = true;
        }
        CloseSession();
    }
    CloseSession();
}

bool CGatewayPoller::OpenSession()
{
    GatewaySessionOptions options;
    options.clock = &m_clock;
    options.client.sendTimeoutMs = m_gateway.timeoutMs;
    options.client.receiveTimeoutMs = m_gateway.timeoutMs;
    options.client.channel.connectTimeoutMs = m_gateway.timeoutMs;
    options.client.channel.transport = m_gateway.transport;
    options.client.channel.credentials = m_gateway.credentials;
    options.client.waitHook = [this](const ClientWait&) { return m_stopRequested.load(); };
    options.client.replyDropped = [this](const DroppedReply&) {
        if (m_current != nullptr) m_current->metrics.CountExchange(MetricOutcome::Dropped);
    };
    IMessageSink& sink = *this;
    m_session = std::make_unique<CGatewaySession>(std::move(options));
    m_transcript = std::make_unique<CTranscript>(*m_session, sink);
    m_session->SetRetryBusy(true);
    m_session->SetKeepAlive(true);
    if (!m_session->Connect(m_gateway.address, m_gateway.port, m_gateway.inactivityCloseMs)) {
        // The words came to Explain (said once); the next try is said only
        // when it succeeds.
        if (!m_sessionSaidLost) {
            Say(LogPriority::Warning, "no session; tried again with growing pauses (up to 60 s)");
            m_sessionSaidLost = true;
        }
        m_transcript.reset();
        m_session.reset();
        return false;
    }
    m_sessionOpen = true;
    m_metrics.SetSessionOpen(m_gateway.name, true);
    if (m_sessionSaidLost || !m_sessionSaidOpen) {
        m_sessionSaidOpen = true;
        Say(LogPriority::Notice, "session open");
        m_sessionSaidLost = false;
        m_lastSaid.clear();
    }
    IFactObserver* observer = this;
    m_session->Facts().Subscribe(observer);
    m_sessionOutputs = std::make_unique<CSessionOutputs>(*m_session, sink);
    const std::string file = FileNameOf(m_gateway.name);
    if (!m_outputs.csvFolder.empty()) {
        OutputSettings csv;
        csv.path = m_outputs.csvFolder + "/" + file + ".csv";
        const SinkOpenResult opened = m_sessionOutputs->Open(OutputKind::Csv, csv);
        if (!opened) Say(LogPriority::Error, opened.errorText);
    }
    if (!m_outputs.jsonFolder.empty()) {
        OutputSettings json;
        json.path = m_outputs.jsonFolder + "/" + file + ".jsonl";
        const SinkOpenResult opened = m_sessionOutputs->Open(OutputKind::Json, json);
        if (!opened) Say(LogPriority::Error, opened.errorText);
    }
    if (!m_outputs.mqttBroker.empty()) {
        OutputSettings mqtt;
        MqttPublisherSettings& settings = mqtt.mqtt;
        const MqttBrokerAddress broker = ParseMqttUrl(m_outputs.mqttBroker).value_or(MqttBrokerAddress{});
        settings.connection.host = broker.host;
        settings.connection.port = broker.port;
        settings.connection.tls = broker.tls;
        // One client per gateway, named for both ends, the same from start
        // to start.
        settings.connection.clientId = "udptalvane-collector-" + HostName() + "-" + file;
        settings.topicPrefix = m_outputs.mqttPrefix;
        settings.queueLimit = m_outputs.mqttQueueLimit;
        const SinkOpenResult opened = m_sessionOutputs->Open(OutputKind::Mqtt, mqtt);
        if (!opened) Say(LogPriority::Error, opened.errorText);
    }
    return true;
}

void CGatewayPoller::CloseSession()
{
    if (!m_session) return;
    if (m_sessionOutputs) m_sessionOutputs->Close(OutputKind::Mqtt);
    IFactObserver* observer = this;
    m_session->Facts().Unsubscribe(observer);
    // The outputs end the session (the gateway told), then their files.
    m_sessionOutputs.reset();
    m_transcript.reset();
    m_session.reset();
    m_devices.clear();
    m_devicesPolled = 0;
    if (m_sessionOpen.exchange(false)) m_metrics.SetSessionOpen(m_gateway.name, false);
}

bool CGatewayPoller::FindDevices()
{
    IDiscoveryHost& host = *this;
    CDeviceDiscovery discovery(*m_session, host);
    discovery.SetWay(m_gateway.discovery);
    discovery.SetParallel(m_gateway.parallel);
    if (discovery.GetDeviceList() != 1) {
        return false;
    }
    const auto& found = discovery.Devices();
    for (std::size_t i = 1; i < found.size(); ++i) {
        const CHartDevice& device = *found[i];
        const std::string tag = TrimmedTag(device.GetTag());
        if (!Selected(m_gateway, device.GetExpandedDeviceType(), device.GetDeviceId(), tag)) continue;
        PolledDevice polled{device.GetExpandedDeviceType(), device.GetDeviceId(),
                            LongAddress(device.GetExpandedDeviceType(), device.GetDeviceId()), tag, {}, {}, {},
                            {}, {}, {}, false};
        polled.labels = MetricDevice{m_gateway.name,
                                     LongAddressText(LongAddress(device.GetExpandedDeviceType(), device.GetDeviceId())), tag};
        polled.metrics = m_metrics.Device(polled.labels);
        m_devices.push_back(std::move(polled));
    }
    m_devicesPolled = m_devices.size();
    m_devices.shrink_to_fit();
    // The inventory is kept only to be compared with: by the configuration
    // check, and by the discovery after a session lost.
    if (m_gateway.configCheckMs == 0) return true;
    const std::vector<InventoryEntry> inventory = Inventory();
    if (!m_lastInventory.empty()) {
        for (const std::string& change : CompareInventories(m_lastInventory, inventory).lines) {
            Say(LogPriority::Notice, change);
        }
    }
    m_lastInventory = inventory;
    return true;
}

std::vector<InventoryEntry> CGatewayPoller::Inventory() const
{
    return MakeInventory(m_session->Facts().Devices(), [](int64_t) { return std::string(); });
}

CGatewayPoller::PolledDevice* CGatewayPoller::FindPolled(const std::optional<HartLongAddress>& address)
{
    if (!address) return nullptr;
    if (m_lastFound < m_devices.size() && m_devices[m_lastFound].address == *address) return &m_devices[m_lastFound];
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].address == *address) {
            m_lastFound = i;
            return &m_devices[i];
        }
    }
    return nullptr;
}

bool CGatewayPoller::AskEveryDevice(std::span<const uint16_t> commands)
{
    if (m_gateway.parallel > 1) {
        // Several under way at once: on an I/O system one per loop (the
        // session knows each sub-device's card and channel), else one per
        // device; each told in turn, in this order.
        std::vector<std::vector<uint8_t>> frames;
        for (const PolledDevice& device : m_devices) {
            for (const uint16_t command : commands) {
                frames.push_back(BuildRequestFrame(device.expandedDeviceType, device.deviceId, command, nullptr, 0));
            }
        }
        std::vector<SessionRequest> requests;
        requests.reserve(frames.size());
        for (const std::vector<uint8_t>& frame : frames) requests.push_back(SessionRequest{frame.data(), frame.size()});
        bool lost = false;
        m_session->ExchangeAndShowMany(requests, m_gateway.parallel, [&](std::size_t, const ExchangeOutcome& outcome) {
            ++m_exchanges;
            if (!outcome && !m_session->IsConnected()) lost = true;
            return !lost && !m_stopRequested;
        });
        return !lost && m_session->IsConnected();
    }
    // One at a time: the device under way is known to the dropped replies.
    for (PolledDevice& device : m_devices) {
        for (const uint16_t command : commands) {
            if (m_stopRequested) return true;
            const std::vector<uint8_t> frame =
                BuildRequestFrame(device.expandedDeviceType, device.deviceId, command, nullptr, 0);
            m_current = &device;
            const ExchangeOutcome outcome = m_session->ExchangeAndShow(frame.data(), frame.size());
            m_current = nullptr;
            ++m_exchanges;
            if (!outcome && !m_session->IsConnected()) return false;
        }
    }
    return true;
}

void CGatewayPoller::OnDeviceUpdated(const DeviceRecord& record, std::size_t position)
{
    static_cast<void>(position);
    PolledDevice* found = FindPolled(record.longAddress);
    if (found == nullptr) return;
    PolledDevice& device = *found;
    // Most replies say what the last one said: nothing to assess again.
    if (device.healthAssessed && device.healthStatus == record.deviceStatus &&
        device.healthExtended == record.extendedDeviceStatus && device.healthAdditional == record.additionalStatus) {
        return;
    }
    device.healthAssessed = true;
    device.healthStatus = record.deviceStatus;
    device.healthExtended = record.extendedDeviceStatus;
    device.healthAdditional = record.additionalStatus;
    const DeviceHealth health = HealthOf(record);
    device.metrics.SetHealth(health.category);
    if (device.lastCategory == health.category) return;
    const bool first = !device.lastCategory.has_value();
    device.lastCategory = health.category;
    if (first && health.category == Ne107Category::Good) return;
    const std::string name = device.tag.empty() ? device.labels.longAddress : device.tag;
    Say(health.category == Ne107Category::Good ? LogPriority::Notice : LogPriority::Warning,
        "device " + name + " is now " + DeviceHealthWords(health));
}

void CGatewayPoller::CheckConfiguration()
{
    // The identity, the tag and the long tag of every device.
    static constexpr uint16_t kIdentityCommands[] = {0, 13, 20};
    if (!AskEveryDevice(kIdentityCommands) || m_stopRequested) return;
    const std::vector<InventoryEntry> inventory = Inventory();
    for (const std::string& change : CompareInventories(m_lastInventory, inventory).lines) {
        Say(LogPriority::Notice, change);
    }
    m_lastInventory = inventory;
}

void CGatewayPoller::OnExchange(const ExchangeFact& exchange)
{
    PolledDevice* device = FindPolled(exchange.longAddress);
    if (device == nullptr) return;
    MetricOutcome outcome = MetricOutcome::Answered;
    if (exchange.timedOut) {
        outcome = MetricOutcome::TimedOut;
    } else if (!exchange.failure.empty()) {
        outcome = MetricOutcome::Failed;
    } else if (exchange.responseCode && IsBusyOrDelayedCode(*exchange.responseCode)) {
        outcome = MetricOutcome::BusyRepeat;
    }
    device->metrics.CountExchange(outcome);
    if (exchange.roundTripMs) {
        if (m_roundTrip == nullptr) m_roundTrip = &m_metrics.RoundTrip(m_gateway.name);
        m_roundTrip->Observe(static_cast<double>(*exchange.roundTripMs) / 1000.0);
    }
}

void CGatewayPoller::OnProcessValue(const ProcessValue& value, const DeviceRecord& device)
{
    PolledDevice* polled = FindPolled(device.longAddress);
    if (polled == nullptr) return;
    // The poller's own device: its handles were made when it was found.
    polled->metrics.SetProcessValue(value.variable, value.unitName, value.value);
}
