#pragma once

#include <QColor>

#include <cstddef>

// How many colours the Trend tab gives its series before they repeat.
constexpr std::size_t kTrendColorCount = 12;

// The colour of the Trend tab's series at this place in the order the series
// appeared: the first kTrendColorCount differ from one another (each one
// readable on the chart's white), then they go round again. Never fails.
QColor TrendSeriesColor(std::size_t index);
