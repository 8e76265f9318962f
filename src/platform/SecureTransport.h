#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ByteStream.h"
#include "platform/GatewayTransport.h"
#include "platform/MessageChannel.h"
#include "platform/TcpStream.h"

// A DTLS endpoint of a gateway: one bound UDP port that holds one secured
// session at a time, with the first peer whose handshake arrives; the
// session ends when its peer closes it (or after a failure), and the next
// peer's handshake starts the next.
class IDtlsServer {
public:
    virtual ~IDtlsServer() = default;
    virtual uint16_t Port() const = 0;
    // Waits up to waitMs for the session's next message (setting up a
    // session first when a peer's handshake comes). Gives 0 with got 0 when
    // nothing came, 0 with the message and its sender, or an error number
    // for a failure that ended the session (its words in words).
    [[nodiscard]] virtual int Receive(uint8_t* buffer, std::size_t maxLength, int waitMs, std::size_t& got,
                                      IpEndpoint& from, std::string& words) = 0;
    // Sends a message to the session's peer. Gives the error number.
    [[nodiscard]] virtual int Send(const uint8_t* data, std::size_t length) = 0;
    // Asked between the slices of every wait, a handshake's too: true ends
    // the wait (the server is being stopped).
    virtual void SetStopCheck(WaitCancelled stopping) = 0;
};

// The secured transports: TLS 1.2 and 1.3 over TCP, DTLS 1.2 over UDP, with
// pre-shared keys or certificates. Offered are only the AES-GCM suites of
// TLS 1.2 (PSK, DHE-PSK, and ECDHE with certificates) and TLS 1.3's
// TLS_AES_128_GCM_SHA256 and TLS_CHACHA20_POLY1305_SHA256; an external key
// is bound to SHA-256. Every failure of a handshake comes with its words:
// the alert the peer sent, a peer that closed, a certificate check, or the
// deadline. The implementation lives in a module of its own, loaded the
// first time a secured transport is asked for, so a plain run never loads
// the library it needs.
class ISecureTransport {
public:
    virtual ~ISecureTransport() = default;

    // The client's handshake over a connected TCP stream, before the
    // deadline (monotonic ms of the stream's clock). None with the error
    // number and the words when it fails.
    virtual std::unique_ptr<IByteStream> ConnectTls(std::unique_ptr<TcpStream> tcp, const SecureCredentials& credentials,
                                                    int64_t deadlineMs, int& error, std::string& words) const = 0;
    // The server's handshake over an accepted TCP stream.
    virtual std::unique_ptr<IByteStream> AcceptTls(std::unique_ptr<TcpStream> tcp, const SecureCredentials& credentials,
                                                   int64_t deadlineMs, int& error, std::string& words) const = 0;
    // A DTLS client channel; its first send connects and runs the handshake
    // within settings.connectTimeoutMs.
    virtual std::unique_ptr<IMessageChannel> OpenDtlsClient(const ChannelSettings& settings, int& error,
                                                            std::string& words) const = 0;
    // A DTLS server bound to local (port 0: the system picks one).
    virtual std::unique_ptr<IDtlsServer> OpenDtlsServer(const IpEndpoint& local,
                                                        std::shared_ptr<const SecureCredentials> credentials,
                                                        int& error, std::string& words) const = 0;
};

// The secured transports, loaded once (the module beside the program,
// lib/<triplet>/udptalvane/udptalvane-secure.so); none, with the reason in
// words, when the module or its library cannot be loaded. Thread-safe.
const ISecureTransport* LoadSecureTransport(std::string& words);

// The module's entry: a C function of this name giving the transports.
constexpr const char* kSecureModuleEntry = "udptalvane_secure_transport";
constexpr const char* kSecureModuleFile = "udptalvane-secure.so";
extern "C" {
using SecureModuleEntry = const ISecureTransport*();
}
