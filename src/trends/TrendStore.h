#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "trends/TrendSeries.h"

// The trended series, each under a key of the caller's (for example the
// device's id, the command and the variable), in the order they began. Not
// thread-safe: the view that draws owns it.
class CTrendStore {
public:
    explicit CTrendStore(CTrendSeries::Limits limits = {}) : m_limits(limits) {}

    // Adds a value to the series of key, beginning it when new.
    void Add(const std::string& key, int64_t time, float value);
    // The series of key; null when none began.
    const CTrendSeries* Find(const std::string& key) const;
    // The keys in the order their series began.
    const std::vector<std::string>& Keys() const { return m_keys; }
    // The bytes all series hold.
    std::size_t MemoryBytes() const;
    void Clear();

private:
    CTrendSeries::Limits m_limits;
    std::vector<std::string> m_keys;
    std::unordered_map<std::string, std::unique_ptr<CTrendSeries>> m_series;
};
