#include "gateway/GatewaySimulator.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <cstring>
#include <stdexcept>

#include "bytes/HexText.h"
#include "gateway/SimDelayedResponses.h"
#include "gateway/SimLoopChannels.h"
#include "gateway/SimReplies.h"
#include "gateway/SimReplySchedule.h"
#include "gateway/SimSessionTable.h"
#include "gateway/SimStreamServer.h"
#include "messages/HartMessage.h"
#include "platform/UdpSocket.h"

namespace {

// How long the serving thread waits for a datagram before it looks at the
// stop flag again.
constexpr int kReceiveSliceMs = 50;
// A datagram of any length the protocol allows.
constexpr std::size_t kMaxDatagram = 65535;
// The most replies waiting for their time; beyond them a reply is dropped.
constexpr std::size_t kMaxScheduledReplies = 4096;

// The server's socket bound to address (dotted IPv4, or IPv6 text) and port
// (0: the system picks a free one), with the port it got. Throws
// std::runtime_error with the address and the system's reason when the
// address is neither or cannot be bound.
std::unique_ptr<UdpSocket> OpenBoundSocket(const std::string& address, uint16_t port, uint16_t& boundPort)
{
    const std::optional<IpAddress> parsed = ParseNumericAddress(address);
    if (!parsed) throw std::runtime_error("not an IPv4 or IPv6 address: " + address);
    int error = 0;
    std::unique_ptr<UdpSocket> socket = UdpSocket::Open(error, PeerRefusals::Ignored, parsed->family);
    if (!socket) throw std::runtime_error(std::string("cannot open a UDP socket: ") + std::strerror(error));
    const IpEndpoint local{*parsed, port};
    error = socket->Bind(local);
    if (error != 0) throw std::runtime_error("cannot bind " + local.ToString() + ": " + std::strerror(error));
    IpEndpoint bound;
    error = socket->ReadLocalEndpoint(bound);
    if (error != 0) throw std::runtime_error(std::string("cannot read the bound port: ") + std::strerror(error));
    boundPort = bound.port;
    return socket;
}

// " 0A 1B ...": the bytes of a trace line.
std::string HexBytes(const std::vector<uint8_t>& bytes)
{
    return HexBytes(bytes.data(), bytes.size(), HexSpacing::Before);
}

// Milliseconds of the steady clock.
int64_t SteadyClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

struct GatewaySimulator::Impl {
    explicit Impl(GatewaySimConfig simConfig)
        : config(std::move(simConfig)), clock(config.clockMs ? config.clockMs : SteadyClockMs),
          sessions(config.maxSessions), channels(config.channels),
          delayed(config.delayedBuffers, config.delayedTimeoutMs), schedule(kMaxScheduledReplies)
    {
    }

    void Serve();
    // The replies to one request of a TCP, TLS or DTLS peer (after the
    // delay of a fault), as Serve makes them for a datagram.
    std::vector<std::vector<uint8_t>> Answer(const std::vector<uint8_t>& request, const IpEndpoint& peer);
    // Starts the TCP, TLS and DTLS ports the configuration asks for.
    void StartSecondaryPorts();
    SimPeerHooks PeerHooks();
    void Log(const std::string& line) const;
    // Keeps the latest recordLimit entries (the caller holds the mutex).
    void Record(std::deque<std::vector<uint8_t>>& records, const std::vector<uint8_t>& bytes) const;
    // Real milliseconds to wait for a datagram: until the next reply is due,
    // at most a slice.
    int WaitMs(int64_t nowMs) const;
    // Sends, or schedules, what the handled datagram gets.
    void Dispatch(const GatewaySimConfig& current, SimHandling& handling, const IpEndpoint& source,
                  int64_t nowMs, UdpSocket& replying);
    void Send(UdpSocket& replying, const IpEndpoint& to, const std::vector<uint8_t>& reply);
    // Publishes the bursts due at nowMs (to their subscribers, at once or
    // when their loop is done with them).
    void Publish(int64_t nowMs, UdpSocket& replying);

