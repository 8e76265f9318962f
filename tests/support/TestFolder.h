#pragma once

// A folder of the running test's own under the tests' temporary folder,
// named "<prefix>-<pid>-<test>" so that tests run side by side never share
// one. It is made on the first call and removed, with what it holds, when
// the test ends (passed or failed); a test's later calls give the same
// folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace test_folder_detail {

// The folders made for the test under way, removed at its end.
class FolderSweeper : public ::testing::EmptyTestEventListener {
public:
    void Keep(const std::filesystem::path& folder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end()) m_folders.push_back(folder);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::vector<std::filesystem::path> folders;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            folders.swap(m_folders);
        }
        for (const auto& folder : folders) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::filesystem::path> m_folders;
};

// The one sweeper of the test program, appended to its listeners (which own
// it) on first use.
inline FolderSweeper& Sweeper()
{
    static FolderSweeper* sweeper = [] {
        auto* made = new FolderSweeper;
        ::testing::UnitTest::GetInstance()->listeners().Append(made);
        return made;
    }();
    return *sweeper;
}

} // namespace test_folder_detail

inline std::filesystem::path TestFolder(const std::string& prefix)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info != nullptr ? info->name() : "outside-a-test";
    std::replace(test.begin(), test.end(), '/', '-');
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / (prefix + "-" + std::to_string(::getpid()) + "-" + test);
    std::filesystem::create_directories(folder);
    if (info != nullptr) test_folder_detail::Sweeper().Keep(folder);
    return folder;
}
