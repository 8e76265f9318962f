#pragma once

#include <algorithm>
#include <vector>

// The median of the samples (sorted in place); 0 for none.
inline double Median(std::vector<double>& samples)
{
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}
