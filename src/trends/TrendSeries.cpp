#include "trends/TrendSeries.h"

#include <algorithm>
#include <cmath>

CTrendSeries::CTrendSeries(Limits limits) : m_limits(limits)
{
    m_limits.bucketsPerLevel = std::max<std::size_t>(m_limits.bucketsPerLevel, 2);
    m_limits.finestMilliseconds = std::max<int64_t>(m_limits.finestMilliseconds, 1);
    m_limits.factor = std::max(m_limits.factor, 2u);
    m_limits.levels = std::max(m_limits.levels, 1u);
    int64_t width = m_limits.finestMilliseconds;
    for (unsigned k = 0; k < m_limits.levels; ++k) {
        Level& level = m_levels.emplace_back();
        level.width = width;
        width *= m_limits.factor;
    }
}

void CTrendSeries::Add(int64_t time, float value)
{
    if (!std::isfinite(value)) return;
    if (m_count > 0 && time < m_lastTime) time = m_lastTime;
    for (Level& level : m_levels) {
        const int64_t start = time - (time % level.width + level.width) % level.width;
        if (level.Size() > 0 && level.Newest().start == start) {
            Bucket& bucket = level.Newest();
            bucket.last = value;
            bucket.minimum = std::min(bucket.minimum, value);
            bucket.maximum = std::max(bucket.maximum, value);
            continue;
        }
        const Bucket bucket{start, value, value, value, value};
        if (level.Size() < m_limits.bucketsPerLevel) {
            // Grown by doubling, but never past the cap.
            if (level.Size() == level.buckets.capacity()) {
                level.buckets.reserve(std::min(m_limits.bucketsPerLevel, std::max<std::size_t>(16, 2 * level.Size())));
            }
            level.buckets.push_back(bucket);
        } else {
            level.buckets[level.head] = bucket;
            level.head = (level.head + 1) % level.buckets.size();
            level.dropped = true;
        }
    }
    m_lastTime = time;
    ++m_count;
}

int64_t CTrendSeries::FirstTime() const
{
    const Level& coarsest = m_levels.back();
    return coarsest.Size() == 0 ? 0 : coarsest.At(0).start;
}

std::size_t CTrendSeries::MemoryBytes() const
{
    std::size_t bytes = sizeof(*this) + m_levels.capacity() * sizeof(Level);
    for (const Level& level : m_levels) bytes += level.buckets.capacity() * sizeof(Bucket);
    return bytes;
}

std::size_t CTrendSeries::MemoryLimit() const
{
    return sizeof(*this) + m_levels.capacity() * sizeof(Level) +
           m_levels.size() * m_limits.bucketsPerLevel * sizeof(Bucket);
}

std::size_t CTrendSeries::ChooseLevel(int64_t from, double columnWidth) const
{
    std::size_t chosen = 0;
    for (std::size_t k = 1; k < m_levels.size(); ++k) {
        if (static_cast<double>(m_levels[k].width) <= columnWidth) chosen = k;
    }
    // A level that dropped buckets after from's time no longer reaches back.
    while (chosen + 1 < m_levels.size() && m_levels[chosen].dropped && m_levels[chosen].At(0).start > from) {
        ++chosen;
    }
    return chosen;
}

std::vector<CTrendSeries::Column> CTrendSeries::Query(int64_t from, int64_t to, std::size_t columns) const
{
    std::vector<Column> drawn;
    if (columns == 0 || to <= from || m_count == 0) return drawn;
    const double columnWidth = static_cast<double>(to - from) / static_cast<double>(columns);
    const Level& level = m_levels[ChooseLevel(from, columnWidth)];

    // The first bucket that ends after from.
    std::size_t low = 0;
    std::size_t high = level.Size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (level.At(middle).start + level.width <= from) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    std::size_t column = columns; // none yet
    for (std::size_t i = low; i < level.Size(); ++i) {
        const Bucket& bucket = level.At(i);
        if (bucket.start >= to) break;
        const double offset = static_cast<double>(std::max(bucket.start, from) - from) / columnWidth;
        const std::size_t at = std::min(columns - 1, static_cast<std::size_t>(offset));
        if (at != column) {
            drawn.push_back(Column{bucket.start, bucket.first, bucket.last, bucket.minimum, bucket.maximum});
            column = at;
            continue;
        }
        Column& open = drawn.back();
        open.last = bucket.last;
        open.minimum = std::min(open.minimum, bucket.minimum);
        open.maximum = std::max(open.maximum, bucket.maximum);
    }
    return drawn;
}
