#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "platform/Clock.h"
#include "platform/ReceiveWaitArm.h"
#include "platform/TcpStream.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

int64_t In(int64_t milliseconds)
{
    return SystemClock().MonotonicMilliseconds() + milliseconds;
}

// A descriptor the time-out can be set on, and one it cannot (-1): an arm
// that gives EBADF on the second has tried to set the time-out again.
struct Sockets {
    std::unique_ptr<TcpListener> listener;
    std::unique_ptr<TcpStream> client;
};

Sockets Open()
{
    Sockets sockets;
    int error = 0;
    sockets.listener = TcpListener::Open(IpEndpoint{kLoopback, 0}, error);
    if (sockets.listener)
        sockets.client = TcpStream::Connect(IpEndpoint{kLoopback, sockets.listener->Port()}, 2000, SystemClock(), error);
    EXPECT_TRUE(sockets.client) << error;
    return sockets;
}

constexpr int kNoSocket = -1;

TEST(ReceiveWaitArmTest, TheTimeOutIsSetAgainOnlyWhenItNoLongerFits)
{
    Sockets sockets = Open();
    ASSERT_TRUE(sockets.client);
    const int socket = sockets.client->Descriptor();
    ReceiveWaitArm arm;
    const WaitCancelled none;
    ASSERT_EQ(arm.Arm(socket, In(1000), SystemClock(), 0, none), 0);

    struct Case {
        const char* what;
        int64_t leftMs;
        int expected; // with no socket: 0 keeps the time-out, EBADF sets it again
    };
    const Case cases[] = {
        {"the same wait keeps it", 1000, 0},
        {"a shorter one sets it again", 300, EBADF},
        {"a far longer one sets it again", 5000, EBADF},
        {"a deadline passed arms nothing", -1, EAGAIN},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(arm.Arm(socket, In(1000), SystemClock(), 0, none), 0) << c.what;
        EXPECT_EQ(arm.Arm(kNoSocket, In(c.leftMs), SystemClock(), 0, none), c.expected) << c.what;
    }
}

TEST(ReceiveWaitArmTest, ASlicedWaitArmsOneSliceAndAsksTheCancel)
{
    Sockets sockets = Open();
    ASSERT_TRUE(sockets.client);
    ReceiveWaitArm arm;
    bool cancelled = false;
    const WaitCancelled asked = [&cancelled] { return cancelled; };
    ASSERT_EQ(arm.Arm(sockets.client->Descriptor(), In(1000), SystemClock(), 50, asked), 0);
    // Whatever is left, one slice is what waits.
    EXPECT_EQ(arm.Arm(kNoSocket, In(60000), SystemClock(), 50, asked), 0);
    cancelled = true;
    EXPECT_EQ(arm.Arm(kNoSocket, In(60000), SystemClock(), 50, asked), ECANCELED);
}

TEST(ReceiveWaitArmTest, BytesThereAlreadyAreTakenPastTheDeadline)
{
    int error = 0;
    auto listener = TcpListener::Open(IpEndpoint{kLoopback, 0}, error);
    ASSERT_TRUE(listener) << error;
    auto client = TcpStream::Connect(IpEndpoint{kLoopback, listener->Port()}, 2000, SystemClock(), error);
    ASSERT_TRUE(client) << error;
    auto server = listener->Accept(2000, SystemClock(), error);
    ASSERT_TRUE(server) << error;
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(server->Send(bytes, sizeof bytes, In(1000)), 0);
    // A receive whose deadline has passed does not wait, but takes the bytes
    // once they are in the client's socket (looked for a bounded while).
    uint8_t buffer[8];
    std::size_t got = 0;
    int result = EAGAIN;
    for (int attempt = 0; attempt < 200 && result == EAGAIN; ++attempt) {
        result = client->Receive(buffer, sizeof buffer, In(-1), got);
        if (result == EAGAIN) SystemClock().Sleep(5);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, sizeof bytes);
    EXPECT_EQ(client->Receive(buffer, sizeof buffer, In(-1), got), EAGAIN);
}

} // namespace
