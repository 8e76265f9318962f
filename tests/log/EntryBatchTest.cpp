// An exchange's entries held for one write to the log: nested pairs, the
// lines for standard error kept apart, a failed write given as its text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "log/EntryBatch.h"
#include "log/MessageLog.h"
#include "support/FileSizeLimit.h"
#include "support/FixedClock.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EntryBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(::testing::TempDir()) / ("udpt_batch_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        ASSERT_TRUE(log.StartLogging((dir / "run.log").string()));
    }
    void TearDown() override
    {
        log.StopLogging();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    FixedClock clock;
    CMessageLog log{clock};
    fs::path dir;
};

TEST_F(EntryBatchTest, TheOutermostPairHoldsAndOneWriteLetsTheEntriesGo)
{
    CEntryBatch batch;
    EXPECT_FALSE(batch.IsHolding());
    batch.Begin();
    batch.Begin();
    batch.HoldEntry("Request: one");
    batch.HoldErrorLine("udptalvane: words\n");
    EXPECT_FALSE(batch.End());
    EXPECT_TRUE(batch.IsHolding());
    batch.HoldEntry("Response: two");
    EXPECT_TRUE(batch.End());
    EXPECT_FALSE(batch.IsHolding());
    EXPECT_EQ(ReadWhole(dir / "run.log"), "");

    EXPECT_EQ(batch.WriteEntries(&log), "");
    EXPECT_EQ(ReadWhole(dir / "run.log"), "Request: one\r\n\r\nResponse: two\r\n\r\n");
    EXPECT_EQ(batch.ErrorLines(), "udptalvane: words\n");
    batch.ClearErrorLines();
    EXPECT_EQ(batch.ErrorLines(), "");
    // Nothing held: nothing written, no failure.
    EXPECT_EQ(batch.WriteEntries(&log), "");
    EXPECT_EQ(batch.WriteEntries(nullptr), "");
    // An End without its Begin holds nothing.
    EXPECT_TRUE(batch.End());
}

TEST_F(EntryBatchTest, AFailedWriteGivesItsTextAndReleasedHoldsNothingWhileItLives)
{
    CEntryBatch batch;
    batch.Begin();
    batch.HoldEntry(std::string(4096, 'x'));
    {
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.Active());
        const std::string failure = batch.WriteEntries(&log);
        EXPECT_NE(failure.find("File too large"), std::string::npos) << failure;
    }
    {
        const CEntryBatch::Released released(batch);
        EXPECT_FALSE(batch.IsHolding());
    }
    EXPECT_TRUE(batch.IsHolding());
    EXPECT_TRUE(batch.End());
}

} // namespace
