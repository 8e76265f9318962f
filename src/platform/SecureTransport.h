#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ByteStream.h"
#include "platform/GatewayTransport.h"
#include "platform/MessageChannel.h"
#include "platform/TcpStream.h"

// The client's secured transports: TLS 1.2 and 1.3 over TCP, DTLS 1.2 over UDP, with
// pre-shared keys or certificates. Offered are only the AES-GCM suites of
// TLS 1.2 (PSK, DHE-PSK, and ECDHE with certificates) and TLS 1.3's
// TLS_AES_128_GCM_SHA256 and TLS_CHACHA20_POLY1305_SHA256; an external key
// is bound to SHA-256. Every failure of a handshake comes with its words:
// the alert the peer sent, a peer that closed, a certificate check, or the
// deadline. The implementation lives in a module of its own, loaded the
// first time a secured transport is asked for, so a plain run never loads
// the library it needs. (The gateway simulator's ends of them are its own,
// made of the same secured-session parts.)
class ISecureTransport {
public:
    virtual ~ISecureTransport() = default;

    // The client's handshake over a connected TCP stream, before the
    // deadline (monotonic ms of the stream's clock). None with the error
    // number and the words when it fails.
    virtual std::unique_ptr<IByteStream> ConnectTls(std::unique_ptr<TcpStream> tcp, const SecureCredentials& credentials,
                                                    int64_t deadlineMs, int& error, std::string& words) const = 0;
    // A DTLS client channel; its first send connects and runs the handshake
    // within settings.connectTimeoutMs.
    virtual std::unique_ptr<IMessageChannel> OpenDtlsClient(const ChannelSettings& settings, int& error,
                                                            std::string& words) const = 0;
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
