#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/NameResolution.h"
#include "platform/UdpSocket.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kLoopback2 = 0x7F000002;

std::unique_ptr<UdpSocket> BoundSocket(uint32_t address, uint32_t receiveTimeoutMs)
{
    int error = 0;
    std::unique_ptr<UdpSocket> socket = UdpSocket::Open(error);
    EXPECT_EQ(error, 0);
    if (!socket) return nullptr;
    EXPECT_EQ(socket->SetReceiveTimeout(receiveTimeoutMs), 0);
    EXPECT_EQ(socket->Bind(Ipv4Endpoint{address, 0}), 0);
    return socket;
}

uint16_t ClosedPort()
{
    std::unique_ptr<UdpSocket> gone = BoundSocket(kLoopback, 0);
    return gone ? gone->LocalEndpoint()->port : 0;
}

TEST(NameResolutionTest, DottedTextRoundTripsAndNamesResolve)
{
    EXPECT_EQ(ParseDottedIpv4("127.0.0.1"), std::optional<uint32_t>(kLoopback));
    EXPECT_EQ(ParseDottedIpv4("10.1.2.3x"), std::nullopt);
    EXPECT_EQ(ParseDottedIpv4(""), std::nullopt);
    EXPECT_EQ(FormatDottedIpv4(0xC0A8010A), "192.168.1.10");
    EXPECT_EQ(ResolveHostIpv4("localhost"), std::optional<uint32_t>(kLoopback));
    EXPECT_EQ(ResolveHostIpv4("no such host"), std::nullopt);
}

TEST(Ipv4EndpointTest, TextForm)
{
    EXPECT_EQ((Ipv4Endpoint{kLoopback, 20004}).ToString(), "127.0.0.1:20004");
    EXPECT_EQ((Ipv4Endpoint{0xFFFFFFFF, 65535}).ToString(), "255.255.255.255:65535");
    EXPECT_EQ((Ipv4Endpoint{}).ToString(), "0.0.0.0:0");
    EXPECT_EQ(FormatDottedIpv4(0x0A00FF01), "10.0.255.1");
}

TEST(UdpSocketTest, AServerTakesWhatIsWaitingFromAnyone)
{
    std::unique_ptr<UdpSocket> server = BoundSocket(kLoopback, 0);
    std::unique_ptr<UdpSocket> other = BoundSocket(kLoopback, 0);
    std::unique_ptr<UdpSocket> peer = BoundSocket(kLoopback2, 0);
    ASSERT_TRUE(server && other && peer);
    uint8_t buffer[16];
    ReceivedDatagram received;
    std::size_t ready = 99;
    EXPECT_EQ(server->TakeWaiting(buffer, sizeof buffer, received), EAGAIN);
    EXPECT_EQ(UdpSocket::WaitReadable({server.get(), other.get()}, 0, ready), EAGAIN);

    const uint8_t bytes[3] = {1, 2, 3};
    ASSERT_EQ(peer->SendTo(*other->LocalEndpoint(), bytes, sizeof bytes), 0);
    ASSERT_EQ(UdpSocket::WaitReadable({server.get(), other.get()}, 1000, ready), 0);
    EXPECT_EQ(ready, 1u);
    ASSERT_EQ(other->TakeWaiting(buffer, sizeof buffer, received), 0);
    EXPECT_EQ(received.length, 3u);
    EXPECT_EQ(received.source.address, kLoopback2);
    EXPECT_EQ(received.source.port, peer->LocalEndpoint()->port);
    EXPECT_EQ(other->TakeWaiting(buffer, sizeof buffer, received), EAGAIN);

    ASSERT_EQ(peer->SendTo(*server->LocalEndpoint(), bytes, sizeof bytes), 0);
    ASSERT_EQ(UdpSocket::WaitReadable({server.get()}, 1000, ready), 0);
    EXPECT_EQ(server->TakeWaiting(buffer, 2, received), EMSGSIZE);
}

