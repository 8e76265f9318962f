// A run that holds a key keeps it from core files and tracers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/ConsoleAppFixture.h"
#include "app/ExitStatus.h"
#include "platform/SecretMemory.h"

namespace {

class SecretKeyRunTest : public ConsoleAppFixture {
protected:
    void SetUp() override { StartFolder(); }
};

// Each run in a child of its own, as the process it changes is the one that
// runs it: with a pre-shared key loaded the process is not dumpable; a run
// without one leaves it as it was.
TEST_F(SecretKeyRunTest, ARunWithAPreSharedKeyIsNotDumpable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path key = folder / "key.hex";
    std::ofstream(key, std::ios::binary) << "5e1d7c3b9a08f2e46d1c0b3a2f9e8d7c\n";
    std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string file = WriteRequestFile({"Sleep=1"});
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool dumpable;
    };
    const Case cases[] = {
        {"with a key", {"--transport", "tls", "--psk-identity", "gw1", "--psk-file", key.string(), "-f", file}, false},
        {"without", {"-f", file}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                const bool passed = RunConsole(c.arguments) == kExitRunOk && IsProcessDumpable() == c.dumpable;
                // The child's own folder (its pid names it) goes with it.
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
                std::_Exit(passed ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
