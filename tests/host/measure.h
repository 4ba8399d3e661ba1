// Measurements of rendered sound shared by the host batteries.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace zandrimo::test {

struct Level {
    bool finite = true;
    float peak = 0.0f;
    double rms = 0.0;
};

// Level of samples from .. to-1.
inline Level measure(const std::vector<float>& samples, size_t from, size_t to)
{
    Level level;
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) {
        level.finite = level.finite && std::isfinite(samples[i]);
        level.peak = std::max(level.peak, std::fabs(samples[i]));
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    level.rms = std::sqrt(sum / static_cast<double>(std::max<size_t>(to - from, 1)));
    return level;
}

// Largest sample difference between two renderings; infinite when their lengths differ.
inline float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size()) return std::numeric_limits<float>::infinity();
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

} // namespace zandrimo::test