TEST(UdpSocketTest, DatagramLongerThanTheLimitIsRefused)
{
    std::unique_ptr<UdpSocket> receiver = BoundSocket(kLoopback, 1000);
    std::unique_ptr<UdpSocket> sender = BoundSocket(kLoopback, 1000);
    ASSERT_TRUE(receiver && sender);
    Ipv4Endpoint to = *receiver->LocalEndpoint();

    std::vector<uint8_t> buffer(8);
    ReceivedDatagram received;
    std::vector<uint8_t> exact(8, 0xAA), longer(9, 0xBB);
    ASSERT_EQ(sender->SendTo(to, exact.data(), exact.size()), 0);
    EXPECT_EQ(receiver->ReceiveFrom(buffer.data(), buffer.size(), kLoopback, received), 0);
    EXPECT_EQ(received.length, 8u);
    EXPECT_EQ(received.source.port, sender->LocalEndpoint()->port);
    ASSERT_EQ(sender->SendTo(to, longer.data(), longer.size()), 0);
    EXPECT_EQ(receiver->ReceiveFrom(buffer.data(), buffer.size(), kLoopback, received), EMSGSIZE);
    // Taken without a wait, the same.
    ASSERT_EQ(sender->SendTo(to, longer.data(), longer.size()), 0);
    std::size_t ready = 0;
    ASSERT_EQ(UdpSocket::WaitReadable({receiver.get()}, 1000, ready), 0);
    EXPECT_EQ(receiver->TakeWaiting(buffer.data(), buffer.size(), received), EMSGSIZE);
}

// A sliced wait whose slices end (and one that a stray datagram cuts short)
// still waits out its whole limit, and not much more.
TEST(UdpSocketTest, ASlicedWaitForASilentPeerLastsItsWholeLimit)
{
    constexpr uint32_t kLimitMs = 150;
    std::unique_ptr<UdpSocket> receiver = BoundSocket(kLoopback, kLimitMs);
    std::unique_ptr<UdpSocket> stray = BoundSocket(kLoopback2, 0);
    ASSERT_TRUE(receiver && stray);
    int asked = 0;
    receiver->SetWaitSlicing(20, [&] {
        if (++asked == 2) {
            const uint8_t byte = 0x5A;
            EXPECT_EQ(stray->SendTo(*receiver->LocalEndpoint(), &byte, 1), 0);
        }
        return false;
    });
    uint8_t buffer[16];
    ReceivedDatagram received;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(receiver->ReceiveFrom(buffer, sizeof buffer, kLoopback, received), EAGAIN);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kLimitMs));
    EXPECT_LT(waited, std::chrono::milliseconds(kLimitMs + 2000));
    EXPECT_GE(asked, 3);
}

TEST(UdpSocketTest, RefusalCountsOnlyForTheAwaitedAddress)
{
    uint16_t closed = ClosedPort();
    std::unique_ptr<UdpSocket> socket = BoundSocket(kLoopback, 200);
    ASSERT_TRUE(socket);
    uint8_t byte = 0;
    uint8_t buffer[16];
    ReceivedDatagram received;

    ASSERT_EQ(socket->SendTo(Ipv4Endpoint{kLoopback, closed}, &byte, 1), 0);
    EXPECT_EQ(socket->ReceiveFrom(buffer, sizeof buffer, kLoopback2, received), EAGAIN);

    ASSERT_EQ(socket->SendTo(Ipv4Endpoint{kLoopback, closed}, &byte, 1), 0);
    EXPECT_EQ(socket->ReceiveFrom(buffer, sizeof buffer, kLoopback, received), ECONNREFUSED);
}

