#include "floor/BarePingPong.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// The suites and versions the program offers and its gateway takes.
constexpr const char* kTls12Suites =
    "PSK-AES128-GCM-SHA256:PSK-AES256-GCM-SHA384:DHE-PSK-AES128-GCM-SHA256:DHE-PSK-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384";
constexpr const char* kTls13Suites = "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kBufferSize = 2048;
// How often a waiting responder looks at its stop flag.
constexpr int kStopCheckMs = 50;
// The most DTLS handshake retransmissions waited through.
constexpr int kMaxHandshakeRounds = 64;

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

const BareKey* KeyOf(SSL* ssl)
{
    return static_cast<const BareKey*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
}

unsigned int ClientKey(SSL* ssl, const char*, char* identity, unsigned int maxIdentity, unsigned char* key,
                       unsigned int maxKey)
{
    const BareKey* bare = KeyOf(ssl);
    if (bare->identity.size() + 1 > maxIdentity || bare->key.size() > maxKey) return 0;
    std::memcpy(identity, bare->identity.c_str(), bare->identity.size() + 1);
    std::memcpy(key, bare->key.data(), bare->key.size());
    return static_cast<unsigned int>(bare->key.size());
}

unsigned int ServerKey(SSL* ssl, const char* identity, unsigned char* key, unsigned int maxKey)
{
    const BareKey* bare = KeyOf(ssl);
    if (identity == nullptr || bare->identity != identity || bare->key.size() > maxKey) return 0;
    std::memcpy(key, bare->key.data(), bare->key.size());
    return static_cast<unsigned int>(bare->key.size());
}

SSL_CTX* MakeContext(BareKind kind, bool server, const BareKey& key)
{
    const SSL_METHOD* method = kind == BareKind::Tls ? (server ? TLS_server_method() : TLS_client_method())
                                                     : (server ? DTLS_server_method() : DTLS_client_method());
    SSL_CTX* context = SSL_CTX_new(method);
    if (!context) return nullptr;
    if (kind == BareKind::Tls) {
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION);
        SSL_CTX_set_ciphersuites(context, kTls13Suites);
    } else {
        SSL_CTX_set_min_proto_version(context, DTLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(context, DTLS1_2_VERSION);
    }
    SSL_CTX_set_cipher_list(context, kTls12Suites);
    SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
    SSL_CTX_set_num_tickets(context, 0);
    SSL_CTX_set_app_data(context, const_cast<BareKey*>(&key));
    if (server) {
        SSL_CTX_set_psk_server_callback(context, ServerKey);
    } else {
        SSL_CTX_set_psk_client_callback(context, ClientKey);
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    }
    return context;
}