    mutable std::mutex mutex;           // guards config.faults, the records and the sessions
    GatewaySimConfig config;
    std::function<int64_t()> clock;
    int64_t startMs = 0;
    SimSessionTable sessions;
    // The loops, the delayed replies and the schedule: the serving thread's own.
    SimLoopChannels channels;
    SimDelayedResponses delayed;
    SimReplySchedule schedule;
    std::atomic<int64_t> loopBusyMs{0};
    std::atomic<std::size_t> scheduledReplies{0};
    // The bursts: the serving thread's own, but for the counts.
    SimBurstSchedule bursts;
    uint16_t publishedTranId = 0;
    std::atomic<uint64_t> publishedCount{0};
    std::atomic<uint64_t> skippedBursts{0};
    std::unique_ptr<UdpSocket> socket;
    std::unique_ptr<UdpSocket> otherSocket;
    std::thread thread;
    std::atomic<bool> stopping{false};
    uint16_t port = 0;
    uint16_t otherPort = 0;
    std::deque<std::vector<uint8_t>> datagrams;
    std::deque<std::vector<uint8_t>> frames;
    std::unique_ptr<SimStreamServer> streams;
    std::unique_ptr<SimDtlsServer> dtls;
    // Wakes the stream peers' threads that wait out a delay fault at Stop.
    std::condition_variable wake;

    // A TCP, TLS or DTLS peer's thread waits out a delay fault; false when
    // the simulator stops first.
    bool WaitDelay(int delayMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return stopping.load(); });
    }
};