TEST(UdpSocketTest, EarlierRefusalDoesNotFailTheNextSend)
{
    uint16_t closed = ClosedPort();
    std::unique_ptr<UdpSocket> socket = BoundSocket(kLoopback, 200);
    std::unique_ptr<UdpSocket> peer = BoundSocket(kLoopback, 200);
    ASSERT_TRUE(socket && peer);
    uint8_t byte = 0;
    ASSERT_EQ(socket->SendTo(Ipv4Endpoint{kLoopback, closed}, &byte, 1), 0);
    // Give the refusal time to arrive; it is never read.
    uint8_t buffer[16];
    ReceivedDatagram received;
    EXPECT_EQ(peer->ReceiveFrom(buffer, sizeof buffer, std::nullopt, received), EAGAIN);
    EXPECT_EQ(socket->SendTo(*peer->LocalEndpoint(), &byte, 1), 0);
    EXPECT_EQ(peer->ReceiveFrom(buffer, sizeof buffer, kLoopback, received), 0);
}

} // namespace

namespace {

// Datagrams the awaited address sends that accept drops are strays: the
// wait goes on for the next one within the same deadline; accept never sees
// a datagram of another address or one too long to take.
TEST(UdpSocketTest, ADatagramTheFilterDropsIsTreatedAsAStray)
{
    std::unique_ptr<UdpSocket> receiver = BoundSocket(kLoopback, 300);
    std::unique_ptr<UdpSocket> sender = BoundSocket(kLoopback, 0);
    std::unique_ptr<UdpSocket> stranger = BoundSocket(kLoopback2, 0);
    ASSERT_TRUE(receiver && sender && stranger);
    const Ipv4Endpoint to = *receiver->LocalEndpoint();
    std::vector<std::vector<uint8_t>> judged;
    const DatagramFilter accept = [&](const uint8_t* bytes, std::size_t length, const Ipv4Endpoint& source) {
        judged.emplace_back(bytes, bytes + length);
        EXPECT_EQ(source.address, kLoopback);
        return bytes[0] != 0xAA;
    };
    const std::vector<uint8_t> dropped(4, 0xAA), stray(4, 0xCC), taken(4, 0xBB);
    ASSERT_EQ(sender->SendTo(to, dropped.data(), dropped.size()), 0);
    ASSERT_EQ(stranger->SendTo(to, stray.data(), stray.size()), 0);
    ASSERT_EQ(sender->SendTo(to, taken.data(), taken.size()), 0);

    std::vector<uint8_t> buffer(8);
    ReceivedDatagram received;
    ASSERT_EQ(receiver->ReceiveFrom(buffer.data(), buffer.size(), kLoopback, received, &accept), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4), taken);
    EXPECT_EQ(judged, (std::vector<std::vector<uint8_t>>{dropped, taken}));

    // Only dropped ones until the time-out: it ends the wait as always.
    ASSERT_EQ(sender->SendTo(to, dropped.data(), dropped.size()), 0);
    EXPECT_EQ(receiver->ReceiveFrom(buffer.data(), buffer.size(), kLoopback, received, &accept), EAGAIN);
}

// A burst of strays that comes while nobody reads (a loop's Sleep) leaves
// room in the socket for the reply after it: the system's default buffer
// holds about 166 datagrams of 200 bytes, a socket of ours at least twice as
// many.
TEST(UdpSocketTest, ABurstOfStraysQueuedWhileNobodyReadsLeavesRoomForTheReply)
{
    std::unique_ptr<UdpSocket> receiver = BoundSocket(kLoopback, 1000);
    std::unique_ptr<UdpSocket> gateway = BoundSocket(kLoopback, 0);
    std::unique_ptr<UdpSocket> flood = BoundSocket(kLoopback2, 0);
    ASSERT_TRUE(receiver && gateway && flood);
    const Ipv4Endpoint to = *receiver->LocalEndpoint();
    const std::vector<uint8_t> stray(200, 0x55), reply(8, 0x01);
    for (int count = 0; count < 250; ++count) ASSERT_EQ(flood->SendTo(to, stray.data(), stray.size()), 0);
    ASSERT_EQ(gateway->SendTo(to, reply.data(), reply.size()), 0);

    std::vector<uint8_t> buffer(511);
    ReceivedDatagram received;
    ASSERT_EQ(receiver->ReceiveFrom(buffer.data(), buffer.size(), kLoopback, received), 0);
    EXPECT_EQ(received.length, reply.size());
}

} // namespace
