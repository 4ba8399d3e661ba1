// The state-variable filter section: responses of its four outputs and its limits.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Svf.h"

namespace {

using orbek::nesko::Svf;

constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// Steady-state peak gain of one section for a sine at `hz`.
double gain(int type, double hz, float cutoff, float resonance)
{
    Svf svf;
    // One second to settle, then 9600 frames of measuring. At 50 Hz, the lowest tone tested, that
    // still holds ten whole cycles (9600 x 50 / 48000), so the crest is caught.
    const int settle = 48000, measure = 9600;
    double peak = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        const float x = static_cast<float>(std::sin(2.0 * pi * hz * n / rate));
        const float y = svf.tick(x, cutoff, resonance, rate, type);
        if (n >= settle) peak = std::max(peak, std::fabs(static_cast<double>(y)));
    }
    return peak;
}

// Feeds a constant 1 for one second and returns the last output: with the start-up transient gone,
// that is the gain at 0 Hz.
double dc(int type)
{
    Svf svf;
    float y = 0.0f;
    for (int n = 0; n < 48000; ++n) y = svf.tick(1.0f, 1000.0f, 0.3f, rate, type);
    return y;
}

TEST(Svf, DirectCurrentResponse)
{
    EXPECT_NEAR(dc(Svf::lowPass), 1.0, 1e-6);
    EXPECT_NEAR(dc(Svf::highPass), 0.0, 1e-6);
    EXPECT_NEAR(dc(Svf::bandPass), 0.0, 1e-6);
    EXPECT_NEAR(dc(Svf::notch), 1.0, 1e-6);
}

// At the cutoff every output except the notch has gain 1/k, k = 2 - 1.95 x resonance.
TEST(Svf, GainAtCutoffFollowsResonance)
{
    for (float resonance : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(resonance);
        const double k = 2.0 - 1.95 * resonance;
        // k is 2, 1.025 and 0.05 for the three resonances, so the gains expected are 0.5, about
        // 0.976 and 20. Dividing the tolerance by k too keeps it at 2 percent of each.
        EXPECT_NEAR(gain(Svf::lowPass, 1000.0, 1000.0f, resonance), 1.0 / k, 0.02 / k);
        EXPECT_NEAR(gain(Svf::highPass, 1000.0, 1000.0f, resonance), 1.0 / k, 0.02 / k);
        EXPECT_NEAR(gain(Svf::bandPass, 1000.0, 1000.0f, resonance), 1.0 / k, 0.02 / k);
        EXPECT_LT(gain(Svf::notch, 1000.0, 1000.0f, resonance), 0.02);
    }
}

TEST(Svf, TwelveDecibelsPerOctave)
{
    // The tones lie three and four octaves above the cutoff, where the slope is almost fully
    // reached: with k = 2 the gains are near 1 / (1 + 64) and 1 / (1 + 256), 11.9 dB apart.
    const double a = gain(Svf::lowPass, 2000.0, 250.0f, 0.0f);
    const double b = gain(Svf::lowPass, 4000.0, 250.0f, 0.0f);
    EXPECT_NEAR(20.0 * std::log10(a / b), 12.0, 1.0);
    EXPECT_NEAR(gain(Svf::highPass, 50.0, 1000.0f, 0.0f), 1.0 / 400.0, 2e-4);
}

// Out-of-range settings act as the nearest limit.
TEST(Svf, CutoffAndResonanceLimits)
{
    struct Case { float cutoff, resonance, same_cutoff, same_resonance; };
    const Case cases[] = {
        {2.0f, 0.3f, 8.0f, 0.3f},
        {-50.0f, 0.3f, 8.0f, 0.3f},
        {30000.0f, 0.3f, 19200.0f, 0.3f},
        {1000.0f, 1.7f, 1000.0f, 1.0f},
        {1000.0f, -0.4f, 1000.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cutoff << " / " << c.resonance);
        Svf a, b;
        for (int n = 0; n < 2000; ++n) {
            const float x = static_cast<float>(std::sin(n * 0.37) + (n % 7 == 0 ? 0.5 : 0.0));
            // Both filters start fresh and hear the same input, so a setting limited to the same
            // value must give equal outputs at each frame, without tolerance.
            ASSERT_EQ(a.tick(x, c.cutoff, c.resonance, rate, Svf::lowPass),
                      b.tick(x, c.same_cutoff, c.same_resonance, rate, Svf::lowPass));
        }
    }
}

TEST(Svf, StaysStableAtFullResonanceNearTheTop)
{
    Svf svf;
    double peak = 0.0;
    for (int n = 0; n < 96000; ++n) {
        // A 750 Hz square wave (64 frames a cycle), whose jumps keep setting off the ringing.
        const float x = (n % 64) < 32 ? 1.0f : -1.0f;
        peak = std::max(peak, std::fabs(static_cast<double>(svf.tick(x, 19200.0f, 1.0f, rate, Svf::bandPass))));
    }
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 100.0);
}

TEST(Svf, ResetClearsTheIntegrators)
{
    Svf svf;
    for (int n = 0; n < 10; ++n) svf.tick(1.0f, 1000.0f, 0.5f, rate, Svf::lowPass);
    // Shows there is state to clear; otherwise the zeros below would prove nothing.
    EXPECT_NE(svf.ic2eq, 0.0);
    svf.reset();
    EXPECT_EQ(svf.ic1eq, 0.0);
    EXPECT_EQ(svf.ic2eq, 0.0);
}

} // namespace
