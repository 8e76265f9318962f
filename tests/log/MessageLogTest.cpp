#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "log/MessageLog.h"
#include "support/FixedClock.h"
#include "log/Timestamp.h"
#include "platform/FileError.h"
#include "support/CapturedStdout.h"
#include "support/FileSizeLimit.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

LocalTime FixedTime(int millisecond)
{
    LocalTime time;
    time.year = 2026;
    time.month = 3;
    time.day = 5;
    time.hour = 7;
    time.minute = 4;
    time.second = 9;
    time.millisecond = millisecond;
    return time;
}

class MessageLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "udpt_log_XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        m_dir = name.data();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

TEST_F(MessageLogTest, ABlankNameFailsAndLeavesTheOpenFileAlone)
{
    CMessageLog log;
    ASSERT_TRUE(log.StartLogging(PathOf("a.log")));
    log.LogMessage("one", false);
    for (const char* blank : {"", " ", " \t\r\n\v\f "}) {
        EXPECT_FALSE(log.StartLogging(blank));
        EXPECT_EQ(log.GetErrorText(), "StartLogging Error: FileName is an empty string.");
        EXPECT_TRUE(log.IsLogging());
    }
    log.LogMessage("two", false);
    EXPECT_EQ(ReadWhole(PathOf("a.log")), "one\r\n\r\ntwo\r\n\r\n");
}

TEST_F(MessageLogTest, ASecondStartWhileOpenFailsAndTheFileKeepsReceiving)
{
    CMessageLog log;
    ASSERT_TRUE(log.StartLogging(PathOf("a.log")));
    EXPECT_EQ(log.GetErrorText(), "");
    for (const std::string& name : {PathOf("a.log"), PathOf("b.log")}) {
        EXPECT_FALSE(log.StartLogging(name));
        EXPECT_EQ(log.GetErrorText(), "A log file is already opened to write.");
    }
    log.LogMessage("kept", false);
    EXPECT_EQ(ReadWhole(PathOf("a.log")), "kept\r\n\r\n");
    EXPECT_FALSE(fs::exists(PathOf("b.log")));
}

TEST_F(MessageLogTest, AnExistingFileKeepsItsContentAndEntriesFollowIt)
{
    WriteWhole(PathOf("a.log"), "earlier run\r\n\r\n");
    CMessageLog log;
    ASSERT_TRUE(log.StartLogging("  " + PathOf("a.log") + " \t"));
    log.LogMessage("line 1\r\nline 2", false);
    log.StopLogging();
    ASSERT_TRUE(log.StartLogging(PathOf("a.log")));
    log.LogMessage("next", false);
    EXPECT_EQ(ReadWhole(PathOf("a.log")), "earlier run\r\n\r\nline 1\r\nline 2\r\n\r\nnext\r\n\r\n");
}

TEST_F(MessageLogTest, AMissingDirectoryFailsWithBadPath)
{
    CMessageLog log;
    std::string name = PathOf("missing/a.log");
    EXPECT_FALSE(log.StartLogging(" " + name + "\r\n"));
    EXPECT_EQ(log.GetErrorText(), "Failed creating or opening the " + name + ", Exception: 3\r\n");
    EXPECT_FALSE(log.IsLogging());
    // The next start clears the text.
    EXPECT_TRUE(log.StartLogging(PathOf("a.log")));
    EXPECT_EQ(log.GetErrorText(), "");
}

TEST_F(MessageLogTest, EntriesAreWrittenAsHandedOver)
{
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"", "\r\n\r\n"},
        {"100% done %s %d %n", "100% done %s %d %n\r\n\r\n"},
        {std::string("a\0b\xff", 4), std::string("a\0b\xff\r\n\r\n", 8)},
    };
    for (const Case& c : cases) {
        std::string name = PathOf("entry.log");
        fs::remove(name);
        CMessageLog log;
        ASSERT_TRUE(log.StartLogging(name));
        log.LogMessage(c.text, false);
        log.StopLogging();
        EXPECT_EQ(ReadWhole(name), c.bytes);
    }
}

