#pragma once

#include "gateway/SimSecureServers.h"

// The simulator's secured servers made with the TLS library.
const ISimSecureServers& OpenSslSimServers();
