#include "gateway/SimSecureServers.h"

#ifdef UDPT_SIM_SECURE
#include "gateway/secure/OpenSslSimServers.h"
#endif

const ISimSecureServers* SimSecureServers(std::string& words)
{
#ifdef UDPT_SIM_SECURE
    (void)words;
    return &OpenSslSimServers();
#else
    words = "TLS and DTLS are not available: the simulator was built without the TLS library";
    return nullptr;
#endif
}
