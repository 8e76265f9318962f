#include "platform/Ipv4Endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "bytes/DecimalText.h"

std::string Ipv4Endpoint::ToString() const
{
    std::string text = FormatDottedIpv4(address);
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
