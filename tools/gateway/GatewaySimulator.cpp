#include "gateway/GatewaySimulator.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>

#include "bytes/HexText.h"
#include "gateway/SimReplies.h"
#include "platform/BoundUdpSocket.h"

namespace {

// How long the serving thread waits for a datagram before it looks at the
// stop flag again.
constexpr int kReceiveSliceMs = 50;

// " 0A 1B ...": the bytes of a trace line.
std::string HexBytes(const std::vector<uint8_t>& bytes)
{
    return HexBytes(bytes.data(), bytes.size(), HexSpacing::Before);
}

} // namespace

struct GatewaySimulator::Impl {
    explicit Impl(GatewaySimConfig simConfig) : config(std::move(simConfig)) {}

    void Serve();
    void Log(const std::string& line) const;
    // Waits the delay; false when Stop came first.
    bool WaitDelay(int delayMs);

    mutable std::mutex mutex;           // guards config.faults, the records and stopping
    std::condition_variable wake;       // cuts a reply delay short on Stop
    GatewaySimConfig config;
    std::unique_ptr<BoundUdpSocket> socket;
    std::unique_ptr<BoundUdpSocket> otherSocket;
    std::thread thread;
    std::atomic<bool> stopping{false};
    uint16_t port = 0;
    uint16_t otherPort = 0;
    std::vector<std::vector<uint8_t>> datagrams;
    std::vector<std::vector<uint8_t>> frames;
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

bool GatewaySimulator::Impl::WaitDelay(int delayMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    return !wake.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return stopping.load(); });
}

void GatewaySimulator::Impl::Serve()
{
    std::vector<const BoundUdpSocket*> listening = {socket.get()};
    if (otherSocket) listening.push_back(otherSocket.get());
    // Replies leave from the second socket when there is one.
    const BoundUdpSocket& replying = otherSocket ? *otherSocket : *socket;

    while (!stopping.load()) {
        const std::optional<std::size_t> ready = BoundUdpSocket::WaitReadable(listening, kReceiveSliceMs);
        if (!ready) continue;
        const std::optional<UdpDatagram> datagram = listening[*ready]->Receive(0);
        if (!datagram) continue;
        const std::string from = datagram->from.ToString();
        Log("rx " + from + HexBytes(datagram->bytes));

        GatewaySimConfig current;
        {
            std::lock_guard<std::mutex> lock(mutex);
            datagrams.push_back(datagram->bytes);
            current = config;
        }
        const SimHandling handling = HandleSimRequest(current, datagram->bytes.data(), datagram->bytes.size());
        if (handling.frame) {
            std::lock_guard<std::mutex> lock(mutex);
            frames.push_back(*handling.frame);
        }
        if (handling.replies.empty()) {
            Log("drop " + from + " " + handling.note);
            continue;
        }
        if (!handling.note.empty()) Log("note " + from + " " + handling.note);
        if (handling.delayMs > 0) {
            Log("wait " + from + " " + std::to_string(handling.delayMs) + " ms");
            if (!WaitDelay(handling.delayMs)) break;
        }
        for (const std::vector<uint8_t>& reply : handling.replies) {
            const bool sent = replying.SendTo(reply, datagram->from);
            Log((sent ? "tx " : "fail ") + from + HexBytes(reply));
        }
    }
}

GatewaySimulator::GatewaySimulator(GatewaySimConfig config) : m_impl(std::make_unique<Impl>(std::move(config))) {}

GatewaySimulator::~GatewaySimulator()
{
    Stop();
}

void GatewaySimulator::Start()
{
    if (m_impl->thread.joinable()) return;
    auto socket = std::make_unique<BoundUdpSocket>(m_impl->config.address, m_impl->config.port);
    std::unique_ptr<BoundUdpSocket> otherSocket;
    if (m_impl->config.replyFromOtherPort) otherSocket = std::make_unique<BoundUdpSocket>(m_impl->config.address, 0);
    m_impl->port = socket->Port();
    m_impl->otherPort = otherSocket ? otherSocket->Port() : 0;
    m_impl->socket = std::move(socket);
    m_impl->otherSocket = std::move(otherSocket);
    m_impl->stopping.store(false);
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->Serve(); });
}

void GatewaySimulator::Stop()
{
    if (!m_impl->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->stopping.store(true);
    }
    m_impl->wake.notify_all();
    m_impl->thread.join();
    m_impl->otherSocket.reset();
    m_impl->socket.reset();
}

uint16_t GatewaySimulator::Port() const
{
    return m_impl->port;
}

uint16_t GatewaySimulator::OtherPort() const
{
    return m_impl->otherPort;
}

std::vector<std::vector<uint8_t>> GatewaySimulator::ReceivedDatagrams() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->datagrams;
}

std::vector<std::vector<uint8_t>> GatewaySimulator::ReceivedFrames() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->frames;
}

void GatewaySimulator::SetFaults(std::vector<SimFaultRule> faults)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->config.faults = std::move(faults);
}

std::vector<std::vector<uint8_t>> GatewaySimulator::HandleDatagram(const GatewaySimConfig& config,
                                                                   const uint8_t* datagram, std::size_t length)
{
    return HandleSimRequest(config, datagram, length).replies;
}
