// The vector division by constants in SSE4.1 registers.
#include "core/voice/render_path.h"
#include "simd_divide_cases.h"

#include <gtest/gtest.h>

#pragma GCC push_options
#pragma GCC target("sse4.1")
#include "core/voice/simd/vector_sse41.h"
#include "simd_divide_check.h"
#pragma GCC pop_options

TEST(SimdDivision, Sse41DividesAsCDoes)
{
    if (!render_path_available(RENDER_SSE41)) GTEST_SKIP() << "no SSE4.1 here";
    const std::vector<int32_t> x = dividends();
    // The 5 * 2^20 dividends fill whole vectors, so no tail goes unchecked. Zero errors means each
    // quotient truncates toward zero: -126 / 127 must give 0, not -1.
    EXPECT_EQ(division_errors<127>(x.data(), x.size()), 0);
    EXPECT_EQ(division_errors<63>(x.data(), x.size()), 0);
}
