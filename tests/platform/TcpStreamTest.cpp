#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/TcpStream.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

int64_t Now()
{
    return SystemClock().MonotonicMilliseconds();
}

struct ConnectedPair {
    std::unique_ptr<TcpListener> listener;
    std::unique_ptr<TcpStream> client;
    std::unique_ptr<TcpStream> server;
};

ConnectedPair Connected()
{
    ConnectedPair pair;
    int error = 0;
    pair.listener = TcpListener::Open(IpEndpoint{kLoopback, 0}, error);
    EXPECT_TRUE(pair.listener) << error;
    if (!pair.listener) return pair;
    pair.client = TcpStream::Connect(IpEndpoint{kLoopback, pair.listener->Port()}, 2000, SystemClock(), error);
    EXPECT_TRUE(pair.client) << error;
    pair.server = pair.listener->Accept(2000, SystemClock(), error);
    EXPECT_TRUE(pair.server) << error;
    return pair;
}

// A port nothing listens on: one a listener had, closed again.
uint16_t ClosedPort()
{
    int error = 0;
    std::unique_ptr<TcpListener> gone = TcpListener::Open(IpEndpoint{kLoopback, 0}, error);
    return gone ? gone->Port() : 0;
}

TEST(TcpStreamTest, ARefusedConnectionIsToldAtOnce)
{
    const uint16_t port = ClosedPort();
    ASSERT_NE(port, 0);
    int error = 0;
    const int64_t started = Now();
    EXPECT_FALSE(TcpStream::Connect(IpEndpoint{kLoopback, port}, 30000, SystemClock(), error));
    EXPECT_EQ(error, ECONNREFUSED);
    EXPECT_LT(Now() - started, 5000);
}

TEST(TcpStreamTest, BytesGoBothWaysAndTheEndpointsMatch)
{
    ConnectedPair pair = Connected();
    ASSERT_TRUE(pair.client && pair.server);
    EXPECT_EQ(pair.client->PeerEndpoint().port, pair.listener->Port());
    EXPECT_EQ(pair.server->PeerEndpoint().port, pair.client->LocalEndpoint()->port);

    const std::string text = "01 00 00 00";
    ASSERT_EQ(pair.client->Send(reinterpret_cast<const uint8_t*>(text.data()), text.size(), Now() + 2000), 0);
    std::string got;
    while (got.size() < text.size()) {
        uint8_t buffer[64];
        std::size_t count = 0;
        ASSERT_EQ(pair.server->Receive(buffer, sizeof buffer, Now() + 2000, count), 0);
        ASSERT_GT(count, 0u);
        got.append(reinterpret_cast<const char*>(buffer), count);
    }
    EXPECT_EQ(got, text);
}

TEST(TcpStreamTest, AReceiveEndsAtItsDeadlineAndAtThePeersClose)
{
    ConnectedPair pair = Connected();
    ASSERT_TRUE(pair.client && pair.server);
    uint8_t buffer[8];
    std::size_t count = 99;
    const int64_t started = Now();
    EXPECT_EQ(pair.client->Receive(buffer, sizeof buffer, Now() + 100, count), EAGAIN);
    EXPECT_GE(Now() - started, 100);
    EXPECT_LT(Now() - started, 3000);

    pair.server.reset();
    EXPECT_EQ(pair.client->Receive(buffer, sizeof buffer, Now() + 2000, count), 0);
    EXPECT_EQ(count, 0u);
}

TEST(TcpStreamTest, ASlicedWaitEndsWhenCancelled)
{
    ConnectedPair pair = Connected();
    ASSERT_TRUE(pair.client && pair.server);
    int asked = 0;
    pair.client->SetWaitSlicing(10, [&asked] { return ++asked >= 3; });
    uint8_t buffer[8];
    std::size_t count = 0;
    EXPECT_EQ(pair.client->Receive(buffer, sizeof buffer, Now() + 10000, count), ECANCELED);
    EXPECT_EQ(asked, 3);
}

} // namespace
