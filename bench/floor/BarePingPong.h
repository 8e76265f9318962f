#pragma once

// The floors of the stream and secured transports: a bare ping-pong over
// TCP, over TLS 1.3 with a pre-shared key and over DTLS 1.2 with one, made of
// the system's sockets and the TLS library alone, with the suites, versions
// and key set-up the program offers. Each exchange is one write of the
// request and the reads of its reply, on a blocking socket.
//
// The responder is the gateway at its barest: each message it gets is
// answered with the reply given for its message id (byte 2 of the header),
// the request's transaction id (bytes 4-5) copied in. It serves one
// connection (one DTLS peer) at a time, on a thread of its own, until
// stopped; the program's client can talk to it as to a gateway.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class BareKind { Tcp, Tls, Dtls };

// One connection's ends (the descriptor and, when secured, the session).
struct BareSession;

// The pre-shared key's identity and bytes.
struct BareKey {
    std::string identity;
    std::vector<uint8_t> key;
};

// The replies by message id (an empty one: no reply).
struct BareReplies {
    std::vector<uint8_t> byMessageId[256];
};

// The requests sent in turn from one UDP socket to a gateway on loopback:
// the replies, up to the first that did not come within a second (to learn
// a gateway's replies).
std::vector<std::vector<uint8_t>> BareUdpExchanges(uint16_t port, const std::vector<std::vector<uint8_t>>& requests);

class BareResponder {
public:
    // Listens on loopback (a port of the system's choice) and starts serving;
    // Port() is 0 when the port could not be opened.
    BareResponder(BareKind kind, BareKey key, BareReplies replies);
    ~BareResponder();
    BareResponder(const BareResponder&) = delete;
    BareResponder& operator=(const BareResponder&) = delete;

    uint16_t Port() const { return m_port; }

private:
    void Serve();
    // The connection's descriptor as the one the stop wakes (-1: none).
    void SetCurrent(int descriptor);

    BareKind m_kind;
    BareKey m_key;
    BareReplies m_replies;
    int m_listening = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_currentLock;
    int m_current = -1;
    std::thread m_thread;
};

class BareClient {
public:
    BareClient();
    ~BareClient();
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    // Connects to the port on loopback and runs the handshake; false (with
    // the reason) when that fails.
    bool Open(BareKind kind, uint16_t port, const BareKey& key, std::string& reason);
    // Writes the request and reads its whole reply (the header's byte
    // count); false when the connection failed or closed.
    bool Exchange(const std::vector<uint8_t>& request);
    // "TLSv1.3 TLS_AES_128_GCM_SHA256"; empty over plain TCP.
    std::string Suite() const;
    // Ends the session (a close_notify when secured) and the connection.
    void Close();

private:
    std::unique_ptr<BareSession> m_session;
};