void GatewaySimulator::Impl::Log(const std::string& line) const
{
    if (!config.verbose) return;
    if (config.logSink) {
        config.logSink(line);
        return;
    }
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

void GatewaySimulator::Impl::Record(std::deque<std::vector<uint8_t>>& records, const std::vector<uint8_t>& bytes) const
{
    if (config.recordLimit == 0) return;
    if (records.size() >= config.recordLimit) records.pop_front();
    records.push_back(bytes);
}

int GatewaySimulator::Impl::WaitMs(int64_t nowMs) const
{
    std::optional<int64_t> due = schedule.NextDueMs();
    if (const int64_t burstUs = bursts.NextDueUs(); burstUs >= 0) {
        // Rounded up: a burst due within this millisecond waits for the next.
        const int64_t burstMs = (burstUs + 999) / 1000;
        if (!due || burstMs < *due) due = burstMs;
    }
    if (!due) return kReceiveSliceMs;
    if (*due <= nowMs) return 0;
    const double rate = config.clockRate > 0 ? config.clockRate : 1.0;
    // Rounded down: a reply is never sent late; short of its time the loop
    // looks again.
    const double realMs = static_cast<double>(*due - nowMs) / rate;
    return realMs >= kReceiveSliceMs ? kReceiveSliceMs : static_cast<int>(realMs);
}

void GatewaySimulator::Impl::Send(UdpSocket& replying, const IpEndpoint& to, const std::vector<uint8_t>& reply)
{
    const bool sent = replying.SendTo(to, reply.data(), reply.size()) == 0;
    Log((sent ? "tx " : "fail ") + to.ToString() + HexBytes(reply));
}

void GatewaySimulator::Impl::Dispatch(const GatewaySimConfig& current, SimHandling& handling,
                                      const IpEndpoint& source, int64_t nowMs, UdpSocket& replying)
{
    const std::string from = source.ToString();
    const bool onLoop = current.loopTiming && handling.loop;
    const int64_t loopMs = onLoop ? SimLoopExchangeMs(*handling.loop, current.turnaroundMs) : 0;
    auto bookLoop = [&]() -> int64_t {
        if (!onLoop) return nowMs;
        const int64_t doneMs = channels.Book(handling.loop->channel, nowMs, loopMs);
        loopBusyMs.store(channels.BusyMs());
        return doneMs;
    };
    if (handling.replies.empty()) {
        bookLoop(); // an unanswered request still holds its loop
        Log("drop " + from + " " + handling.note);
        return;
    }
    if (!handling.note.empty()) Log("note " + from + " " + handling.note);
    std::vector<uint8_t> reply = std::move(handling.replies.front());

    if (current.delayedResponses && handling.header && handling.request) {
        const SimRequestHeader& header = *handling.header;
        auto answerWith = [&](uint8_t code, const char* what) {
            Log("note " + from + " " + what + " (" + std::to_string(code) + ")");
            Send(replying, source, SimResponseCodeReply(header, *handling.request, code));
        };
        std::vector<uint8_t> key = SimRequestKey(*handling.request);
        std::vector<uint8_t> ready;
        switch (delayed.Take(key, nowMs, ready)) {
        case SimDelayedResponses::State::Running:
            answerWith(kSimDelayedResponseRunning, "delayed response running");
            return;
        case SimDelayedResponses::State::Ready:
            SetSimTranId(ready, header.tranId);
            Log("note " + from + " delayed response collected");
            Send(replying, source, ready);
            return;
        case SimDelayedResponses::State::Dead:
            answerWith(kSimDelayedResponseDead, "delayed response dead");
            return;
        case SimDelayedResponses::State::None:
            break;
        }
        const int64_t startMs = onLoop ? std::max(nowMs, channels.FreeAtMs(handling.loop->channel)) : nowMs;
        const int64_t readyMs = startMs + loopMs + handling.delayMs;
        if (readyMs - nowMs > current.delayThresholdMs) {
            if (!delayed.Queue(std::move(key), nowMs, readyMs, std::move(reply))) {
                answerWith(kSimBusy, "busy, every delayed-response buffer taken");
                return;
            }
            bookLoop();
            answerWith(kSimDelayedResponseInitiated, "delayed response initiated");
            return;
        }
    }

    const int64_t dueMs = bookLoop() + handling.delayMs;
    if (dueMs <= nowMs) {
        Send(replying, source, reply);
        return;
    }
    Log("wait " + from + " " + std::to_string(dueMs - nowMs) + " ms");
    if (!schedule.Add(dueMs, source, std::move(reply))) {
        Log("drop " + from + " every scheduled reply slot taken");
    }
    scheduledReplies.store(schedule.Size());
}

void GatewaySimulator::Impl::Publish(int64_t nowMs, UdpSocket& replying)
{
    const std::vector<std::size_t> due = bursts.TakeDue(nowMs * 1000);
    skippedBursts.store(bursts.Skipped());
    if (due.empty()) return;
    GatewaySimConfig current;
    std::vector<IpEndpoint> subscribers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        sessions.Expire(nowMs);
        subscribers = sessions.Subscribers(config.publishToAll);
        current = config;
    }
    const unsigned channelCount = std::max(current.channels, 1u);
    for (const std::size_t index : due) {
        const SimBurst& burst = current.bursts[index];
        const SimDevice* device = FindSimDevice(current, burst.deviceId);
        if (device == nullptr || subscribers.empty()) continue;
        const std::vector<uint8_t> message =
            SimPublishedMessage(current, *device, burst, nowMs - startMs, ++publishedTranId);
        int64_t doneMs = nowMs;
        if (current.loopTiming) {
            // The burst takes its device's loop for its frame, when the loop is free.
            const auto position = static_cast<unsigned>(device - current.devices.data());
            const unsigned channel = position % channelCount;
            if (channels.FreeAtMs(channel) > nowMs) {
                bursts.Postpone(index, channels.FreeAtMs(channel) * 1000);
                continue;
            }
            const unsigned characters =
                static_cast<unsigned>(message.size() - kMessageHeaderSize) + kSimReplyPreambles;
            doneMs = channels.Book(channel, nowMs, LoopCharactersMs(characters));
            loopBusyMs.store(channels.BusyMs());
        }
        for (const IpEndpoint& to : subscribers) {
            if (doneMs <= nowMs) {
                const bool sent = replying.SendTo(to, message.data(), message.size()) == 0;
                if (config.verbose) Log((sent ? "pub " : "fail ") + to.ToString() + HexBytes(message));
            } else if (!schedule.Add(doneMs, to, message)) {
                Log("drop " + to.ToString() + " every scheduled reply slot taken");
                continue;
            }
            publishedCount.fetch_add(1);
        }
    }
    scheduledReplies.store(schedule.Size());
}

