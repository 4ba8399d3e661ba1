// Windowed-sinc interpolation from the tone core's 44 100 Hz frames to the host rate.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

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

// The table for `rate`, built once and shared by every engine of the process at
// that rate while any of them holds it: four layers reading one 525 kB table keep
// it in the nearer caches, where four copies would not fit. Not for the audio
// thread: it may build a table.
std::shared_ptr<const SincTable> sharedSincTable(double rate);

// The reads of up to kKernelBatch output frames, gathered so that one kernel call
// sums them all: the frames' sums are independent of each other, so their chains
// of additions overlap where one frame's would wait on each addition in turn.
constexpr int kKernelBatch = 4;
struct KernelReads {
    int count = 0;
    int newest[kKernelBatch];        // where each frame's 64 newest core frames begin in the history
    double fraction[kKernelBatch];   // each frame's read position past its newest core frame
};

#if defined(__GNUC__) && defined(__x86_64__)
// The kernels for processors with AVX and with AVX-512, chosen once per engine.
#define ZANDRIMO_AVX_KERNELS 1
// True when the processor runs four-double vectors (AVX); each engine asks once.
bool avxKernelSupported();
// interpolate() four taps at a time, for processors with AVX. Its partial sums are
// the same four as interpolate()'s, added in the same order, so both give the
// same bits.
void interpolateAvx(const SincTable& table, const double* historyLeft, const double* historyRight,
                    double fraction, float& left, float& right);
// interpolateAvx() for every frame of `reads`, frame j reading the history from
// historyLeft + reads.newest[j] (and the same on the right) into left[j], right[j].
// With `mono` the windows read on the right hold the left's bits: the left sums
// alone are made, and the right frames are their copies.
void interpolateAvxFrames(const SincTable& table, const double* historyLeft, const double* historyRight,
                          const KernelReads& reads, float* left, float* right, bool mono = false);
// interpolateAvx() with AVX-512 (F) for the weights, again the same bits.
bool avx512KernelSupported();
void interpolateAvx512(const SincTable& table, const double* historyLeft, const double* historyRight,
                       double fraction, float& left, float& right);
// interpolateAvx512() for every frame of `reads`, frame j reading the history from
// historyLeft + reads.newest[j] (and the same on the right) into left[j], right[j];
// each frame's sums are interpolateAvx512()'s, so again the same bits.
void interpolateAvx512Frames(const SincTable& table, const double* historyLeft, const double* historyRight,
                            const KernelReads& reads, float* left, float* right, bool mono = false);
#endif

// One output frame: the kernel rows around `fraction` (0 <= fraction < 1), blended
// linearly, applied to the 64 newest core frames, newest first (historyLeft[t] is
// the frame t frames older than the newest). Four partial sums per side keep the
// multiply-adds independent of each other; compilers that know vector types
// get them spelled as pairs, which the optimiser does not find by itself.
inline void interpolate(const SincTable& table, const double* historyLeft, const double* historyRight,
                        double fraction, float& left, float& right)
{
    const double scaled = fraction * kSincRows;
    int row = static_cast<int>(scaled);
    if (row > kSincRows - 1) row = kSincRows - 1;
    const double blend = scaled - row;
    const double* lower = table[row].data();
    const double* upper = table[row + 1].data();
#if defined(__GNUC__)
    using Pair = double __attribute__((vector_size(16)));
    const auto load = [](const double* from) {
        Pair pair;
        std::memcpy(&pair, from, sizeof pair);
        return pair;
    };
    Pair left0{}, left1{}, right0{}, right1{};
    for (int t = 0; t < kSincTaps; t += 4) {
        const Pair low0 = load(lower + t), low1 = load(lower + t + 2);
        const Pair weight0 = low0 + (load(upper + t) - low0) * blend;
        const Pair weight1 = low1 + (load(upper + t + 2) - low1) * blend;
        left0 += weight0 * load(historyLeft + t);
        left1 += weight1 * load(historyLeft + t + 2);
        right0 += weight0 * load(historyRight + t);
        right1 += weight1 * load(historyRight + t + 2);
    }
    const Pair sumLeft = left0 + left1;
    const Pair sumRight = right0 + right1;
    left = static_cast<float>(sumLeft[0] + sumLeft[1]);
    right = static_cast<float>(sumRight[0] + sumRight[1]);
#else
    double sumLeft[4] = {};
    double sumRight[4] = {};
    for (int t = 0; t < kSincTaps; t += 4) {
        for (int j = 0; j < 4; ++j) {
            const double weight = lower[t + j] + (upper[t + j] - lower[t + j]) * blend;
            sumLeft[j] += weight * historyLeft[t + j];
            sumRight[j] += weight * historyRight[t + j];
        }
    }
    left = static_cast<float>((sumLeft[0] + sumLeft[2]) + (sumLeft[1] + sumLeft[3]));
    right = static_cast<float>((sumRight[0] + sumRight[2]) + (sumRight[1] + sumRight[3]));
#endif
}

} // namespace orbek
