#include "platform/OpenSslSession.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Clock.h"
#include "platform/SecretMemory.h"

namespace {

// TLS 1.2 and DTLS 1.2: the AES-GCM suites, with a pre-shared key or with
// certificates; nothing weaker.
constexpr const char* kTls12Suites =
    "PSK-AES128-GCM-SHA256:PSK-AES256-GCM-SHA384:DHE-PSK-AES128-GCM-SHA256:DHE-PSK-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384";
// TLS 1.3: the two suites on SHA-256, to which an external key is bound.
constexpr const char* kTls13Suites = "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";

SecureSessionState* StateOf(SSL* ssl)
{
    return static_cast<SecureSessionState*>(SSL_get_app_data(ssl));
}

unsigned int ClientKey(SSL* ssl, const char*, char* identity, unsigned int maxIdentity, unsigned char* key,
                       unsigned int maxKey)
{
    const SecureSessionState* state = StateOf(ssl);
    if (!state) return 0;
    const SecureCredentials& credentials = state->credentials;
    if (credentials.pskKey.empty() || credentials.pskIdentity.size() + 1 > maxIdentity ||
        credentials.pskKey.size() > maxKey)
        return 0;
    std::memcpy(identity, credentials.pskIdentity.c_str(), credentials.pskIdentity.size() + 1);
    std::memcpy(key, credentials.pskKey.data(), credentials.pskKey.size());
    return static_cast<unsigned int>(credentials.pskKey.size());
}

unsigned int ServerKey(SSL* ssl, const char* identity, unsigned char* key, unsigned int maxKey)
{
    SecureSessionState* state = StateOf(ssl);
    if (!state) return 0;
    const SecureCredentials& credentials = state->credentials;
    if (credentials.pskKey.empty() || credentials.pskKey.size() > maxKey) return 0;
    if (identity == nullptr || credentials.pskIdentity != identity) {
        state->unknownIdentity = true;
        return 0;
    }
    std::memcpy(key, credentials.pskKey.data(), credentials.pskKey.size());
    return static_cast<unsigned int>(credentials.pskKey.size());
}

void SeeAlerts(const SSL* ssl, int where, int value)
{
    SecureSessionState* state = StateOf(const_cast<SSL*>(ssl));
    if (!state) return;
    if ((where & SSL_CB_LOOP) != 0 && SSL_get_state(ssl) == TLS_ST_CR_SRVR_HELLO) state->peerAnswered = true;
    if ((where & SSL_CB_ALERT) == 0) return;
    // The low byte of value is the alert's description.
    if ((where & SSL_CB_READ) != 0) state->alertReceived = value & 0xFF;
    if ((where & SSL_CB_WRITE) != 0) state->alertSent = value & 0xFF;
}

const char* ProtocolName(SecureCarrier carrier)
{
    return carrier == SecureCarrier::Stream ? "TLS" : "DTLS";
}

// The words for an alert, by its description.
std::string AlertWords(int alert, bool received)
{
    const std::string name = SSL_alert_desc_string_long(alert);
    const std::string said = received ? " (its alert: " + name + ")" : " (" + name + ")";
    switch (alert) {
    case SSL_AD_DECRYPT_ERROR:
    case SSL_AD_BAD_RECORD_MAC:
        return received ? "the gateway refused the pre-shared key: the keys differ" + said
                        : "the peer's pre-shared key differs from ours" + said;
    case SSL_AD_UNKNOWN_PSK_IDENTITY:
        return received ? "the gateway does not know the pre-shared key's identity" + said
                        : "the peer offered an identity we do not know" + said;
    case SSL_AD_ILLEGAL_PARAMETER:
        return received ? "the gateway refused our handshake's parameters (with a pre-shared key: most likely the "
                          "keys differ)" + said
                        : "the peer's handshake had a wrong parameter" + said;
    case SSL_AD_HANDSHAKE_FAILURE:
        return received ? "the gateway found no cipher suite and key in common with us (a wrong identity?)" + said
                        : "no cipher suite and key in common" + said;
    case SSL_AD_PROTOCOL_VERSION:
        return "no protocol version in common" + said;
    case SSL_AD_BAD_CERTIFICATE:
    case SSL_AD_UNKNOWN_CA:
    case SSL_AD_CERTIFICATE_EXPIRED:
    case SSL_AD_CERTIFICATE_UNKNOWN:
        return "the certificate was refused" + said;
    default:
        return (received ? "the gateway ended the handshake" : "the handshake was ended") + said;
    }
}

// A client's session that rests on its pre-shared key alone: no
// certificate of ours and no CAs to check the gateway's against.
bool PreSharedKeyOnly(const SecureCredentials& credentials)
{
    return !credentials.pskKey.empty() && credentials.certFile.empty() && credentials.caFile.empty();
}

// The words for a handshake that ended without an alert from the peer.
std::string LocalFailureWords(SSL* ssl, const SecureSessionState& state, int sslError, unsigned long reason)
{
    const long verified = SSL_get_verify_result(ssl);
    if (state.role == SecureRole::Client && verified != X509_V_OK && PreSharedKeyOnly(state.credentials))
        return "the gateway answered with a certificate, not with our pre-shared key (a wrong identity?); "
               "a session on a pre-shared key alone trusts no certificate";
    if (state.role == SecureRole::Client && verified != X509_V_OK)
        return std::string("the gateway's certificate was refused: ") + X509_verify_cert_error_string(verified);
    if (state.unknownIdentity) return "the peer offered an identity we do not know";
    const int code = reason != 0 ? ERR_GET_REASON(reason) : 0;
    if (code == SSL_R_UNEXPECTED_EOF_WHILE_READING || (reason == 0 && (sslError == SSL_ERROR_SYSCALL ||
                                                                       sslError == SSL_ERROR_ZERO_RETURN)))
        return std::string("the peer closed the connection during the handshake (does its port speak ") +
               ProtocolName(state.carrier) + "?)";
    if (state.alertSent >= 0) return AlertWords(state.alertSent, false);
    if (reason != 0) {
        if (code == SSL_R_WRONG_VERSION_NUMBER || code == SSL_R_PACKET_LENGTH_TOO_LONG ||
            code == SSL_R_RECORD_LENGTH_MISMATCH || code == SSL_R_UNEXPECTED_RECORD)
            return std::string("the peer does not speak ") + ProtocolName(state.carrier) + " (" +
                   ERR_reason_error_string(reason) + ")";
        const char* text = ERR_reason_error_string(reason);
        return text ? text : "the library refused the handshake";
    }
    return "the library refused the handshake";
}

// The system's CAs, read once for the program's life (reading them costs
// more than a handshake) and shared by every client context.
X509_STORE* SystemCaStore()
{
    static X509_STORE* const store = [] {
        X509_STORE* loaded = X509_STORE_new();
        if (loaded) X509_STORE_set_default_paths(loaded);
        return loaded;
    }();
    return store;
}

// How long the session's own timer lets a DTLS wait last, at most.
int64_t TimerBound(SSL* ssl, const SecureSessionState& state, int64_t untilMs, const IClock& clock, bool& timer)
{
    timer = false;
    if (state.carrier != SecureCarrier::Datagram) return untilMs;
    timeval left{};
    if (DTLSv1_get_timeout(ssl, &left) != 1) return untilMs;
    const int64_t timerEnd = clock.MonotonicMilliseconds() + left.tv_sec * 1000 + left.tv_usec / 1000 + 1;
    if (timerEnd < untilMs) {
        timer = true;
        return timerEnd;
    }
    return untilMs;
}

} // namespace

