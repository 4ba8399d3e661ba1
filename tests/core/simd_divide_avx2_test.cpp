// The vector division by constants in AVX2 registers.
#include "core/voice/render_path.h"
#include "simd_divide_cases.h"

#include <gtest/gtest.h>

#pragma GCC push_options
#pragma GCC target("avx2")
#include "core/voice/simd/vector_avx2.h"
#include "simd_divide_check.h"
#pragma GCC pop_options

TEST(SimdDivision, Avx2DividesAsCDoes)
{
    // The skip has to come before the division calls: their code is built for AVX2 and could die
    // on an illegal instruction where the processor lacks it.
    if (!render_path_available(RENDER_AVX2)) GTEST_SKIP() << "no AVX2 here";
    const std::vector<int32_t> x = dividends();
    EXPECT_EQ(division_errors<127>(x.data(), x.size()), 0);
    EXPECT_EQ(division_errors<63>(x.data(), x.size()), 0);
}
