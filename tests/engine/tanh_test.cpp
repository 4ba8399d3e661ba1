/*
 * Checks the saturation curve against the standard library's tanh over a dense sweep, then its
 * symmetry and its limits at chosen points. Where four-lane floats are compiled in, the vector
 * form is held to the scalar one bit for bit, so the accuracy shown for the scalar carries over to
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/Tanh.h"

namespace {

using orbek::nesko::saturate;

TEST(Saturate, FollowsTanhClosely)
{
    double worst = 0.0;
    for (double x = -20.0; x <= 20.0; x += 3e-5) {
        // Rounded to float first, so both functions get the same input and only the error of the
        // curve is measured.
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

#if defined(ZANDRIMO_FLOAT_QUADS)
// The four-lane form must give exactly the scalar result in every lane, including
// the pass-through of tiny inputs, the clamped ends, infinities and NaN.
TEST(Saturate, FourLanesMatchTheScalarBitForBit)
{
    std::vector<float> inputs = {0.0f, -0.0f, 3.9999e-4f, 4e-4f, -4e-4f, 7.9053111f, -7.9053111f, 7.91f, 1e30f,
                                 INFINITY, -INFINITY, NAN, 1e-30f, -2.5f};
    for (double x = -12.0; x <= 12.0; x += 0.0137) inputs.push_back(static_cast<float>(x));
    for (double x = -1e-3; x <= 1e-3; x += 1.1e-5) inputs.push_back(static_cast<float>(x));
    while (inputs.size() % 4) inputs.push_back(0.5f);
    for (size_t i = 0; i < inputs.size(); i += 4) {
        // Neighbouring inputs share a vector, so the first one mixes zeros, a value just under
        // 4e-4 and 4e-4 itself: each lane must take its own case.
        const orbek::nesko::Quad in = {inputs[i], inputs[i + 1], inputs[i + 2], inputs[i + 3]};
        const orbek::nesko::Quad out = saturate(in);
        for (int lane = 0; lane < 4; ++lane) {
            const float scalar = saturate(inputs[i + lane]);
            const float vector = out[lane];
            // Compared as bits, because as floats a NaN would never equal itself and 0 would equal
            // -0.
            uint32_t a, b;
            std::memcpy(&a, &scalar, 4);
            std::memcpy(&b, &vector, 4);
            ASSERT_EQ(a, b) << "input " << inputs[i + lane] << " in lane " << lane;
        }
    }
}
#endif

} // namespace