void GatewaySimulator::Impl::Serve()
{
    std::vector<const UdpSocket*> listening = {socket.get()};
    if (otherSocket) listening.push_back(otherSocket.get());
    // Replies leave from the second socket when there is one.
    UdpSocket& replying = otherSocket ? *otherSocket : *socket;
    std::vector<uint8_t> buffer(kMaxDatagram);

    bursts.Start(config.bursts, startMs * 1000);
    while (!stopping.load()) {
        int64_t nowMs = clock();
        for (const SimReplySchedule::Entry& due : schedule.TakeDue(nowMs)) Send(replying, due.to, due.reply);
        Publish(nowMs, replying);
        scheduledReplies.store(schedule.Size());

        std::size_t ready = 0;
        if (UdpSocket::WaitReadable(listening, WaitMs(nowMs), ready) != 0) continue;
        UdpSocket& receiving = ready == 0 ? *socket : *otherSocket;
        ReceivedDatagram received;
        if (receiving.TakeWaiting(buffer.data(), buffer.size(), received) != 0) continue;
        const std::vector<uint8_t> datagram(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received.length));
        Log("rx " + received.source.ToString() + HexBytes(datagram));

        GatewaySimConfig current;
        SimRequestContext context;
        nowMs = clock();
        context.elapsedMs = nowMs - startMs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            Record(datagrams, datagram);
            current = config;
            sessions.Expire(nowMs);
            sessions.Touch(received.source, nowMs);
            context.sessionSlotFree = sessions.CanOpen(received.source);
            context.subscriptionFlags = sessions.SubscriptionFlags(received.source);
        }
        SimHandling handling = HandleSimRequest(current, datagram.data(), datagram.size(), context);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (handling.frame) Record(frames, *handling.frame);
            if (handling.subscription) sessions.Subscribe(received.source, *handling.subscription);
            if (handling.session == SimSessionChange::Open) {
                sessions.Open(received.source, handling.inactivityMs, nowMs);
            } else if (handling.session == SimSessionChange::Close) {
                sessions.Close(received.source);
            }
        }
        Dispatch(current, handling, received.source, nowMs, replying);
    }
}

std::vector<std::vector<uint8_t>> GatewaySimulator::Impl::Answer(const std::vector<uint8_t>& request,
                                                                const IpEndpoint& peer)
{
    const std::string from = peer.ToString();
    if (config.verbose) Log("rx " + from + HexBytes(request));
    GatewaySimConfig current;
    SimRequestContext context;
    const int64_t nowMs = clock();
    context.elapsedMs = nowMs - startMs;
    {
        std::lock_guard<std::mutex> lock(mutex);
        Record(datagrams, request);
        current = config;
        sessions.Expire(nowMs);
        sessions.Touch(peer, nowMs);
        context.sessionSlotFree = sessions.CanOpen(peer);
    }
    SimHandling handling = HandleSimRequest(current, request.data(), request.size(), context);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (handling.frame) Record(frames, *handling.frame);
        if (handling.session == SimSessionChange::Open) {
            sessions.Open(peer, handling.inactivityMs, nowMs);
        } else if (handling.session == SimSessionChange::Close) {
            sessions.Close(peer);
        }
    }
    if (handling.replies.empty()) {
        Log("drop " + from + " " + handling.note);
        return {};
    }
    if (!handling.note.empty()) Log("note " + from + " " + handling.note);
    if (handling.delayMs > 0) {
        Log("wait " + from + " " + std::to_string(handling.delayMs) + " ms");
        if (!WaitDelay(handling.delayMs)) return {};
    }
    return std::move(handling.replies);
}

SimPeerHooks GatewaySimulator::Impl::PeerHooks()
{
    SimPeerHooks hooks;
    hooks.answer = [this](const std::vector<uint8_t>& request, const IpEndpoint& peer) { return Answer(request, peer); };
    hooks.gone = [this](const IpEndpoint& peer) {
        std::lock_guard<std::mutex> lock(mutex);
        sessions.Close(peer);
    };
    hooks.log = [this](const std::string& line) { Log(line); };
    hooks.verbose = config.verbose;
    hooks.idleMs = [this](const IpEndpoint& peer) {
        std::lock_guard<std::mutex> lock(mutex);
        return sessions.InactivityOf(peer).value_or(kDtlsIdleWithoutSessionMs);
    };
    return hooks;
}

void GatewaySimulator::Impl::StartSecondaryPorts()
{
    const IpAddress address = ParseNumericAddress(config.address).value_or(IpAddress(0));
    const ISimSecureServers* secure = nullptr;
    if (config.tls || config.dtls) {
        std::string words;
        secure = SimSecureServers(words);
        if (!secure) throw std::runtime_error(words);
        if (!config.credentials) throw std::runtime_error("TLS and DTLS need a pre-shared key or a certificate");
    }
    if (config.dtls) {
        dtls = std::make_unique<SimDtlsServer>(*secure, config.credentials, PeerHooks());
        dtls->Start(IpEndpoint{address, config.port});
        port = dtls->Port();
    }
    if (config.tcp || config.tls) {
        streams = std::make_unique<SimStreamServer>(config.tls ? secure : nullptr, config.credentials, PeerHooks());
        // The UDP port's number, when it was chosen by the system.
        streams->Start(IpEndpoint{address, port != 0 ? port : config.port});
    }
}

