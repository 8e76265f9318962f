#include "platform/GatewayTransport.h"

#include <cerrno>

#include "platform/SecureTransport.h"
#include "platform/StreamChannel.h"
#include "platform/TcpStream.h"
#include "platform/UdpChannel.h"

namespace {

struct TransportName {
    GatewayTransport transport;
    const char* name;
};
constexpr TransportName kTransportNames[] = {
    {GatewayTransport::Udp, "udp"},
    {GatewayTransport::Tcp, "tcp"},
    {GatewayTransport::Tls, "tls"},
    {GatewayTransport::Dtls, "dtls"},
};

} // namespace

std::optional<GatewayTransport> ParseGatewayTransport(std::string_view text)
{
    for (const TransportName& entry : kTransportNames)
        if (text == entry.name) return entry.transport;
    return std::nullopt;
}

const char* GatewayTransportName(GatewayTransport transport)
{
    for (const TransportName& entry : kTransportNames)
        if (entry.transport == transport) return entry.name;
    return "udp";
}

SecureCredentials::~SecureCredentials()
{
    // Its memory is wiped when it is given back too; the key goes at once.
    WipeSecret(pskKey.data(), pskKey.size());
}

std::unique_ptr<IMessageChannel> OpenMessageChannel(const ChannelSettings& settings, int& error, std::string& words,
                                                    AddressFamily family)
{
    error = 0;
    words.clear();
    switch (settings.transport) {
    case GatewayTransport::Udp:
        return UdpChannel::Open(error, family);
    case GatewayTransport::Tcp:
        return std::make_unique<StreamChannel>(
            [](const StreamConnectRequest& request, int& failure, std::string&) -> std::unique_ptr<IByteStream> {
                return TcpStream::Connect(request.peer, request.timeoutMs, *request.clock, failure, request.sliceMs,
                                          request.cancelled);
            },
            settings.connectTimeoutMs);
    case GatewayTransport::Tls:
    case GatewayTransport::Dtls:
        break;
    }
    if (!settings.credentials) {
        error = EINVAL;
        words = std::string(settings.transport == GatewayTransport::Tls ? "TLS" : "DTLS") +
                " needs a pre-shared key (--psk-identity and --psk-file) or a certificate";
        return nullptr;
    }
    const ISecureTransport* secure = LoadSecureTransport(words);
    if (!secure) {
        error = ELIBACC;
        return nullptr;
    }
    if (settings.transport == GatewayTransport::Dtls) return secure->OpenDtlsClient(settings, error, words);
    std::shared_ptr<const SecureCredentials> credentials = settings.credentials;
    return std::make_unique<StreamChannel>(
        [secure, credentials](const StreamConnectRequest& request, int& failure,
                              std::string& reason) -> std::unique_ptr<IByteStream> {
            const int64_t deadline = request.clock->MonotonicMilliseconds() + request.timeoutMs;
            std::unique_ptr<TcpStream> tcp = TcpStream::Connect(request.peer, request.timeoutMs, *request.clock,
                                                                failure, request.sliceMs, request.cancelled);
            if (!tcp) return nullptr;
            tcp->SetWaitSlicing(request.sliceMs, request.cancelled);
            return secure->ConnectTls(std::move(tcp), *credentials, deadline, failure, reason);
        },
        settings.connectTimeoutMs);
}
