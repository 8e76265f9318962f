#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/ByteStream.h"
#include "platform/Clock.h"
#include "platform/ReceiveWaitArm.h"

// A TCP connection, closed with the object. A receive waits in the system's
// own receive, under a time-out set on the socket from the caller's
// deadline (set again only when it no longer fits), so a reply on its way
// costs one call; a send never blocks in the system (MSG_DONTWAIT) and
// waits, when it must, in a poll bounded by the caller's deadline.
class TcpStream final : public IByteStream {
public:
    // Connects to peer within timeoutMs. Gives none with the error number:
    // ECONNREFUSED as soon as the peer answers that nothing listens there,
    // ETIMEDOUT when the time passes, ECANCELED when cancelled (asked every
    // sliceMs while waiting; sliceMs 0 or no function: never asked).
    static std::unique_ptr<TcpStream> Connect(const IpEndpoint& peer, uint32_t timeoutMs, const IClock& clock,
                                              int& error, uint32_t sliceMs = 0, const WaitCancelled& cancelled = {});
    // Takes over an accepted connection's descriptor (made non-blocking here).
    static std::unique_ptr<TcpStream> Adopt(int descriptor, const IClock& clock);

    ~TcpStream() override;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    [[nodiscard]] int Send(const uint8_t* data, std::size_t length, int64_t deadlineMs) override;
    [[nodiscard]] int Receive(uint8_t* buffer, std::size_t maxLength, int64_t deadlineMs, std::size_t& got) override;
    void SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled) override;
    std::optional<IpEndpoint> LocalEndpoint() const override;
    IpEndpoint PeerEndpoint() const override { return m_peer; }

    // The descriptor, for the platform's secured streams that run over it.
    int Descriptor() const { return m_descriptor; }
    const IClock& Clock() const { return m_clock; }

    // Waits until the descriptor is ready for events (POLLIN, POLLOUT) or
    // the deadline passes: 0, EAGAIN, ECANCELED, or the poll's error.
    [[nodiscard]] int WaitFor(short events, int64_t deadlineMs) const;

    // For a secured stream's own reads and writes. ArmReceiveWait readies a
    // waiting receive for the deadline (ReceiveWaitArm): 0, EAGAIN when the
    // deadline has passed, ECANCELED, or the system's error.
    [[nodiscard]] int ArmReceiveWait(int64_t deadlineMs);
    // One recv of up to maxLength bytes, waiting (under the armed time-out)
    // or not; the system's result, with errno.
    long ReceiveSome(void* buffer, std::size_t maxLength, bool wait);
    // One send that never blocks and never raises SIGPIPE; the system's
    // result, with errno.
    long SendSome(const void* data, std::size_t length);

private:
    TcpStream(int descriptor, const IClock& clock, const IpEndpoint& peer)
        : m_descriptor(descriptor), m_clock(clock), m_peer(peer)
    {
    }

    int m_descriptor;
    const IClock& m_clock;
    IpEndpoint m_peer;
    uint32_t m_sliceMs = 0;
    WaitCancelled m_cancelled;
    ReceiveWaitArm m_arm;
};

// A listening TCP socket (the simulator's), closed with the object.
class TcpListener {
public:
    // Listens on local (port 0: the system picks one). Gives none with the
    // error number when the system refuses.
    static std::unique_ptr<TcpListener> Open(const IpEndpoint& local, int& error);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // The port listened on.
    uint16_t Port() const { return m_port; }
    // Waits up to timeoutMs for a connection and takes it; none (error
    // EAGAIN) when none came.
    std::unique_ptr<TcpStream> Accept(int timeoutMs, const IClock& clock, int& error);

private:
    TcpListener(int descriptor, uint16_t port) : m_descriptor(descriptor), m_port(port) {}
    int m_descriptor;
    uint16_t m_port;
};
