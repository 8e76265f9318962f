#include "trends/TrendStore.h"

void CTrendStore::Add(const std::string& key, int64_t time, float value)
{
    auto found = m_series.find(key);
    if (found == m_series.end()) {
        found = m_series.emplace(key, std::make_unique<CTrendSeries>(m_limits)).first;
        m_keys.push_back(key);
    }
    found->second->Add(time, value);
}

const CTrendSeries* CTrendStore::Find(const std::string& key) const
{
    const auto found = m_series.find(key);
    return found == m_series.end() ? nullptr : found->second.get();
}

std::size_t CTrendStore::MemoryBytes() const
{
    std::size_t bytes = sizeof(*this);
    for (const auto& [key, series] : m_series) bytes += key.capacity() + series->MemoryBytes();
    return bytes;
}

void CTrendStore::Clear()
{
    m_keys.clear();
    m_series.clear();
}