GatewaySimulator::GatewaySimulator(GatewaySimConfig config) : m_impl(std::make_unique<Impl>(std::move(config))) {}

GatewaySimulator::~GatewaySimulator()
{
    Stop();
}

void GatewaySimulator::Start()
{
    if (m_impl->thread.joinable() || m_impl->dtls) return;
    Impl& impl = *m_impl;
    // A port the system picks for UDP may be taken over TCP by another
    // program: then another is picked, a bounded number of times.
    const bool sharedNumber = impl.config.port == 0 && (impl.config.tcp || impl.config.tls);
    const int attempts = sharedNumber ? 32 : 1;
    for (int attempt = 1;; ++attempt) {
        impl.stopping.store(false);
        impl.startMs = impl.clock();
        if (!impl.config.dtls) {
            // The UDP port speaks DTLS only with --dtls: no plain socket on it then.
            uint16_t port = 0;
            uint16_t otherPort = 0;
            impl.socket = OpenBoundSocket(impl.config.address, impl.config.port, port);
            if (impl.config.replyFromOtherPort)
                impl.otherSocket = OpenBoundSocket(impl.config.address, 0, otherPort);
            impl.port = port;
            impl.otherPort = otherPort;
        }
        try {
            impl.StartSecondaryPorts();
            break;
        } catch (...) {
            if (impl.streams) impl.streams->Stop();
            if (impl.dtls) impl.dtls->Stop();
            impl.streams.reset();
            impl.dtls.reset();
            impl.otherSocket.reset();
            impl.socket.reset();
            impl.port = 0;
            if (attempt >= attempts) throw;
        }
    }
    if (impl.socket) impl.thread = std::thread([&impl] { impl.Serve(); });
}

void GatewaySimulator::Stop()
{
    if (!m_impl->thread.joinable() && !m_impl->dtls && !m_impl->streams) return;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->stopping.store(true);
    }
    m_impl->wake.notify_all();
    if (m_impl->streams) m_impl->streams->Stop();
    if (m_impl->dtls) m_impl->dtls->Stop();
    m_impl->streams.reset();
    m_impl->dtls.reset();
    if (!m_impl->thread.joinable()) return;
    m_impl->thread.join();
    m_impl->otherSocket.reset();
    m_impl->socket.reset();
}

uint16_t GatewaySimulator::Port() const
{
    return m_impl->port;
}

uint16_t GatewaySimulator::StreamPort() const
{
    return m_impl->streams ? m_impl->streams->Port() : 0;
}

uint16_t GatewaySimulator::OtherPort() const
{
    return m_impl->otherPort;
}

std::vector<std::vector<uint8_t>> GatewaySimulator::ReceivedDatagrams() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return {m_impl->datagrams.begin(), m_impl->datagrams.end()};
}

std::vector<std::vector<uint8_t>> GatewaySimulator::ReceivedFrames() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return {m_impl->frames.begin(), m_impl->frames.end()};
}

int64_t GatewaySimulator::LoopBusyMs() const
{
    return m_impl->loopBusyMs.load();
}

std::size_t GatewaySimulator::ScheduledReplies() const
{
    return m_impl->scheduledReplies.load();
}

void GatewaySimulator::SetFaults(std::vector<SimFaultRule> faults)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->config.faults = std::move(faults);
}

uint64_t GatewaySimulator::PublishedCount() const
{
    return m_impl->publishedCount.load();
}

uint64_t GatewaySimulator::SkippedBursts() const
{
    return m_impl->skippedBursts.load();
}

std::size_t GatewaySimulator::SessionCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->sessions.Count();
}

std::vector<std::vector<uint8_t>> GatewaySimulator::HandleDatagram(const GatewaySimConfig& config,
                                                                   const uint8_t* datagram, std::size_t length)
{
    return HandleSimRequest(config, datagram, length).replies;
}
