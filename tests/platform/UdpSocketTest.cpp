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
    EXPECT_EQ(socket->Bind(IpEndpoint{address, 0}), 0);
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

TEST(IpEndpointTest, TextForm)
{
    EXPECT_EQ((IpEndpoint{kLoopback, 20004}).ToString(), "127.0.0.1:20004");
    EXPECT_EQ((IpEndpoint{0xFFFFFFFF, 65535}).ToString(), "255.255.255.255:65535");
    EXPECT_EQ((IpEndpoint{}).ToString(), "0.0.0.0:0");
    EXPECT_EQ(FormatDottedIpv4(0x0A00FF01), "10.0.255.1");
    // IPv6 in brackets before its port, in its short form.
    const std::optional<IpAddress> one = ParseNumericAddress("::1");
    ASSERT_TRUE(one);
    EXPECT_TRUE(one->IsIpv6());
    EXPECT_EQ((IpEndpoint{*one, 20004}).ToString(), "[::1]:20004");
    EXPECT_EQ(FormatAddress(*ParseNumericAddress("2001:DB8:0:0::0A")), "2001:db8::a");
}

// Numeric texts of either family; anything else is no address.
TEST(IpEndpointTest, NumericAddressesOfEitherFamily)
{
    const struct {
        const char* text;
        bool ipv6;
        const char* shown; // nullptr: not an address
    } cases[] = {
        {"192.168.1.10", false, "192.168.1.10"},
        {"::1", true, "::1"},
        {"fe80::1", true, "fe80::1"},
        {"fe80::1%1", true, nullptr}, // a scope of interface 1: shown by its name
        {"::ffff:10.0.0.1", true, "::ffff:10.0.0.1"},
        {"[::1]", false, nullptr},
        {"1::2::3", false, nullptr},
        {"fe80::1%", false, nullptr},
        {"localhost", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<IpAddress> parsed = ParseNumericAddress(c.text);
        if (c.shown == nullptr && !c.ipv6) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->IsIpv6(), c.ipv6) << c.text;
        if (c.shown) {
            EXPECT_EQ(FormatAddress(*parsed), c.shown) << c.text;
        }
    }
    EXPECT_EQ(ParseNumericAddress("fe80::1%1")->scopeId, 1u);
    // The same address of the two families is not the same.
    EXPECT_FALSE(*ParseNumericAddress("::ffff:127.0.0.1") == IpAddress(kLoopback));
    EXPECT_EQ(ResolveHost("localhost"), std::optional<IpAddress>(IpAddress(kLoopback)));
}

// An IPv6 socket on ::1 sends, receives from its peer only, and hears that
// the peer's port is closed, as an IPv4 one does; it takes no IPv4 endpoint.
TEST(UdpSocketTest, AnIpv6SocketOnTheLoopbackWorksAsAnIpv4One)
{
    const IpAddress one = *ParseNumericAddress("::1");
    int error = 0;
    std::unique_ptr<UdpSocket> server = UdpSocket::Open(error, PeerRefusals::Ignored, AddressFamily::Ipv6);
    std::unique_ptr<UdpSocket> client = UdpSocket::Open(error, PeerRefusals::Reported, AddressFamily::Ipv6);
    ASSERT_TRUE(server && client) << error;
    if (server->Bind(IpEndpoint{one, 0}) != 0) GTEST_SKIP() << "no IPv6 loopback here";
    const IpEndpoint serverEnd = *server->LocalEndpoint();
    EXPECT_TRUE(serverEnd.address == one);
    ASSERT_NE(serverEnd.port, 0);
    EXPECT_EQ(client->SetReceiveTimeout(2000), 0);
    const uint8_t bytes[3] = {1, 2, 3};
    ASSERT_EQ(client->SendTo(serverEnd, bytes, sizeof bytes), 0);
    uint8_t buffer[16];
    ReceivedDatagram received;
    ASSERT_EQ(server->SetReceiveTimeout(2000), 0);
    ASSERT_EQ(server->ReceiveFrom(buffer, sizeof buffer, std::nullopt, received), 0);
    EXPECT_EQ(received.length, 3u);
    EXPECT_TRUE(received.source.address == one);
    ASSERT_EQ(server->SendTo(received.source, bytes, 2), 0);
    ASSERT_EQ(client->ReceiveFrom(buffer, sizeof buffer, one, received), 0);
    EXPECT_EQ(received.length, 2u);
    EXPECT_EQ(received.source.port, serverEnd.port);
    // A closed port answers with a refusal that names it.
    const uint16_t closed = serverEnd.port;
    server.reset();
    ASSERT_EQ(client->SendTo(IpEndpoint{one, closed}, bytes, sizeof bytes), 0);
    EXPECT_EQ(client->ReceiveFrom(buffer, sizeof buffer, one, received), ECONNREFUSED);
    EXPECT_EQ(client->SendTo(IpEndpoint{kLoopback, closed}, bytes, sizeof bytes), EAFNOSUPPORT);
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
    IpEndpoint to = *receiver->LocalEndpoint();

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

    ASSERT_EQ(socket->SendTo(IpEndpoint{kLoopback, closed}, &byte, 1), 0);
    EXPECT_EQ(socket->ReceiveFrom(buffer, sizeof buffer, kLoopback2, received), EAGAIN);

    ASSERT_EQ(socket->SendTo(IpEndpoint{kLoopback, closed}, &byte, 1), 0);
    EXPECT_EQ(socket->ReceiveFrom(buffer, sizeof buffer, kLoopback, received), ECONNREFUSED);
}

TEST(UdpSocketTest, EarlierRefusalDoesNotFailTheNextSend)
{
    uint16_t closed = ClosedPort();
    std::unique_ptr<UdpSocket> socket = BoundSocket(kLoopback, 200);
    std::unique_ptr<UdpSocket> peer = BoundSocket(kLoopback, 200);
    ASSERT_TRUE(socket && peer);
    uint8_t byte = 0;
    ASSERT_EQ(socket->SendTo(IpEndpoint{kLoopback, closed}, &byte, 1), 0);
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
    const IpEndpoint to = *receiver->LocalEndpoint();
    std::vector<std::vector<uint8_t>> judged;
    const DatagramFilter accept = [&](const uint8_t* bytes, std::size_t length, const IpEndpoint& source) {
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
    const IpEndpoint to = *receiver->LocalEndpoint();
    const std::vector<uint8_t> stray(200, 0x55), reply(8, 0x01);
    for (int count = 0; count < 250; ++count) ASSERT_EQ(flood->SendTo(to, stray.data(), stray.size()), 0);
    ASSERT_EQ(gateway->SendTo(to, reply.data(), reply.size()), 0);

    std::vector<uint8_t> buffer(511);
    ReceivedDatagram received;
    ASSERT_EQ(receiver->ReceiveFrom(buffer.data(), buffer.size(), kLoopback, received), 0);
    EXPECT_EQ(received.length, reply.size());
}

} // namespace
