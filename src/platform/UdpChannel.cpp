#include "platform/UdpChannel.h"

std::unique_ptr<UdpChannel> UdpChannel::Open(int& error)
{
    std::unique_ptr<UdpSocket> socket = UdpSocket::Open(error);
    if (!socket) return nullptr;
    return std::unique_ptr<UdpChannel>(new UdpChannel(std::move(socket)));
}
