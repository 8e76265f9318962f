// The secured sessions' module: its one entry gives the client's transports
// made with the TLS library, which of the program only this module links.
#include <memory>
#include <string>

#include "platform/OpenSslDatagramChannel.h"
#include "platform/OpenSslStream.h"
#include "platform/SecureTransport.h"

namespace {

class OpenSslTransport final : public ISecureTransport {
public:
    std::unique_ptr<IByteStream> ConnectTls(std::unique_ptr<TcpStream> tcp, const SecureCredentials& credentials,
                                            int64_t deadlineMs, int& error, std::string& words) const override
    {
        return OpenSslStream::Open(std::move(tcp), SecureRole::Client, credentials, deadlineMs, error, words);
    }
    std::unique_ptr<IMessageChannel> OpenDtlsClient(const ChannelSettings& settings, int& error,
                                                    std::string&) const override
    {
        error = 0;
        return std::make_unique<OpenSslDatagramChannel>(settings);
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) const ISecureTransport* udptalvane_secure_transport()
{
    static const OpenSslTransport transport;
    return &transport;
}
