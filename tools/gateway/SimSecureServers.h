#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ByteStream.h"
#include "platform/GatewayTransport.h"
#include "platform/IpEndpoint.h"
#include "platform/TcpStream.h"

// One peer's DTLS session on the gateway's port: a socket of its own, bound
// to the port and connected to the peer, so the system hands it that peer's
// datagrams and nobody else's.
class IDtlsPeer {
public:
    virtual ~IDtlsPeer() = default;
    virtual const IpEndpoint& Peer() const = 0;
    // Runs the handshake the peer began, before the deadline (monotonic ms).
    // Gives 0, or the error number with the failure's words.
    [[nodiscard]] virtual int Handshake(int64_t deadlineMs, std::string& words) = 0;
    // Waits until the deadline for the session's next message. Gives 0 with
    // got 0 when nothing came, 0 with the message, ECONNRESET when the peer
    // began a new session (its handshake is waiting for Handshake), or
    // another error number (EPIPE: the peer closed the session) with the
    // words of an alert.
    [[nodiscard]] virtual int Receive(uint8_t* buffer, std::size_t maxLength, int64_t deadlineMs, std::size_t& got,
                                      std::string& words) = 0;
    // Sends a message to the peer. Gives the error number.
    [[nodiscard]] virtual int Send(const uint8_t* data, std::size_t length) = 0;
    // "DTLSv1.2 PSK-AES256-GCM-SHA384" once the handshake is done.
    virtual std::string SecurityText() const = 0;
};

// A DTLS endpoint of a gateway: one bound UDP port where every peer whose
// handshake arrives gets a session of its own (IDtlsPeer), told apart from
// the others by its address and port.
class IDtlsServer {
public:
    virtual ~IDtlsServer() = default;
    virtual uint16_t Port() const = 0;
    // Waits up to waitMs for the first datagram of a new peer's handshake and
    // gives the peer's session, its handshake still to run; none when
    // nothing came or what came was dropped (words say why, when they
    // should be said). A peer's datagram that reaches the port while its
    // session lives is dropped unsaid.
    virtual std::unique_ptr<IDtlsPeer> Accept(int waitMs, std::string& words) = 0;
    // Asked between the slices of every wait, the peers' too: true ends the
    // wait (the server is being stopped).
    virtual void SetStopCheck(WaitCancelled stopping) = 0;
};

// The gateway's ends of the secured transports the client speaks (the
// platform's SecureTransport.h): TLS over TCP and DTLS over UDP, with the
// same suites and versions, made with the TLS library when the simulator is
// built with it.
class ISimSecureServers {
public:
    virtual ~ISimSecureServers() = default;
    // The server's handshake over an accepted TCP stream, before the
    // deadline (monotonic ms). None with the error number and the words when
    // it fails.
    virtual std::unique_ptr<IByteStream> AcceptTls(std::unique_ptr<TcpStream> tcp, const SecureCredentials& credentials,
                                                   int64_t deadlineMs, int& error, std::string& words) const = 0;
    // A DTLS server bound to local (port 0: the system picks one).
    virtual std::unique_ptr<IDtlsServer> OpenDtlsServer(const IpEndpoint& local,
                                                        std::shared_ptr<const SecureCredentials> credentials,
                                                        int& error, std::string& words) const = 0;
};

// The simulator's secured servers; none, with the reason in words, in a
// simulator built without the TLS library.
const ISimSecureServers* SimSecureServers(std::string& words);
