// The trend store: bounded memory, the latest points exact, extremes kept
// through decimation, queries no longer than their columns.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "trends/TrendSeries.h"
#include "trends/TrendStore.h"

namespace {

CTrendSeries::Limits Small()
{
    CTrendSeries::Limits limits;
    limits.bucketsPerLevel = 64;
    limits.finestMilliseconds = 1;
    limits.factor = 4;
    limits.levels = 8;
    return limits;
}

TEST(TrendSeriesTest, RecentPointsComeBackOneByOneWhenColumnsAreFinerThanThem)
{
    CTrendSeries series(Small());
    for (int i = 0; i < 10; ++i) series.Add(1000 + 10 * i, static_cast<float>(i));
    const auto columns = series.Query(1000, 1100, 100);
    ASSERT_EQ(columns.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(columns[i].time, 1000 + 10 * i);
        EXPECT_EQ(columns[i].minimum, static_cast<float>(i));
        EXPECT_EQ(columns[i].maximum, static_cast<float>(i));
    }
    EXPECT_EQ(series.Count(), 10u);
    EXPECT_EQ(series.LastTime(), 1090);
}

TEST(TrendSeriesTest, MemoryStaysCappedAndExtremesSurviveDecimation)
{
    CTrendSeries series(Small());
    const std::size_t cap = series.MemoryLimit();
    for (int i = 0; i < 200000; ++i) {
        // A spike every 10 000 points on a flat line.
        series.Add(i, i % 10000 == 5000 ? 100.0f : 1.0f);
        if (i % 1000 == 0) {
            ASSERT_LE(series.MemoryBytes(), cap);
        }
    }
    EXPECT_EQ(series.MemoryLimit(), cap);
    const auto all = series.Query(0, 200000, 10);
    ASSERT_FALSE(all.empty());
    EXPECT_LE(all.size(), 10u);
    int spikes = 0;
    for (const auto& column : all) {
        EXPECT_EQ(column.minimum, 1.0f);
        if (column.maximum == 100.0f) ++spikes;
    }
    EXPECT_EQ(spikes, 10);
    EXPECT_EQ(all.front().time, 0);
}

TEST(TrendSeriesTest, QueriesAreBoundedByTheirColumnsAndSkipWhatIsNotFinite)
{
    CTrendSeries series(Small());
    EXPECT_TRUE(series.Query(0, 10, 10).empty());
    series.Add(5, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(series.Empty());
    for (int i = 0; i < 5000; ++i) series.Add(i, static_cast<float>(i % 7));
    series.Add(4000, 3.0f); // earlier than the last: taken as the last time
    EXPECT_EQ(series.LastTime(), 4999);
    for (std::size_t columns : {1u, 3u, 50u, 1000u}) {
        const auto drawn = series.Query(100, 4900, columns);
        EXPECT_LE(drawn.size(), columns);
        EXPECT_FALSE(drawn.empty());
        for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_LT(drawn[i - 1].time, drawn[i].time);
    }
    EXPECT_TRUE(series.Query(10, 10, 5).empty());
    EXPECT_TRUE(series.Query(0, 10, 0).empty());
}

TEST(TrendStoreTest, SeriesBeginInOrderAndAreFoundByKey)
{
    CTrendStore store(Small());
    store.Add("b", 1, 1.0f);
    store.Add("a", 2, 2.0f);
    store.Add("b", 3, 3.0f);
    ASSERT_EQ(store.Keys(), (std::vector<std::string>{"b", "a"}));
    ASSERT_NE(store.Find("b"), nullptr);
    EXPECT_EQ(store.Find("b")->Count(), 2u);
    EXPECT_EQ(store.Find("c"), nullptr);
    EXPECT_GT(store.MemoryBytes(), 0u);
    store.Clear();
    EXPECT_TRUE(store.Keys().empty());
}

} // namespace