void SendAtOnce(int descriptor)
{
    int on = 1;
    (void)setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A datagram session with its peer: over a connected socket (the client's)
// or, unconnected, to the peer it was given (the responder's, which takes
// its next peer on the same socket).
bool BindDatagram(SSL* ssl, int descriptor, const sockaddr_in& peer, bool connected)
{
    BIO* bio = BIO_new_dgram(descriptor, BIO_NOCLOSE);
    if (!bio) return false;
    sockaddr_in address = peer;
    if (connected) {
        BIO_ctrl(bio, BIO_CTRL_DGRAM_SET_CONNECTED, 0, &address);
    } else {
        BIO_ctrl(bio, BIO_CTRL_DGRAM_SET_PEER, 0, &address);
    }
    SSL_set_bio(ssl, bio, bio);
    return true;
}

// A handshake on a blocking socket; a DTLS one waits through its
// retransmissions.
bool Handshake(SSL* ssl, bool server)
{
    for (int round = 0; round < kMaxHandshakeRounds; ++round) {
        const int result = server ? SSL_accept(ssl) : SSL_connect(ssl);
        if (result == 1) return true;
        if (SSL_get_error(ssl, result) != SSL_ERROR_WANT_READ) return false;
        DTLSv1_handle_timeout(ssl);
    }
    return false;
}

} // namespace

struct BareSession {
    BareKind kind = BareKind::Tcp;
    int descriptor = -1;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    std::array<uint8_t, kBufferSize> buffer{};
    std::size_t held = 0; // bytes of the next message already read

    ~BareSession()
    {
        if (ssl) SSL_free(ssl);
        if (context) SSL_CTX_free(context);
        if (descriptor >= 0) close(descriptor);
    }

    bool Write(const uint8_t* data, std::size_t length)
    {
        if (ssl) return SSL_write(ssl, data, static_cast<int>(length)) == static_cast<int>(length);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t sent = send(descriptor, data + done, length - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }

    // Reads once into the buffer after what it holds: the bytes, 0 at the end.
    long ReadSome()
    {
        if (held >= buffer.size()) return -1;
        if (ssl) return SSL_read(ssl, buffer.data() + held, static_cast<int>(buffer.size() - held));
        return recv(descriptor, buffer.data() + held, buffer.size() - held, 0);
    }

    // Reads until a whole message is held: its length, or 0 when the
    // connection ended. A datagram session's record is one message.
    std::size_t ReadMessage()
    {
        for (;;) {
            if (held >= kHeaderSize) {
                const std::size_t count = (std::size_t{buffer[6]} << 8) | buffer[7];
                if (count < kHeaderSize || count > buffer.size()) return 0;
                if (held >= count) return count;
            }
            const long got = ReadSome();
            if (got <= 0) return 0;
            held += static_cast<std::size_t>(got);
        }
    }

    // Forgets the message of that length; what followed it stays.
    void Consume(std::size_t length)
    {
        std::memmove(buffer.data(), buffer.data() + length, held - length);
        held -= length;
    }
};

std::vector<std::vector<uint8_t>> BareUdpExchanges(uint16_t port, const std::vector<std::vector<uint8_t>>& requests)
{
    std::vector<std::vector<uint8_t>> replies;
    const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return replies;
    timeval limit{1, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const sockaddr_in gateway = Loopback(port);
    for (const std::vector<uint8_t>& request : requests) {
        std::vector<uint8_t> reply(kBufferSize);
        if (sendto(descriptor, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&gateway),
                   sizeof gateway) != static_cast<ssize_t>(request.size()))
            break;
        const ssize_t got = recv(descriptor, reply.data(), reply.size(), 0);
        if (got <= 0) break;
        reply.resize(static_cast<std::size_t>(got));
        replies.push_back(std::move(reply));
    }
    close(descriptor);
    return replies;
}

BareClient::BareClient() = default;

BareClient::~BareClient()
{
    Close();
}

bool BareClient::Open(BareKind kind, uint16_t port, const BareKey& key, std::string& reason)
{
    Close();
    // The TLS library writes with write(): a peer gone must not end the bench.
    std::signal(SIGPIPE, SIG_IGN);
    auto session = std::make_unique<BareSession>();
    session->kind = kind;
    session->descriptor = socket(AF_INET, (kind == BareKind::Dtls ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (session->descriptor < 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (kind != BareKind::Dtls) SendAtOnce(session->descriptor);
    const sockaddr_in peer = Loopback(port);
    if (connect(session->descriptor, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (kind != BareKind::Tcp) {
        session->context = MakeContext(kind, false, key);
        session->ssl = session->context ? SSL_new(session->context) : nullptr;
        if (!session->ssl) {
            reason = "no TLS session";
            return false;
        }
        if (kind == BareKind::Tls) {
            SSL_set_fd(session->ssl, session->descriptor);
        } else if (!BindDatagram(session->ssl, session->descriptor, peer, true)) {
            reason = "no datagram BIO";
            return false;
        }
        if (!Handshake(session->ssl, false)) {
            char text[256] = "";
            ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
            reason = std::string("the handshake failed: ") + text;
            ERR_clear_error();
            return false;
        }
    }
    m_session = std::move(session);
    return true;
}

bool BareClient::Exchange(const std::vector<uint8_t>& request)
{
    if (!m_session || !m_session->Write(request.data(), request.size())) return false;
    const std::size_t length = m_session->ReadMessage();
    if (length == 0) return false;
    m_session->Consume(length);
    return true;
}

std::string BareClient::Suite() const
{
    if (!m_session || !m_session->ssl) return {};
    return std::string(SSL_get_version(m_session->ssl)) + " " + SSL_get_cipher_name(m_session->ssl);
}

void BareClient::Close()
{
    if (m_session && m_session->ssl) SSL_shutdown(m_session->ssl);
    m_session.reset();
}

BareResponder::BareResponder(BareKind kind, BareKey key, BareReplies replies)
    : m_kind(kind), m_key(std::move(key)), m_replies(std::move(replies))
{
    std::signal(SIGPIPE, SIG_IGN);
    m_listening = socket(AF_INET, (kind == BareKind::Dtls ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (m_listening < 0) return;
    sockaddr_in local = Loopback(0);
    socklen_t size = sizeof local;
    if (bind(m_listening, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        (kind != BareKind::Dtls && listen(m_listening, 4) != 0) ||
        getsockname(m_listening, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return;
    m_port = ntohs(local.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

BareResponder::~BareResponder()
{
    m_stopping.store(true);
    {
        // A session waiting in a read is woken.
        std::lock_guard<std::mutex> lock(m_currentLock);
        if (m_current >= 0) shutdown(m_current, SHUT_RDWR);
    }
    if (m_thread.joinable()) m_thread.join();
    if (m_listening >= 0) close(m_listening);
}

void BareResponder::SetCurrent(int descriptor)
{
    std::lock_guard<std::mutex> lock(m_currentLock);
    m_current = descriptor;
    if (descriptor >= 0 && m_stopping.load()) shutdown(descriptor, SHUT_RDWR);
}

void BareResponder::Serve()
{
    SSL_CTX* context = m_kind == BareKind::Tcp ? nullptr : MakeContext(m_kind, true, m_key);
    while (!m_stopping.load()) {
        pollfd entry{m_listening, POLLIN, 0};
        if (poll(&entry, 1, kStopCheckMs) <= 0) continue;
        BareSession session;
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (m_kind == BareKind::Dtls) {
            // The first datagram's sender is the peer of this session.
            uint8_t first = 0;
            if (recvfrom(m_listening, &first, 1, MSG_PEEK, reinterpret_cast<sockaddr*>(&peer), &size) < 0) continue;
            SetCurrent(m_listening);
        } else {
            session.descriptor = accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (session.descriptor < 0) continue;
            SendAtOnce(session.descriptor);
            SetCurrent(session.descriptor);
        }
        bool ready = true;
        if (context) {
            session.ssl = SSL_new(context);
            ready = session.ssl != nullptr &&
                    (m_kind == BareKind::Tls ? SSL_set_fd(session.ssl, session.descriptor) == 1
                                             : BindDatagram(session.ssl, m_listening, peer, false)) &&
                    Handshake(session.ssl, true);
        }
        while (ready && !m_stopping.load()) {
            const std::size_t length = session.ReadMessage();
            if (length == 0) break;
            const std::vector<uint8_t>& reply = m_replies.byMessageId[session.buffer[2]];
            if (!reply.empty()) {
                std::array<uint8_t, kBufferSize> answer;
                std::memcpy(answer.data(), reply.data(), reply.size());
                answer[4] = session.buffer[4];
                answer[5] = session.buffer[5];
                if (!session.Write(answer.data(), reply.size())) break;
            }
            session.Consume(length);
        }
        if (session.ssl) SSL_shutdown(session.ssl);
        ERR_clear_error();
        SetCurrent(-1);
    }
    if (context) SSL_CTX_free(context);
}
