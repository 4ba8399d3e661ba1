// The dividends the vector division tests check.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Every dividend within 2^20 of zero and of both ends of the range (where the
// multiply's overshoot is largest), and random ones; a multiple of 16 in all.
inline std::vector<int32_t> dividends()
{
    std::vector<int32_t> x;
    for (int64_t v = -(1 << 20); v < (1 << 20); ++v) x.push_back(static_cast<int32_t>(v));
    for (int64_t v = 0; v < (1 << 20); ++v) {
        x.push_back(static_cast<int32_t>(INT32_MIN + v));
        x.push_back(static_cast<int32_t>(INT32_MAX - v));
    }
    std::mt19937 rng(5);
    for (int i = 0; i < (1 << 20); ++i) x.push_back(static_cast<int32_t>(rng()));
    return x;
}

} // namespace
