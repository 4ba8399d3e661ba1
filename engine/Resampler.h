// Windowed-sinc interpolation from the tone core's 44 100 Hz frames to the host rate.
#pragma once

#include <array>
#include <cstdint>

namespace orbek {

constexpr double kCoreRate = 44100.0;   // frames per second delivered by the tone core
constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 384000.0;

constexpr int kSincTaps = 64;     // kernel width in core frames; its centre is the latency
constexpr int kSincRows = 1024;   // fractional read positions per core frame

// Row r holds the weights of the 64 newest core frames for the fractional read
// position r / 1024 (tap t weighs the frame t frames older than the newest).
// The extra row lets the interpolation between rows r and r + 1 run without a test.
using SincTable = std::array<std::array<double, kSincTaps>, kSincRows + 1>;

// Host rates outside 8000..384 000 Hz are clamped, never rejected.
double clampRate(double rate);

// Output frames of delay that the kernel adds at `rate`: its centre lies
// kSincTaps / 2 core frames behind the newest frame; none on the direct path.
int resamplerLatency(double rate);

// Blackman-windowed sinc, cut off at 0.94 of the lower of the two Nyquist
// frequencies; every row is normalised to a DC gain of exactly 1.
void buildSincTable(SincTable& table, double rate);

// One output frame: the kernel rows around `fraction` (0 <= fraction < 1), blended
// linearly, applied to the 64-frame rings whose newest frame has index `newest`.
inline void interpolate(const SincTable& table, const float* historyLeft, const float* historyRight,
                        int64_t newest, double fraction, float& left, float& right)
{
    const double scaled = fraction * kSincRows;
    int row = static_cast<int>(scaled);
    if (row > kSincRows - 1) row = kSincRows - 1;
    const double blend = scaled - row;
    const auto& lower = table[row];
    const auto& upper = table[row + 1];
    double sumLeft = 0.0;
    double sumRight = 0.0;
    for (int t = 0; t < kSincTaps; ++t) {
        const double weight = lower[t] + (upper[t] - lower[t]) * blend;
        const int index = static_cast<int>((newest - t) & (kSincTaps - 1));
        sumLeft += weight * historyLeft[index];
        sumRight += weight * historyRight[index];
    }
    left = static_cast<float>(sumLeft);
    right = static_cast<float>(sumRight);
}

} // namespace orbek
