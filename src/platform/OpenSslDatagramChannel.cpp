#include "platform/OpenSslDatagramChannel.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/DescriptorWait.h"
#include "platform/SocketAddress.h"

namespace {

// A record of any size UDP carries to us.
constexpr std::size_t kRecordBuffer = 2048;
// A send the system holds back (no room) gives the deadline and the cancel
// a look at least this often.
constexpr uint32_t kSendBlockMs = 50;

// After the handshake, receives wait in the system's own call (under the
// armed time-out), and a send that finds no room waits a little there.
int WaitInTheSystem(int descriptor)
{
    const int flags = fcntl(descriptor, F_GETFL, 0);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
    timeval limit{0, static_cast<suseconds_t>(kSendBlockMs * 1000)};
    if (setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) return errno;
    return 0;
}

// A datagram BIO on a connected socket, so the session sends with send()
// and takes what the system lets through from its peer only.
bool BindToSocket(SSL* ssl, int descriptor, const IpEndpoint& peer)
{
    BIO* bio = BIO_new_dgram(descriptor, BIO_NOCLOSE);
    if (!bio) return false;
    SystemSocketAddress address = ToSockaddr(peer);
    BIO_ctrl(bio, BIO_CTRL_DGRAM_SET_CONNECTED, 0, &address.storage);
    SSL_set_bio(ssl, bio, bio);
    return true;
}

} // namespace

OpenSslDatagramChannel::OpenSslDatagramChannel(const ChannelSettings& settings)
    : m_connectTimeoutMs(settings.connectTimeoutMs), m_credentials(settings.credentials)
{
}

OpenSslDatagramChannel::~OpenSslDatagramChannel()
{
    Close();
}

void OpenSslDatagramChannel::Close()
{
    if (m_ssl && SSL_is_init_finished(m_ssl.get())) SSL_shutdown(m_ssl.get());
    m_ssl.reset();
    m_context.reset();
    m_state.reset();
    if (m_descriptor >= 0) close(m_descriptor);
    m_descriptor = -1;
    m_arm = ReceiveWaitArm();
}

int OpenSslDatagramChannel::Wait(short events, int64_t untilMs) const
{
    return WaitForDescriptor(m_descriptor, events, untilMs, Clock(), SliceMs(), Cancelled());
}

int OpenSslDatagramChannel::Connect(const IpEndpoint& peer)
{
    const int64_t deadline = Clock().MonotonicMilliseconds() + m_connectTimeoutMs;
    m_descriptor = socket(SystemFamily(peer.address.family), SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_descriptor < 0) return errno;
    const SystemSocketAddress address = ToSockaddr(peer);
    if (connect(m_descriptor, address.Get(), address.length) != 0) return errno;
    m_peer = peer;
    m_state = std::make_unique<SecureSessionState>();
    m_state->credentials = *m_credentials;
    m_state->role = SecureRole::Client;
    m_state->carrier = SecureCarrier::Datagram;
    if (m_state->credentials.expectedPeerName.empty())
        m_state->credentials.expectedPeerName = FormatAddress(peer.address);
    m_context = MakeSecureContext(SecureRole::Client, SecureCarrier::Datagram, *m_credentials, m_failureText);
    if (!m_context) return EINVAL;
    m_ssl = MakeSecureSession(m_context.get(), *m_state);
    if (!m_ssl || !BindToSocket(m_ssl.get(), m_descriptor, peer)) {
        m_failureText = "the TLS library could not make a session";
        return ENOMEM;
    }
    const int error = RunSecureHandshake(
        m_ssl.get(), *m_state, [this](short events, int64_t untilMs) { return Wait(events, untilMs); }, Clock(),
        deadline, peer.ToString(), m_failureText);
    return error != 0 ? error : WaitInTheSystem(m_descriptor);
}

int OpenSslDatagramChannel::Send(const IpEndpoint& destination, const uint8_t* data, std::size_t length)
{
    m_failureText.clear();
    if (!m_ssl) {
        const int error = Connect(destination);
        if (error != 0) {
            Close();
            return error;
        }
    }
    const int64_t deadline = SendDeadline();
    for (;;) {
        const SecureStep step = SecureWrite(m_ssl.get(), data, static_cast<int>(length));
        if (step.result > 0) return 0;
        if (step.wantEvents == 0) {
            m_failureText = SecureFailureWords(*m_state);
            return step.error != 0 ? step.error : EPIPE;
        }
        const int error = Wait(step.wantEvents, deadline);
        if (error != 0) return error;
    }
}

int OpenSslDatagramChannel::Receive(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress>,
                                    ReceivedMessage& received, const MessageFilter* filter)
{
    m_failureText.clear();
    if (!m_ssl) return ENOTCONN;
    const int64_t deadline = ReceiveDeadline();
    std::array<uint8_t, kRecordBuffer> record;
    for (;;) {
        const int armed = m_arm.Arm(m_descriptor, deadline, Clock(), SliceMs(), Cancelled());
        // Past the deadline, only a record already there is taken.
        if (armed == EAGAIN && SSL_pending(m_ssl.get()) == 0 && Wait(POLLIN, Clock().MonotonicMilliseconds() + 1) != 0)
            return EAGAIN;
        if (armed != 0 && armed != EAGAIN) return armed;
        const SecureStep step = SecureRead(m_ssl.get(), record.data(), static_cast<int>(record.size()));
        if (step.result > 0) {
            const std::size_t length = static_cast<std::size_t>(step.result);
            if (length > maxLength) return EMSGSIZE;
            std::memcpy(buffer, record.data(), length);
            // A record the filter refuses is dropped; the wait goes on.
            if (filter && *filter && !(*filter)(buffer, length, m_peer)) continue;
            received.length = length;
            received.source = m_peer;
            return 0;
        }
        if (step.result == 0) {
            m_failureText = SecureFailureWords(*m_state);
            return ECONNRESET;
        }
        if (step.wantEvents == 0) {
            m_failureText = SecureFailureWords(*m_state);
            return step.error;
        }
        // A read's time-out ended (one slice, or the deadline): asked again above.
        if (step.wantEvents == POLLIN) continue;
        const int error = Wait(step.wantEvents, deadline);
        if (error != 0) return error;
    }
}

std::optional<IpEndpoint> OpenSslDatagramChannel::LocalEndpoint() const
{
    if (m_descriptor < 0) return IpEndpoint{};
    SystemSocketAddress address;
    if (getsockname(m_descriptor, address.Get(), &address.length) != 0) return std::nullopt;
    return FromSockaddr(address);
}

std::string OpenSslDatagramChannel::SecurityText() const
{
    return m_ssl && SSL_is_init_finished(m_ssl.get()) ? SecuritySummary(m_ssl.get()) : std::string();
}
