#include "platform/IpEndpoint.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "bytes/DecimalText.h"

std::string IpEndpoint::ToString() const
{
    std::string text = FormatAddressForPort(address);
    text += ':';
    AppendDecimal(text, port);
    return text;
}

std::optional<uint32_t> ParseDottedIpv4(const std::string& text)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
    return ntohl(parsed.s_addr);
}

std::string FormatDottedIpv4(uint32_t address)
{
    std::string text;
    text.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) text += '.';
        AppendDecimal(text, (address >> shift) & 0xFF);
    }
    return text;
}

std::optional<IpAddress> ParseNumericAddress(const std::string& text)
{
    if (const std::optional<uint32_t> ipv4 = ParseDottedIpv4(text)) return IpAddress(*ipv4);
    // A scope after "%": an interface's name or number.
    const std::size_t percent = text.find('%');
    const std::string bare = text.substr(0, percent);
    in6_addr parsed{};
    if (inet_pton(AF_INET6, bare.c_str(), &parsed) != 1) return std::nullopt;
    uint32_t scope = 0;
    if (percent != std::string::npos) {
        const std::string name = text.substr(percent + 1);
        if (name.empty()) return std::nullopt;
        scope = if_nametoindex(name.c_str());
        if (scope == 0) {
            for (char c : name)
                if (c < '0' || c > '9') return std::nullopt;
            if (name.size() > 9) return std::nullopt;
            scope = static_cast<uint32_t>(std::stoul(name));
        }
    }
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &parsed, bytes.size());
    return IpAddress::Ipv6(bytes, scope);
}

std::string FormatAddress(const IpAddress& address)
{
    if (!address.IsIpv6()) return FormatDottedIpv4(address.ipv4);
    in6_addr raw{};
    std::memcpy(&raw, address.ipv6.data(), address.ipv6.size());
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, &raw, text, sizeof text) == nullptr) return "::";
    std::string result = text;
    if (address.scopeId != 0) {
        result += '%';
        char name[IF_NAMESIZE] = {};
        if (if_indextoname(address.scopeId, name) != nullptr) {
            result += name;
        } else {
            AppendDecimal(result, address.scopeId);
        }
    }
    return result;
}

std::string FormatAddressForPort(const IpAddress& address)
{
    if (!address.IsIpv6()) return FormatDottedIpv4(address.ipv4);
    return "[" + FormatAddress(address) + "]";
}
