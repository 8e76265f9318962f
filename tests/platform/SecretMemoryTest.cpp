#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/SecretFile.h"
#include "platform/SecretMemory.h"

namespace {

// The VmFlags of the mapping of /proc/self/smaps that holds address (empty
// when none does).
std::string VmFlagsOf(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t start = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = at >= start && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return std::string();
}

// A key's memory is left out of core dumps (the "dd" flag of its mapping),
// however it grows.
TEST(SecretMemoryTest, AKeysMemoryIsLeftOutOfDumps)
{
    SecretBytes key;
    for (int i = 0; i < 5000; ++i) key.push_back(static_cast<uint8_t>(i));
    const std::string flags = VmFlagsOf(key.data());
    ASSERT_FALSE(flags.empty());
    EXPECT_NE(flags.find(" dd"), std::string::npos) << flags;
    SecretText text(100, 'k');
    EXPECT_NE(VmFlagsOf(text.data()).find(" dd"), std::string::npos);
}

// Reading a key file makes the process non-dumpable (in a child, as the
// process changed is the one that reads).
TEST(SecretMemoryTest, ReadingAKeyFileMakesTheProcessNonDumpable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("udpt-secret-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "key.hex";
    std::ofstream(path, std::ios::binary) << "00112233445566778899aabbccddeeff\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EXIT(
        {
            const bool before = IsProcessDumpable();
            SecretBytes key;
            std::string reason;
            const bool read = ReadHexKeyFile(path.string(), key, reason);
            const bool passed = before && read && key.size() == 16 && !IsProcessDumpable();
            // The child made a folder of its own (its pid names it): gone before it ends.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            std::_Exit(passed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
