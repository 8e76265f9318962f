#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "trends/TrendStore.h"

// What the Trend tab's Export CSV writes: the data the trend store retains,
// decimated as it is kept (not every value: the CSV recording is that).

// One series of the store, as its rows name it (Latin-1 texts, converted).
struct TrendCsvSeries {
    std::string key;      // in the store
    std::string device;   // the device's display name
    std::string variable; // "PV", "loop current", a Cmd 9/33 variable code...
    std::string unit;
};

// The file's text: a comment line saying what it holds, the header row
// "time,device,variable,unit,first,last,minimum,maximum", then per series
// one row per time bucket still held (each series at the finest level that
// reaches back to its first point), times as timeText gives them. Rows end
// with CR LF; fields quoted as RFC 4180 says. Series the store lacks are left out.
std::string TrendCsvText(const CTrendStore& store, const std::vector<TrendCsvSeries>& series,
                         const std::function<std::string(int64_t)>& timeText);
