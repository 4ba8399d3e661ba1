#include <gtest/gtest.h>

#include <cmath>

#include "engine/Tanh.h"

namespace {

using orbek::nesko::saturate;

TEST(Saturate, FollowsTanhClosely)
{
    double worst = 0.0;
    for (double x = -20.0; x <= 20.0; x += 3e-5) {
        const float f = static_cast<float>(x);
        worst = std::max(worst, std::fabs(double(saturate(f)) - std::tanh(double(f))));
    }
    EXPECT_LT(worst, 5e-7);
}

TEST(Saturate, IsOddAndBounded)
{
    for (float x : {1e-6f, 3e-4f, 5e-4f, 0.1f, 0.9f, 2.5f, 7.9f, 8.0f, 50.0f, 1e30f}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(saturate(-x), -saturate(x));
        EXPECT_LE(saturate(x), 1.0f);
        EXPECT_GT(saturate(x), 0.0f);
    }
    EXPECT_EQ(saturate(0.0f), 0.0f);
    EXPECT_EQ(saturate(1e30f), 1.0f);
    EXPECT_EQ(saturate(-INFINITY), -1.0f);
}

} // namespace
