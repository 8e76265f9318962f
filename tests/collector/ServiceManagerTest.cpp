#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/ServiceManager.h"

namespace {

// A service manager's notify socket: an abstract unix datagram socket whose
// name is put in NOTIFY_SOCKET for as long as it lives.
class FakeServiceManager {
public:
    FakeServiceManager()
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "udpt-notify-" + std::to_string(std::random_device{}());
        name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length), 0);
        ::setenv("NOTIFY_SOCKET", ("@" + name).c_str(), 1);
    }
    ~FakeServiceManager()
    {
        ::unsetenv("NOTIFY_SOCKET");
        ::close(m_fd);
    }
    FakeServiceManager(const FakeServiceManager&) = delete;
    FakeServiceManager& operator=(const FakeServiceManager&) = delete;

    // The next notice, or empty after a second.
    std::string Next()
    {
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, 1000) != 1) return {};
        char buffer[512];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

private:
    int m_fd = -1;
};

TEST(ServiceManagerTest, TellsTheManagerEachStateOfTheService)
{
    FakeServiceManager manager;
    NotifyServiceReady();
    EXPECT_EQ(manager.Next(), "READY=1");
    NotifyServiceStatus("3 gateways, 2 in session");
    EXPECT_EQ(manager.Next(), "STATUS=3 gateways, 2 in session");
    NotifyServiceReloading();
    EXPECT_EQ(manager.Next().rfind("RELOADING=1\nMONOTONIC_USEC=", 0), 0u);
    NotifyServiceWatchdog();
    EXPECT_EQ(manager.Next(), "WATCHDOG=1");
    NotifyServiceStopping();
    EXPECT_EQ(manager.Next(), "STOPPING=1");
}

TEST(ServiceManagerTest, WithoutAManagerNothingIsToldAndNothingWatched)
{
    ::unsetenv("NOTIFY_SOCKET");
    ::unsetenv("WATCHDOG_USEC");
    NotifyServiceReady();
    EXPECT_EQ(ServiceWatchdogUsec(), 0u);
    ::setenv("WATCHDOG_USEC", "20000000", 1);
    EXPECT_EQ(ServiceWatchdogUsec(), 20000000u);
    ::unsetenv("WATCHDOG_USEC");
}

} // namespace
