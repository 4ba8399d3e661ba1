#include "engine/Resampler.h"

#include <algorithm>
#include <cmath>

namespace orbek {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCutoffShare = 0.94;   // of the lower Nyquist frequency
constexpr double kHalfWidth = kSincTaps / 2;

double sinc(double x, double cutoff)
{
    if (std::fabs(x) < 1e-12) return cutoff;
    return std::sin(kPi * cutoff * x) / (kPi * x);
}

double blackman(double x)
{
    if (std::fabs(x) >= kHalfWidth) return 0.0;
    return 0.42 + 0.5 * std::cos(kPi * x / kHalfWidth) + 0.08 * std::cos(2.0 * kPi * x / kHalfWidth);
}

} // namespace

double clampRate(double rate)
{
    if (!(rate > kMinRate)) return kMinRate;   // also catches NaN
    return std::min(rate, kMaxRate);
}

int resamplerLatency(double rate)
{
    if (rate == kCoreRate) return 0;
    return static_cast<int>(std::ceil(rate * kHalfWidth / kCoreRate));
}

void buildSincTable(SincTable& table, double rate)
{
    const double cutoff = std::min(rate / kCoreRate, 1.0) * kCutoffShare;
    for (int r = 0; r <= kSincRows; ++r) {
        auto& row = table[r];
        double sum = 0.0;
        for (int t = 0; t < kSincTaps; ++t) {
            const double x = (t - kHalfWidth) + static_cast<double>(r) / kSincRows;
            row[t] = sinc(x, cutoff) * blackman(x);
            sum += row[t];
        }
        for (double& weight : row) weight /= sum;
    }
}

} // namespace orbek
