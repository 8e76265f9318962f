#include "app/ChannelRequest.h"

#include <memory>
#include <utility>

#include "platform/SecretFile.h"

bool MakeChannelSettings(const ChannelRequest& request, ChannelSettings& channel, std::string& keyFileReason)
{
    ChannelSettings made;
    made.connectTimeoutMs = channel.connectTimeoutMs;
    made.transport = request.transport;
    if (IsSecured(made.transport)) {
        auto credentials = std::make_shared<SecureCredentials>();
        credentials->pskIdentity = request.pskIdentity;
        credentials->certFile = request.certFile;
        credentials->keyFile = request.keyFile;
        credentials->caFile = request.caFile;
        if (!request.pskFile.empty() && !ReadHexKeyFile(request.pskFile, credentials->pskKey, keyFileReason))
            return false;
        made.credentials = std::move(credentials);
    }
    channel = std::move(made);
    return true;
}
