// Keys from a pipe, and the wake that ends a wait without a key.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/ConsoleKeys.h"

namespace {

using KeyStatus = CConsoleKeys::KeyStatus;

TEST(ConsoleKeysTest, WakeEndsAWaitWithoutAKeyAndLeavesTheKeysAlone)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    CConsoleKeys keys(ends[0]);

    // A wait without limit, ended only by the wake (bounded here in case it
    // does not come).
    auto waiting = std::async(std::launch::async, [&keys] { return keys.PollKey(-1); });
    keys.Wake();
    if (waiting.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the wake did not end the wait";
        ::close(ends[1]);
        ends[1] = -1;
    }
    EXPECT_EQ(waiting.get().status, ends[1] >= 0 ? KeyStatus::NoKey : KeyStatus::EndOfInput);

    // A wake before the wait ends it too, first; a key typed meanwhile is
    // the next wait's.
    ASSERT_EQ(::write(ends[1], "k", 1), 1);
    keys.Wake();
    EXPECT_EQ(keys.PollKey(-1).status, KeyStatus::NoKey);
    CConsoleKeys::KeyPress press = keys.PollKey(-1);
    EXPECT_EQ(press.status, KeyStatus::Key);
    EXPECT_EQ(press.key, 'k');

    ::close(ends[1]);
    EXPECT_EQ(keys.PollKey(-1).status, KeyStatus::EndOfInput);
    ::close(ends[0]);
}

// Only input that can never give a key counts as none: the null device (as
// a run from a script or a service gets it) and a descriptor not open. A
// pipe, a file and any other device may still bring keys.
TEST(ConsoleKeysTest, OnlyTheNullDeviceAndAClosedDescriptorNeverGiveAKey)
{
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    EXPECT_TRUE(CConsoleKeys(null).NeverGivesAKey());
    ::close(null);

    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    EXPECT_FALSE(CConsoleKeys(ends[0]).NeverGivesAKey());
    ::close(ends[0]);
    ::close(ends[1]);
    // Far above what the keys' own wake pipe may take.
    int closed = 900;
    while (::fcntl(closed, F_GETFD) != -1) ++closed;
    EXPECT_TRUE(CConsoleKeys(closed).NeverGivesAKey());

    std::string path = (std::filesystem::temp_directory_path() / "udpt-keys-XXXXXX").string();
    const int file = ::mkstemp(path.data());
    ASSERT_GE(file, 0);
    ::unlink(path.c_str());
    EXPECT_FALSE(CConsoleKeys(file).NeverGivesAKey());
    ::close(file);

    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    if (zero >= 0) {
        EXPECT_FALSE(CConsoleKeys(zero).NeverGivesAKey());
        ::close(zero);
    }
}

} // namespace