TEST_F(MessageLogTest, AStampedEntryUsesTheTimestampRule)
{
    FixedClock clock(FixedTime(5));
    CMessageLog log(clock);
    ASSERT_TRUE(log.StartLogging(PathOf("a.log")));
    log.LogMessage("Sleep: 100 ms.", true);
    clock.SetLocal(FixedTime(123));
    log.LogMessage("100%", true);
    // Without the flag the text is not stamped.
    log.LogMessage("plain", false);
    EXPECT_EQ(ReadWhole(PathOf("a.log")),
              "03/05/2026 07:04:09:05 Sleep: 100 ms.\r\n\r\n"
              "03/05/2026 07:04:09:123 100%\r\n\r\n"
              "plain\r\n\r\n");
}

TEST_F(MessageLogTest, StopLoggingWithoutAFileIsHarmless)
{
    CMessageLog log;
    log.StopLogging();
    log.StopLogging();
    EXPECT_FALSE(log.IsLogging());
    ASSERT_TRUE(log.StartLogging(PathOf("a.log")));
    EXPECT_TRUE(log.IsLogging());
    log.StopLogging();
    log.StopLogging();
    EXPECT_FALSE(log.IsLogging());
}

TEST_F(MessageLogTest, AnOpenLogFileIsRefusedToEveryOtherOpener)
{
    std::string name = PathOf("a.log");
    CMessageLog first;
    ASSERT_TRUE(first.StartLogging(name));

    CMessageLog second;
    const std::string refused = "Failed creating or opening the " + name + ", Exception: 11\r\n";
    EXPECT_FALSE(second.StartLogging(name));
    EXPECT_EQ(second.GetErrorText(), refused);

    // Another descriptor of the same file, opened and closed, drops no lock.
    int other = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ::close(other);
    EXPECT_FALSE(second.StartLogging(name));
    EXPECT_EQ(second.GetErrorText(), refused);

    // Through another name of the same file.
    fs::create_hard_link(name, PathOf("b.log"));
    EXPECT_FALSE(second.StartLogging(PathOf("b.log")));

    first.LogMessage("first", false);
    first.StopLogging();
    ASSERT_TRUE(second.StartLogging(name));
    second.LogMessage("second", false);
    EXPECT_EQ(ReadWhole(name), "first\r\n\r\nsecond\r\n\r\n");
}

TEST_F(MessageLogTest, TheDestructorClosesTheFile)
{
    std::string name = PathOf("a.log");
    {
        CMessageLog log;
        ASSERT_TRUE(log.StartLogging(name));
        log.LogMessage("x", false);
    }
    CMessageLog again;
    EXPECT_TRUE(again.StartLogging(name));
}

TEST_F(MessageLogTest, TheConsoleEchoPrintsEachEntryInTheFileOrder)
{
    std::string name = PathOf("a.log");
    std::string console;
    {
        CMessageLog log;
        CapturedStdout capture(m_dir / "stdout");
        log.LogMessage("echo off, no file", false); // nothing anywhere
        log.SetConsoleEcho(true);
        log.LogMessage("console only %s", false);
        ASSERT_TRUE(log.StartLogging(name));
        log.LogMessage("both", false);
        log.LogMessage("", false);
        log.SetConsoleEcho(false);
        log.LogMessage("file only", false);
        console = capture.Take();
    }
    EXPECT_EQ(console, "console only %s\r\n\r\nboth\r\n\r\n\r\n\r\n");
    EXPECT_EQ(ReadWhole(name), "both\r\n\r\n\r\n\r\nfile only\r\n\r\n");
}

// A batch of entries goes to the file and the console as one write each,
// with the bytes the entries one by one would have given.
TEST_F(MessageLogTest, ABatchOfEntriesIsWrittenAsTheEntriesOneByOne)
{
    std::string name = PathOf("a.log");
    CMessageLog log;
    log.SetConsoleEcho(true);
    ASSERT_TRUE(log.StartLogging(name));
    CapturedStdout capture(m_dir / "stdout");
    std::string batch;
    CMessageLog::AppendEntry(batch, "request");
    CMessageLog::AppendEntry(batch, "");
    CMessageLog::AppendEntry(batch, "response");
    EXPECT_EQ(ReadWhole(name), "");
    log.LogEntries(batch);
    log.LogEntries(""); // nothing: nothing more
    log.LogMessage("after", false);
    const std::string expected = "request\r\n\r\n\r\n\r\nresponse\r\n\r\nafter\r\n\r\n";
    EXPECT_EQ(ReadWhole(name), expected);
    EXPECT_EQ(capture.Take(), expected);
}

