// A CSV recording's file under a file size limit that a row straddles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "outputs/CsvFormat.h"
#include "log/Timestamp.h"
#include "outputs/CsvRecording.h"
#include "support/FileSizeLimit.h"
#include "support/FixedClock.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CsvRecordingFileTest, ARowThatStraddlesTheLimitIsCutOffAndTheFileEndsWithItsLastWholeRow)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("csvrecording-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "values.csv";
    FixedClock clock;
    ProcessValue value;
    value.time = clock.epochMilliseconds;
    value.command = 1;
    value.variable = "PV";
    value.value = 101.325f;
    value.unitCode = 12;
    value.unitName = "kPa";
    DeviceRecord device;
    device.pollingAddress = 0;
    // Every row is the same: the time is the clock's one local time.
    const std::string row = CsvValueRow(FormatIsoTimestamp(clock.LocalAt(value.time)), value, device);

    std::vector<std::string> reasons;
    CCsvRecording recording(path.string(), [&reasons](const std::string& reason) { reasons.push_back(reason); },
                            clock);
    {
        FileSizeLimit limit(CsvHeaderRow().size() + row.size() + row.size() / 2);
        ASSERT_TRUE(limit.Active());
        // The rows of one reply go out in one write, cut back to the last row it wrote whole.
        for (int rows = 0; rows < 3; ++rows) recording.OnProcessValue(value, device);
        recording.OnFactsTold();
    }

    EXPECT_EQ(ReadWhole(path), CsvHeaderRow() + row);
    EXPECT_FALSE(recording.IsOpen());
    EXPECT_EQ(recording.GetRowCount(), 1u);
    const std::string reason = "Failed writing the file " + path.string() + ": File too large";
    EXPECT_EQ(reasons, std::vector<std::string>{reason});
    EXPECT_EQ(recording.GetFailure(), reason);
    fs::remove_all(dir);
}

// The rows of a reply are held until the fact stream tells the whole, and
// a recording that ends before that writes them then.
TEST(CsvRecordingFileTest, TheRowsOfAReplyGoOutWhenItIsWholeOrAtTheEnd)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("csvheld-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "values.csv";
    FixedClock clock;
    ProcessValue value;
    value.time = clock.epochMilliseconds;
    value.variable = "PV";
    DeviceRecord device;
    const std::string row = CsvValueRow(FormatIsoTimestamp(clock.LocalAt(value.time)), value, device);
    {
        CCsvRecording recording(path.string(), {}, clock);
        recording.OnProcessValue(value, device);
        recording.OnProcessValue(value, device);
        EXPECT_EQ(ReadWhole(path), CsvHeaderRow());
        recording.OnFactsTold();
        EXPECT_EQ(ReadWhole(path), CsvHeaderRow() + row + row);
        EXPECT_EQ(recording.GetRowCount(), 2u);
        recording.OnProcessValue(value, device);
    }
    EXPECT_EQ(ReadWhole(path), CsvHeaderRow() + row + row + row);
    fs::remove_all(dir);
}

} // namespace
