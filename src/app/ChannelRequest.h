#pragma once

#include <string>

#include "platform/GatewayTransport.h"

// The channel a front end asks for: the transport and, for a secured one,
// the pre-shared key's identity and file and the certificate files (the
// console's options, the window's Connection settings).
struct ChannelRequest {
    GatewayTransport transport = GatewayTransport::Udp;
    std::string pskIdentity;
    std::string pskFile; // empty: no pre-shared key
    std::string certFile;
    std::string keyFile;
    std::string caFile;
};

// The one builder of a channel's settings from what was asked for: the
// transport, and for TLS and DTLS the credentials with the key read from its
// file (the connect time-out is kept). False with the key file's reason
// (which names the file, never the key) when the file is refused; each front
// end says it in its own words.
[[nodiscard]] bool MakeChannelSettings(const ChannelRequest& request, ChannelSettings& channel,
                                       std::string& keyFileReason);