TEST_F(MessageLogTest, AFailedWriteClosesTheFileEchoesTheEntryAndRaisesWhy)
{
    std::string name = PathOf("a.log");
    CMessageLog log;
    ASSERT_TRUE(log.StartLogging(name));
    log.LogMessage("0123456789", false);
    CapturedStdout capture(m_dir / "stdout");
    log.SetConsoleEcho(true);

    std::string raised;
    {
        FileSizeLimit limit(16); // room for the first entry only
        ASSERT_TRUE(limit.Active());
        try {
            log.LogMessage("does not fit", false);
        } catch (const CFileError& error) {
            raised = error.what();
        }
    }

    // Closed at once: the lock was released, and nothing more reaches the
    // file, while the console echo goes on.
    EXPECT_EQ(raised, "cannot write to " + name + ": File too large");
    EXPECT_FALSE(log.IsLogging());
    log.LogMessage("after", false);
    EXPECT_EQ(capture.Take(), "does not fit\r\n\r\nafter\r\n\r\n");
    // What the failed entry wrote of itself is cut off again.
    EXPECT_EQ(ReadWhole(name), "0123456789\r\n\r\n");
    // The file is free again for a new start.
    EXPECT_TRUE(log.StartLogging(name));
}

// Splits a file at the entry end; every piece must be one whole entry.
std::vector<std::string> SplitEntries(const std::string& bytes)
{
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n\r\n", start)) != std::string::npos; start = end + 4) {
        entries.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << "bytes after the last entry end";
    return entries;
}

TEST_F(MessageLogTest, AnEntryThatStraddlesTheLimitIsCutOffAndWhatEarlierRunsWroteStays)
{
    std::string name = PathOf("a.log");
    const std::string earlier = "an earlier run\r\n\r\n";
    std::ofstream(name, std::ios::binary) << earlier;
    CMessageLog log;
    ASSERT_TRUE(log.StartLogging(name));
    const std::string entry = "TranId: 154, Data ByteCount: 12";
    int raised = 0;
    {
        // Room for one whole entry and half of the next.
        FileSizeLimit limit(earlier.size() + (entry.size() + 4) * 3 / 2);
        ASSERT_TRUE(limit.Active());
        for (int entries = 0; entries < 3; ++entries) {
            try {
                log.LogMessage(entry, false);
            } catch (const CFileError& error) {
                ++raised;
                EXPECT_EQ(error.GetOsError(), EFBIG);
            }
        }
    }
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(ReadWhole(name), earlier + entry + "\r\n\r\n");
    EXPECT_EQ(SplitEntries(ReadWhole(name)).size(), 2u);
}

TEST_F(MessageLogTest, ConcurrentWritersNeverInterleave)
{
    constexpr int kEntries = 200;
    std::string name = PathOf("a.log");
    std::string console;
    {
        CMessageLog log;
        ASSERT_TRUE(log.StartLogging(name));
        CapturedStdout capture(m_dir / "stdout");
        log.SetConsoleEcho(true);
        auto writer = [&log](char who) {
            for (int i = 0; i < kEntries; ++i) {
                // Long entries, so a torn write would show.
                log.LogMessage(std::string(1, who) + std::to_string(i) + std::string(300, who), i % 2 == 0);
            }
        };
        std::thread a(writer, 'A');
        std::thread b(writer, 'B');
        a.join();
        b.join();
        console = capture.Take();
    }
    std::string bytes = ReadWhole(name);
    EXPECT_EQ(console, bytes);

    int next[2] = {0, 0};
    for (const std::string& entry : SplitEntries(bytes)) {
        std::string text = entry;
        if (text[0] != 'A' && text[0] != 'B') text = text.substr(text.find(' ', 11) + 1); // stamped
        ASSERT_FALSE(text.empty());
        char who = text[0];
        ASSERT_TRUE(who == 'A' || who == 'B') << entry.substr(0, 40);
        int& expected = next[who - 'A'];
        EXPECT_EQ(text, std::string(1, who) + std::to_string(expected) + std::string(300, who));
        ++expected;
    }
    EXPECT_EQ(next[0], kEntries);
    EXPECT_EQ(next[1], kEntries);
}

} // namespace
