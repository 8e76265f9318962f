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

namespace {

// Records that follow one another in one text, with where each ends.
struct Records {
    std::string text;
    std::vector<std::size_t> ends;
    void Add(const std::string& record)
    {
        text += record;
        ends.push_back(text.size());
    }
};

// Records written together in one write: a short write keeps each record
// it wrote whole and cuts the one it tore.
TEST(RecordFileTest, RecordsWrittenTogetherKeepEveryOneWrittenWhole)
{
    const fs::path path = TempPath("together");
    const int fd = OpenForAppending(path);
    ASSERT_GE(fd, 0);
    CRecordFile file(fd, path.string());
    Records first;
    first.Add("one\n");
    first.Add("two\n");
    EXPECT_EQ(file.WriteRecords(first.text, first.ends), 2u);
    Records second;
    second.Add("three\n");
    second.Add("four\n");
    second.Add("five\n");
    {
        FileSizeLimit limit(8 + 6 + 2); // "four" straddles it
        ASSERT_TRUE(limit.Active());
        EXPECT_EQ(file.WriteRecords(second.text, second.ends), 1u);
    }
    EXPECT_EQ(ReadWhole(path), "one\ntwo\nthree\n");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.WriteRecords(first.text, first.ends), 0u);
}

// To a pipe with little room, records go in runs of whole records of at
// most PIPE_BUF bytes: the reader gets whole records only, the first that
// finds no room stops the file.
TEST(RecordFileTest, RecordsToAFullPipeAreNeverTorn)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const int room = ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    ASSERT_GT(room, 0);
    CRecordFile file(ends[1], "pipe");
    Records records;
    const std::string record = std::string(999, 'r') + "\n"; // 1000 bytes
    for (int i = 0; i < 3 * room / 1000; ++i) records.Add(record);
    const std::size_t written = file.WriteRecords(records.text, records.ends);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, records.ends.size());
    std::string read(static_cast<std::size_t>(3 * room), '\0');
    const ssize_t got = ::read(ends[0], read.data(), read.size());
    ASSERT_GT(got, 0);
    read.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(read.size(), written * record.size());
    for (std::size_t at = 0; at + record.size() <= read.size(); at += record.size())
        EXPECT_EQ(read.substr(at, record.size()), record) << at;
    ::close(ends[0]);
}

} // namespace
