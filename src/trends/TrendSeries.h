#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The history of one trended value, bounded and decimated for drawing. Each
// point goes into every level of a pyramid of time buckets: level k holds
// buckets of finest * factor^k milliseconds (first, last, minimum and maximum
// of the points in it), at most bucketsPerLevel of them, the oldest dropped
// first. So memory has a fixed cap whatever the number of points, the finest
// level keeps the latest points one by one, and a query reads one level: the
// coarsest whose buckets are no wider than a pixel column and that still
// reaches back to the start of the range (else a coarser one that does). A
// query thus reads at most about factor buckets per column, however many
// points were recorded.
class CTrendSeries {
public:
    struct Limits {
        std::size_t bucketsPerLevel = 4096;
        int64_t finestMilliseconds = 1;
        unsigned factor = 4;
        unsigned levels = 12; // 1 ms to 4^11 ms (about 70 minutes) per bucket
    };

    // One drawn column: the earliest bucket start in it and the points' extremes.
    struct Column {
        int64_t time;
        float first;
        float last;
        float minimum;
        float maximum;
    };

    explicit CTrendSeries(Limits limits);
    CTrendSeries() : CTrendSeries(Limits{}) {}

    // A value at time (milliseconds; a time before the last one is taken as
    // the last one). Values that are not finite are not drawn and not kept.
    void Add(int64_t time, float value);

    // The points of [from, to) decimated to at most columns columns of equal
    // width: one Column per column that holds any, in time order. Empty for
    // no columns or an empty range.
    std::vector<Column> Query(int64_t from, int64_t to, std::size_t columns) const;

    // Points added (the finite ones) since the series began.
    std::size_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // The first point still held at the coarsest level and the last point.
    int64_t FirstTime() const;
    int64_t LastTime() const { return m_lastTime; }
    // The bytes the series holds (its buckets' storage), and the most it
    // ever will, however many points come.
    std::size_t MemoryBytes() const;
    std::size_t MemoryLimit() const;

private:
    struct Bucket {
        int64_t start;
        float first;
        float last;
        float minimum;
        float maximum;
    };
    // A ring of buckets, oldest first from m_head.
    struct Level {
        int64_t width;
        std::vector<Bucket> buckets;
        std::size_t head = 0;
        bool dropped = false; // the ring has overwritten its oldest bucket
        std::size_t Size() const { return buckets.size(); }
        const Bucket& At(std::size_t i) const { return buckets[(head + i) % buckets.size()]; }
        Bucket& Newest() { return buckets[(head + buckets.size() - 1) % buckets.size()]; }
    };

    std::size_t ChooseLevel(int64_t from, double columnWidth) const;

    Limits m_limits;
    std::vector<Level> m_levels;
    std::size_t m_count = 0;
    int64_t m_lastTime = 0;
};
