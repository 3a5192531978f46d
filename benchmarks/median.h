#pragma once
// The middle one of a benchmark's timed rounds: one slow round (a page
// fault, another program) does not move it.
#include <algorithm>
#include <vector>

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
