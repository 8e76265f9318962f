#include "platform/OpenSslStream.h"

#include <openssl/bio.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

// What the stream's BIO reaches of its stream.
struct StreamBioAccess {
    static TcpStream& Tcp(BIO* bio) { return *static_cast<OpenSslStream*>(BIO_get_data(bio))->m_tcp; }
    static bool Waiting(BIO* bio) { return static_cast<OpenSslStream*>(BIO_get_data(bio))->m_waitingReads; }
};

namespace {

bool IsRetry(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int StreamBioWrite(BIO* bio, const char* data, int length)
{
    BIO_clear_retry_flags(bio);
    const long sent = StreamBioAccess::Tcp(bio).SendSome(data, static_cast<std::size_t>(length));
    if (sent < 0 && IsRetry(errno)) BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int StreamBioRead(BIO* bio, char* buffer, int length)
{
    BIO_clear_retry_flags(bio);
    const long got =
        StreamBioAccess::Tcp(bio).ReceiveSome(buffer, static_cast<std::size_t>(length), StreamBioAccess::Waiting(bio));
    if (got == 0) BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    if (got < 0 && IsRetry(errno)) BIO_set_retry_read(bio);
    return static_cast<int>(got);
}

long StreamBioControl(BIO* bio, int command, long, void*)
{
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1; // nothing is held back
    case BIO_CTRL_EOF:
        // The end of the stream, as a socket's BIO tells it.
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    default:
        return 0;
    }
}

int StreamBioCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* StreamBioMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "udptalvane stream");
        if (made) {
            BIO_meth_set_write(made, StreamBioWrite);
            BIO_meth_set_read(made, StreamBioRead);
            BIO_meth_set_ctrl(made, StreamBioControl);
            BIO_meth_set_create(made, StreamBioCreate);
        }
        return made;
    }();
    return method;
}

// The session's BIO over this stream (which must outlive the session).
bool BindToStream(SSL* ssl, OpenSslStream* stream)
{
    const BIO_METHOD* method = StreamBioMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio) return false;
    BIO_set_data(bio, stream);
    SSL_set_bio(ssl, bio, bio);
    // Whole records, and what follows them, in as few reads as may be.
    SSL_set_read_ahead(ssl, 1);
    return true;
}

} // namespace

OpenSslStream::~OpenSslStream()
{
    // One close_notify, not waited for.
    if (m_ssl && SSL_is_init_finished(m_ssl.get())) {
        SigpipeBlock quiet;
        SSL_shutdown(m_ssl.get());
    }
}

std::unique_ptr<OpenSslStream> OpenSslStream::Open(std::unique_ptr<TcpStream> tcp, SecureRole role,
                                                   const SecureCredentials& credentials, int64_t deadlineMs,
                                                   int& error, std::string& words)
{
    std::unique_ptr<OpenSslStream> stream(new OpenSslStream());
    stream->m_state = std::make_unique<SecureSessionState>();
    stream->m_state->credentials = credentials;
    stream->m_state->role = role;
    stream->m_state->carrier = SecureCarrier::Stream;
    if (role == SecureRole::Client && stream->m_state->credentials.expectedPeerName.empty())
        stream->m_state->credentials.expectedPeerName = FormatAddress(tcp->PeerEndpoint().address);
    stream->m_context = MakeSecureContext(role, SecureCarrier::Stream, credentials, words);
    if (!stream->m_context) {
        error = EINVAL;
        return nullptr;
    }
    stream->m_ssl = MakeSecureSession(stream->m_context.get(), *stream->m_state);
    stream->m_tcp = std::move(tcp);
    if (!stream->m_ssl || !BindToStream(stream->m_ssl.get(), stream.get())) {
        error = ENOMEM;
        words = "the TLS library could not make a session";
        return nullptr;
    }
    TcpStream& carrier = *stream->m_tcp;
    error = RunSecureHandshake(
        stream->m_ssl.get(), *stream->m_state,
        [&carrier](short events, int64_t untilMs) { return carrier.WaitFor(events, untilMs); }, carrier.Clock(),
        deadlineMs, carrier.PeerEndpoint().ToString(), words);
    if (error != 0) return nullptr;
    return stream;
}

int OpenSslStream::Send(const uint8_t* data, std::size_t length, int64_t deadlineMs)
{
    std::size_t done = 0;
    while (done < length) {
        const int piece = static_cast<int>(std::min<std::size_t>(length - done, INT_MAX));
        const SecureStep step = SecureWrite(m_ssl.get(), data + done, piece);
        if (step.result > 0) {
            done += static_cast<std::size_t>(step.result);
            continue;
        }
        if (step.wantEvents != 0) {
            const int error = m_tcp->WaitFor(step.wantEvents, deadlineMs);
            if (error != 0) return error;
            continue;
        }
        return step.error != 0 ? step.error : EPIPE;
    }
    return 0;
}

int OpenSslStream::Receive(uint8_t* buffer, std::size_t maxLength, int64_t deadlineMs, std::size_t& got)
{
    got = 0;
    // A record already read is given even after the deadline.
    bool first = true;
    for (;;) {
        const int armed = m_tcp->ArmReceiveWait(deadlineMs);
        if (armed != 0 && (armed != EAGAIN || !first)) return armed;
        first = false;
        m_waitingReads = armed == 0;
        const SecureStep step =
            SecureRead(m_ssl.get(), buffer, static_cast<int>(std::min<std::size_t>(maxLength, INT_MAX)));
        m_waitingReads = false;
        if (step.result >= 0) {
            got = static_cast<std::size_t>(step.result);
            return 0;
        }
        if (step.wantEvents == 0) return step.error;
        // A read's time-out ended (one slice, or the deadline): asked again above.
        if (step.wantEvents == POLLIN) continue;
        const int error = m_tcp->WaitFor(step.wantEvents, deadlineMs);
        if (error != 0) return error;
    }
}
