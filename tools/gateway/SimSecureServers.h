#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ByteStream.h"
#include "platform/GatewayTransport.h"
#include "platform/IpEndpoint.h"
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
