#include "platform/PcapReader.h"

#include <pcap/pcap.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

struct CloseHandle {
    void operator()(pcap_t* handle) const noexcept { pcap_close(handle); }
};

} // namespace

std::vector<CapturedPacket> ReadCapturePackets(const std::string& path)
{
    char errorText[PCAP_ERRBUF_SIZE] = {};
    std::unique_ptr<pcap_t, CloseHandle> handle(pcap_open_offline(path.c_str(), errorText));
    if (!handle) throw std::runtime_error("Cannot read the capture file " + path + ": " + errorText);
    const int linkType = pcap_datalink(handle.get());
    if (linkType != DLT_RAW && linkType != DLT_IPV4) {
        throw std::runtime_error("The capture file " + path + " holds link type " + std::to_string(linkType) +
                                 ", not IPv4 packets");
    }

    std::vector<CapturedPacket> packets;
    for (;;) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        int result = pcap_next_ex(handle.get(), &header, &data);
        if (result == PCAP_ERROR_BREAK) break; // the end of the file
        if (result != 1) {
            throw std::runtime_error("Cannot read the capture file " + path + ": " + pcap_geterr(handle.get()));
        }
        CapturedPacket packet;
        packet.time = CaptureTime{static_cast<int64_t>(header->ts.tv_sec), static_cast<int32_t>(header->ts.tv_usec)};
        packet.bytes.assign(data, data + header->caplen);
        packet.wireLength = header->len;
        packets.push_back(std::move(packet));
    }
    return packets;
}
