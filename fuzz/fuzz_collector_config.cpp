// Reads arbitrary bytes as a collector configuration: it is taken or refused
// with words naming a line within the text, and never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "collector/CollectorConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const CollectorConfig config = ParseCollectorConfig(text, "fuzz.toml");
        if (config.gateways.empty()) std::abort();
        for (const CollectorGateway& gateway : config.gateways) {
            if (gateway.address.empty() || gateway.scans.empty()) std::abort();
            for (const ScanClass& scan : gateway.scans) {
                if (scan.periodMs == 0 || scan.commands.empty()) std::abort();
            }
        }
    } catch (const CollectorConfigError& error) {
        if (error.Words().empty()) std::abort();
    }
    return 0;
}
