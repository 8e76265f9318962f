#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/StreamChannel.h"
#include "platform/TcpStream.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr std::size_t kLimit = 511;

int64_t Now()
{
    return SystemClock().MonotonicMilliseconds();
}

StreamConnector PlainTcp()
{
    return [](const StreamConnectRequest& request, int& error, std::string&) -> std::unique_ptr<IByteStream> {
        return TcpStream::Connect(request.peer, request.timeoutMs, *request.clock, error);
    };
}

std::vector<uint8_t> Message(uint16_t count, std::size_t data)
{
    std::vector<uint8_t> bytes{1, 1, 3, 0, 0, 5, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    for (std::size_t i = 0; i < data; ++i) bytes.push_back(static_cast<uint8_t>(i));
    return bytes;
}

// A channel connected to a listener, and the server's end of it.
class StreamChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int error = 0;
        m_listener = TcpListener::Open(IpEndpoint{kLoopback, 0}, error);
        ASSERT_TRUE(m_listener);
        m_channel = std::make_unique<StreamChannel>(PlainTcp(), 2000);
        ASSERT_EQ(m_channel->SetReceiveTimeout(2000), 0);
        const std::vector<uint8_t> request = Message(8, 0);
        ASSERT_EQ(m_channel->Send(Peer(), request.data(), request.size()), 0);
        m_server = m_listener->Accept(2000, SystemClock(), error);
        ASSERT_TRUE(m_server);
    }
    IpEndpoint Peer() const { return IpEndpoint{kLoopback, m_listener->Port()}; }

    // The server writes bytes.
    void Write(const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(m_server->Send(bytes.data(), bytes.size(), Now() + 2000), 0);
    }
    int Receive(std::vector<uint8_t>& message)
    {
        uint8_t buffer[512];
        ReceivedMessage received;
        const int error = m_channel->Receive(buffer, kLimit, kLoopback, received);
        message.assign(buffer, buffer + (error == 0 ? received.length : 0));
        if (error == 0) {
            EXPECT_EQ(received.source.port, m_listener->Port());
        }
        return error;
    }

    std::unique_ptr<TcpListener> m_listener;
    std::unique_ptr<StreamChannel> m_channel;
    std::unique_ptr<TcpStream> m_server;
};

TEST_F(StreamChannelTest, EachMessageComesWholeHoweverTheStreamIsCut)
{
    const std::vector<uint8_t> first = Message(10, 2);
    const std::vector<uint8_t> largest = Message(511, 503);
    std::vector<uint8_t> both = first;
    both.insert(both.end(), largest.begin(), largest.end());
    // Byte by byte for the first message, then the rest at once.
    for (std::size_t i = 0; i < first.size(); ++i) Write({both[i]});
    Write(std::vector<uint8_t>(both.begin() + static_cast<std::ptrdiff_t>(first.size()), both.end()));
    std::vector<uint8_t> message;
    ASSERT_EQ(Receive(message), 0);
    EXPECT_EQ(message, first);
    ASSERT_EQ(Receive(message), 0);
    EXPECT_EQ(message, largest);
}

TEST_F(StreamChannelTest, AByteCountOutsideTheLimitsOrAClosedConnectionEndsIt)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool close;
        int error;
    };
    const Case cases[] = {
        {"byte count 512, above the receive limit", Message(512, 0), false, EMSGSIZE},
        {"byte count 7, below the header", Message(7, 0), false, EBADMSG},
        {"closed after half a header", {1, 1, 3}, true, ECONNRESET},
        {"closed before anything", {}, true, ECONNRESET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (!c.bytes.empty()) Write(c.bytes);
        if (c.close) m_server.reset();
        std::vector<uint8_t> message;
        EXPECT_EQ(Receive(message), c.error);
        // The connection is gone: the next receive has nothing to wait on.
        EXPECT_EQ(Receive(message), ENOTCONN);
    }
}

TEST(StreamChannelConnectTest, ARefusedConnectionFailsTheSendWithoutWords)
{
    uint16_t port = 0;
    {
        int error = 0;
        std::unique_ptr<TcpListener> gone = TcpListener::Open(IpEndpoint{kLoopback, 0}, error);
        ASSERT_TRUE(gone);
        port = gone->Port();
    }
    StreamChannel channel(PlainTcp(), 30000);
    const std::vector<uint8_t> request = Message(8, 0);
    const int64_t started = Now();
    EXPECT_EQ(channel.Send(IpEndpoint{kLoopback, port}, request.data(), request.size()), ECONNREFUSED);
    EXPECT_LT(Now() - started, 5000);
    EXPECT_EQ(channel.FailureText(), "");
    // Nothing is connected: a receive has nothing to wait for.
    uint8_t buffer[512];
    ReceivedMessage received;
    EXPECT_EQ(channel.Receive(buffer, kLimit, kLoopback, received), ENOTCONN);
}

} // namespace