SigpipeBlock::SigpipeBlock()
{
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
}

SigpipeBlock::~SigpipeBlock()
{
    // The error number of the call it guarded is the caller's to read.
    const int saved = errno;
    // One raised by our own write is taken; one that was there before stays.
    if (!m_wasPending) {
        const timespec none{};
        while (sigtimedwait(&m_pipe, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    errno = saved;
}

SslContextPtr MakeSecureContext(SecureRole role, SecureCarrier carrier, const SecureCredentials& credentials,
                                std::string& words)
{
    const SSL_METHOD* method = carrier == SecureCarrier::Stream
                                   ? (role == SecureRole::Client ? TLS_client_method() : TLS_server_method())
                                   : (role == SecureRole::Client ? DTLS_client_method() : DTLS_server_method());
    SslContextPtr context(SSL_CTX_new(method));
    if (!context) {
        words = "the TLS library could not make a context";
        return nullptr;
    }
    SSL_CTX* ctx = context.get();
    if (carrier == SecureCarrier::Stream) {
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
        SSL_CTX_set_ciphersuites(ctx, kTls13Suites);
    } else {
        SSL_CTX_set_min_proto_version(ctx, DTLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(ctx, DTLS1_2_VERSION);
    }
    if (SSL_CTX_set_cipher_list(ctx, kTls12Suites) != 1) {
        words = "the TLS library offers none of our cipher suites";
        return nullptr;
    }
    // No tickets: every session is set up from its key, none resumed.
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_info_callback(ctx, SeeAlerts);
    if (!credentials.pskKey.empty()) {
        if (role == SecureRole::Client) {
            SSL_CTX_set_psk_client_callback(ctx, ClientKey);
        } else {
            SSL_CTX_set_psk_server_callback(ctx, ServerKey);
        }
    }
    if (!credentials.certFile.empty()) {
        if (SSL_CTX_use_certificate_chain_file(ctx, credentials.certFile.c_str()) != 1) {
            words = "the certificate " + credentials.certFile + " cannot be read";
            return nullptr;
        }
        const std::string& keyFile = credentials.keyFile.empty() ? credentials.certFile : credentials.keyFile;
        if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ctx) != 1) {
            words = "the private key " + keyFile + " cannot be read, or is not the certificate's";
            return nullptr;
        }
        // A private key in memory: no core file or tracer may read it.
        (void)KeepProcessFromDumps();
    }
    if (role == SecureRole::Client) {
        // A gateway's certificate is always checked. A session on a
        // pre-shared key alone expects none: it reads no CAs (the system's
        // cost more than its handshake), so a certificate offered in place
        // of the key is refused.
        if (credentials.caFile.empty()) {
            if (!PreSharedKeyOnly(credentials)) SSL_CTX_set1_cert_store(ctx, SystemCaStore());
        } else if (SSL_CTX_load_verify_locations(ctx, credentials.caFile.c_str(), nullptr) != 1) {
            words = "the CA file " + credentials.caFile + " cannot be read";
            return nullptr;
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    } else if (!credentials.caFile.empty()) {
        if (SSL_CTX_load_verify_locations(ctx, credentials.caFile.c_str(), nullptr) != 1) {
            words = "the CA file " + credentials.caFile + " cannot be read";
            return nullptr;
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    ERR_clear_error();
    return context;
}

SslPtr MakeSecureSession(SSL_CTX* context, SecureSessionState& state)
{
    SslPtr ssl(SSL_new(context));
    if (!ssl) return nullptr;
    SSL_set_app_data(ssl.get(), &state);
    const std::string& name = state.credentials.expectedPeerName;
    if (state.role == SecureRole::Client && !name.empty()) {
        X509_VERIFY_PARAM* check = SSL_get0_param(ssl.get());
        // An address is checked as an address, a name as a host name.
        if (X509_VERIFY_PARAM_set1_ip_asc(check, name.c_str()) != 1) {
            SSL_set1_host(ssl.get(), name.c_str());
            SSL_set_tlsext_host_name(ssl.get(), name.c_str());
        }
    }
    return ssl;
}

int RunSecureHandshake(SSL* ssl, SecureSessionState& state, const SecureWait& wait, const IClock& clock,
                       int64_t deadlineMs, const std::string& peerText, std::string& words)
{
    const std::string what = std::string(ProtocolName(state.carrier)) + " handshake with " + peerText + " failed: ";
    ERR_clear_error();
    for (;;) {
        errno = 0;
        int result = 0;
        {
            SigpipeBlock quiet;
            result = state.role == SecureRole::Client ? SSL_connect(ssl) : SSL_accept(ssl);
        }
        if (result == 1) return 0;
        const int sslError = SSL_get_error(ssl, result);
        const int systemError = errno;
        if (sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE) {
            bool timer = false;
            const int64_t until = TimerBound(ssl, state, deadlineMs, clock, timer);
            const int waited = wait(sslError == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, until);
            if (waited == EAGAIN && timer) {
                DTLSv1_handle_timeout(ssl); // sends the last flight again
                continue;
            }
            if (waited == EAGAIN) {
                // A datagram session drops records it cannot decrypt: a
                // wrong key shows as a handshake that never ends.
                words = what + (state.peerAnswered
                                    ? std::string("the gateway answered but did not finish the handshake within the "
                                                  "connect time-out (do the pre-shared keys differ?)")
                                    : std::string("no answer within the connect time-out (does the gateway's port "
                                                  "speak ") +
                                          ProtocolName(state.carrier) + "?)");
                return ETIMEDOUT;
            }
            if (waited != 0) return waited;
            continue;
        }
        const unsigned long reason = ERR_peek_last_error();
        if (sslError == SSL_ERROR_SYSCALL && reason == 0 && systemError == ECONNREFUSED) return ECONNREFUSED;
        words = what + (state.alertReceived >= 0 ? AlertWords(state.alertReceived, true)
                                                 : LocalFailureWords(ssl, state, sslError, reason));
        ERR_clear_error();
        return EPROTO;
    }
}

std::string SecureFailureWords(const SecureSessionState& state)
{
    if (state.alertReceived < 0 || state.alertReceived == SSL_AD_CLOSE_NOTIFY) return std::string();
    return std::string("the ") + ProtocolName(state.carrier) + " session ended: " +
           AlertWords(state.alertReceived, true);
}

std::string SecuritySummary(SSL* ssl)
{
    return std::string(SSL_get_version(ssl)) + " " + SSL_get_cipher_name(ssl);
}

namespace {

SecureStep StepOf(SSL* ssl, int result)
{
    SecureStep step;
    if (result > 0) {
        step.result = result;
        return step;
    }
    const int systemError = errno;
    const int sslError = SSL_get_error(ssl, result);
    switch (sslError) {
    case SSL_ERROR_WANT_READ:
        step.wantEvents = POLLIN;
        break;
    case SSL_ERROR_WANT_WRITE:
        step.wantEvents = POLLOUT;
        break;
    case SSL_ERROR_ZERO_RETURN:
        step.result = 0;
        return step;
    case SSL_ERROR_SYSCALL:
        // An end of the stream without a close_notify is a close all the same.
        if (ERR_peek_error() == 0 && systemError == 0) return step;
        step.error = systemError != 0 ? systemError : EPROTO;
        break;
    default:
        step.error = EPROTO;
        break;
    }
    ERR_clear_error();
    step.result = -1;
    return step;
}

} // namespace

// No SIGPIPE to hold back: a TLS stream's BIO sends with MSG_NOSIGNAL, and
// a datagram socket never raises it.
SecureStep SecureRead(SSL* ssl, void* buffer, int length)
{
    errno = 0;
    ERR_clear_error();
    return StepOf(ssl, SSL_read(ssl, buffer, length));
}

SecureStep SecureWrite(SSL* ssl, const void* data, int length)
{
    errno = 0;
    ERR_clear_error();
    return StepOf(ssl, SSL_write(ssl, data, length));
}
