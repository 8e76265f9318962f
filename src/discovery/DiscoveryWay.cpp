#include "discovery/DiscoveryWay.h"

namespace {

struct WayName {
    DiscoveryWay way;
    const char* name;
};
constexpr WayName kWays[] = {
    {DiscoveryWay::Parts, "parts"},
    {DiscoveryWay::IoSystem, "io-system"},
    {DiscoveryWay::Auto, "auto"},
};

} // namespace

const char* DiscoveryWayName(DiscoveryWay way)
{
    for (const WayName& entry : kWays)
        if (entry.way == way) return entry.name;
    return "auto";
}

std::optional<DiscoveryWay> ParseDiscoveryWay(std::string_view name)
{
    for (const WayName& entry : kWays)
        if (name == entry.name) return entry.way;
    return std::nullopt;
}
