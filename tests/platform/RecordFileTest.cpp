// The stop of a file written in whole records, under a file size limit that
// a record straddles.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/RecordFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path TempPath(const std::string& name)
{
    return TestFolder("recordfile") / name;
}

int OpenForAppending(const fs::path& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

TEST(RecordFileTest, AStraddlingRecordIsCutOffTheFileClosesAndTheHandlerHearsOnce)
{
    const fs::path path = TempPath("records");
    std::ofstream(path, std::ios::binary) << "earlier run\n"; // 12 bytes, kept
    const int fd = OpenForAppending(path);
    ASSERT_GE(fd, 0);
    CRecordFile file(fd, path.string());
    std::vector<FileFailure> heard;
    file.SetFailureHandler([&heard](const FileFailure& failure) {
        heard.push_back(failure);
        throw std::runtime_error("a report that fails"); // goes no further
    });
    {
        FileSizeLimit limit(12 + 6 + 3); // the second record straddles it
        ASSERT_TRUE(limit.Active());
        EXPECT_TRUE(file.WriteRecord("first\n"));
        EXPECT_FALSE(file.WriteRecord("second\n"));
        EXPECT_FALSE(file.WriteRecord("third\n"));
    }
    EXPECT_EQ(ReadWhole(path), "earlier run\nfirst\n");
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].osError, EFBIG);
    EXPECT_EQ(heard[0].cause, kFileCauseDiskFull);
    ASSERT_TRUE(file.GetFailure());
    EXPECT_EQ(file.GetFailure()->osError, EFBIG);
    EXPECT_EQ(file.GetFailureText(), "Failed writing the file " + path.string() + ": File too large");
    // Nothing more reaches the file, without the limit too.
    EXPECT_FALSE(file.WriteRecord("fourth\n"));
    EXPECT_EQ(ReadWhole(path), "earlier run\nfirst\n");
    EXPECT_EQ(heard.size(), 1u);
}

TEST(RecordFileTest, ARecordThatFailsWithNothingWrittenNeverCutsWhatTheFileHeldWhenOpened)
{
    const fs::path path = TempPath("held");
    std::ofstream(path, std::ios::binary) << "0123456789";
    const int fd = OpenForAppending(path);
    ASSERT_GE(fd, 0);
    CRecordFile file(fd, path.string());
    {
        FileSizeLimit limit(4); // below what the file already holds
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(file.WriteRecord("more"));
    }
    EXPECT_EQ(ReadWhole(path), "0123456789");
    EXPECT_EQ(file.GetFailure()->osError, EFBIG);
}

TEST(RecordFileTest, ADeviceStopsWithItsFailureAndIsNeverCut)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CRecordFile file(fd, "/dev/full");
    int calls = 0;
    file.SetFailureHandler([&calls](const FileFailure&) { ++calls; });
    EXPECT_FALSE(file.WriteRecord("row\n"));
    EXPECT_FALSE(file.WriteRecord("row\n"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(file.GetFailure()->osError, ENOSPC);
    EXPECT_EQ(file.GetFailureText(), "Failed writing the file /dev/full: No space left on device");
}

} // namespace
