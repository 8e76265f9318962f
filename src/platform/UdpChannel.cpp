#include "platform/UdpChannel.h"

std::unique_ptr<UdpChannel> UdpChannel::Open(int& error, AddressFamily family)
{
    std::unique_ptr<UdpSocket> socket = UdpSocket::Open(error, PeerRefusals::Reported, family);
    if (!socket) return nullptr;
    return std::unique_ptr<UdpChannel>(new UdpChannel(std::move(socket)));
}
