#pragma once

// The secured sessions' module only (see SecureTransport.h): what its TLS
// stream and its DTLS channels share. Nothing outside the module includes
// this header.

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/GatewayTransport.h"

// A write to a stream whose peer has gone raises SIGPIPE unless it is sent
// with MSG_NOSIGNAL, as the TLS stream's own BIO sends (and a datagram socket
// never raises it), so reads and writes need no guard. The handshake and the
// close keep this one as a second line, once per session: while one lives,
// the calling thread holds SIGPIPE back, and one raised meanwhile is taken
// before it is let through again, so the write fails with EPIPE instead of
// ending the program.
class SigpipeBlock {
public:
    SigpipeBlock();
    ~SigpipeBlock();
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_before;
    bool m_wasPending = false;
};

enum class SecureRole { Client, Server };
enum class SecureCarrier { Stream, Datagram }; // TLS over TCP, DTLS over UDP

// What one session's callbacks need: the credentials (a copy, wiped with it)
// and the alerts seen, for the words of a failure.
struct SecureSessionState {
    SecureSessionState() = default;
    // The copy of the key goes at once, before its memory is given back.
    ~SecureSessionState() { OPENSSL_cleanse(credentials.pskKey.data(), credentials.pskKey.size()); }
    SecureSessionState(const SecureSessionState&) = delete;
    SecureSessionState& operator=(const SecureSessionState&) = delete;

    SecureCredentials credentials;
    SecureRole role = SecureRole::Client;
    SecureCarrier carrier = SecureCarrier::Stream;
    int alertReceived = -1; // the description of the last alert the peer sent
    int alertSent = -1;
    bool unknownIdentity = false; // a server that was offered another identity
    bool peerAnswered = false;    // a client that has read the server's hello
};

struct SslContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using SslContextPtr = std::unique_ptr<SSL_CTX, SslContextFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;

// A context for the role and carrier with our suites, versions and
// callbacks, and the certificates of the credentials; none with the words.
SslContextPtr MakeSecureContext(SecureRole role, SecureCarrier carrier, const SecureCredentials& credentials,
                                std::string& words);
// A session of the context bound to state (which must outlive it).
SslPtr MakeSecureSession(SSL_CTX* context, SecureSessionState& state);

// Waits for the descriptor's events (POLLIN, POLLOUT) until the given
// monotonic ms: 0 when ready, EAGAIN when the time passed, ECANCELED, or the
// poll's error.
using SecureWait = std::function<int(short events, int64_t untilMs)>;

// Runs the handshake until it ends or the deadline passes (a DTLS session's
// retransmissions run on its own timer inside it). Gives 0, or the error
// number with the failure's words: ETIMEDOUT, ECONNREFUSED (nothing listens;
// no words), ECANCELED, EPROTO for a refused handshake.
int RunSecureHandshake(SSL* ssl, SecureSessionState& state, const SecureWait& wait, const IClock& clock,
                       int64_t deadlineMs, const std::string& peerText, std::string& words);

// The words for a failed read or write after the handshake (an alert, a
// close); empty when the error number says it.
std::string SecureFailureWords(const SecureSessionState& state);

// "TLSv1.3 TLS_AES_128_GCM_SHA256".
std::string SecuritySummary(SSL* ssl);

// One step of a read or a write: >0 bytes, 0 for a closed session, or -1
// with the error number, and with wantEvents when the step needs a wait.
struct SecureStep {
    int result = 0;
    int error = 0;
    short wantEvents = 0;
};
SecureStep SecureRead(SSL* ssl, void* buffer, int length);
SecureStep SecureWrite(SSL* ssl, const void* data, int length);
