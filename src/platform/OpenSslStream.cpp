#include "platform/OpenSslStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>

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
    if (!stream->m_ssl || SSL_set_fd(stream->m_ssl.get(), tcp->Descriptor()) != 1) {
        error = ENOMEM;
        words = "the TLS library could not make a session";
        return nullptr;
    }
    stream->m_tcp = std::move(tcp);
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
    for (;;) {
        const SecureStep step =
            SecureRead(m_ssl.get(), buffer, static_cast<int>(std::min<std::size_t>(maxLength, INT_MAX)));
        if (step.result >= 0) {
            got = static_cast<std::size_t>(step.result);
            return 0;
        }
        if (step.wantEvents == 0) return step.error;
        const int error = m_tcp->WaitFor(step.wantEvents, deadlineMs);
        if (error != 0) return error;
    }
}
