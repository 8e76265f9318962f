#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SecretMemory.h"

#include "platform/MessageChannel.h"

// What carries the messages to the gateway.
enum class GatewayTransport : uint8_t {
    Udp,  // one datagram each way (the default)
    Tcp,  // one TCP connection, the messages framed by their byte count
    Tls,  // TLS 1.2 or 1.3 over TCP, with a pre-shared key or certificates
    Dtls, // DTLS 1.2 over UDP, each message one record
};

// "udp", "tcp", "tls", "dtls"; none for any other text.
std::optional<GatewayTransport> ParseGatewayTransport(std::string_view text);
const char* GatewayTransportName(GatewayTransport transport);
inline bool IsSecured(GatewayTransport transport)
{
    return transport == GatewayTransport::Tls || transport == GatewayTransport::Dtls;
}

// The credentials of a secured session. The key's bytes are wiped when the
// object goes; nothing prints them.
struct SecureCredentials {
    SecureCredentials() = default;
    ~SecureCredentials();
    SecureCredentials(const SecureCredentials&) = default;
    SecureCredentials& operator=(const SecureCredentials&) = default;

    std::string pskIdentity;
    SecretBytes pskKey;          // empty: no pre-shared key (kept in secret memory)
    std::string certFile;        // this end's certificate (PEM); empty: none
    std::string keyFile;         // its private key (PEM)
    std::string caFile;          // the CAs a peer's certificate is checked against; empty: the system's
    // A client checks that the peer's certificate names this host or address.
    std::string expectedPeerName;
};

// How the client reaches its gateway.
struct ChannelSettings {
    GatewayTransport transport = GatewayTransport::Udp;
    // The most a connection (and a secured session's handshake) may take.
    uint32_t connectTimeoutMs = 30000;
    // For TLS and DTLS; shared, never copied into texts.
    std::shared_ptr<const SecureCredentials> credentials;
};

// A channel of the transport asked for, not yet connected (TCP, TLS and DTLS
// connect at the first send). None when it cannot be made, with the system's
// error number and, when that does not say it all, the reason in words (the
// secured transports' library cannot be loaded, no credentials).
// A UDP channel is of the family of the gateway's address (the streams and
// DTLS take their peer's family when they connect).
std::unique_ptr<IMessageChannel> OpenMessageChannel(const ChannelSettings& settings, int& error, std::string& words,
                                                    AddressFamily family = AddressFamily::Ipv4);
