#include "gateway/secure/OpenSslSimServers.h"

#include <memory>
#include <string>
#include <utility>

#include "gateway/secure/OpenSslDatagramServer.h"
#include "platform/OpenSslStream.h"

namespace {

class OpenSslServers final : public ISimSecureServers {
public:
    std::unique_ptr<IByteStream> AcceptTls(std::unique_ptr<TcpStream> tcp, const SecureCredentials& credentials,
                                           int64_t deadlineMs, int& error, std::string& words) const override
    {
        return OpenSslStream::Open(std::move(tcp), SecureRole::Server, credentials, deadlineMs, error, words);
    }
    std::unique_ptr<IDtlsServer> OpenDtlsServer(const IpEndpoint& local,
                                                std::shared_ptr<const SecureCredentials> credentials, int& error,
                                                std::string& words) const override
    {
        return OpenSslDatagramServer::Open(local, std::move(credentials), error, words);
    }
};

} // namespace

const ISimSecureServers& OpenSslSimServers()
{
    static const OpenSslServers servers;
    return servers;
}
