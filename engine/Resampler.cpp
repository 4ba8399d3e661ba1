/*
 * Builds the weight tables for fractional reads between core frames, and applies them with AVX. A
 * table depends only on the host rate, so engines at one rate share it through a locked registry
 * that does not keep it alive by itself. The kernels blend two neighbouring rows by the read
 * fraction and sum the products with the history. They come in a single-frame and a batched form,
 * and their order of additions is part of the contract, because it decides the last bits of the
 * output.
 */
#include "engine/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace orbek {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCutoffShare = 0.94;   // of the lower Nyquist frequency
constexpr double kHalfWidth = kSincTaps / 2;

// The cutoff is a share of the core Nyquist frequency. Near x = 0 the quotient would become 0/0,
// so its limit, the cutoff itself, is returned.
double sinc(double x, double cutoff)
{
    if (std::fabs(x) < 1e-12) return cutoff;
    return std::sin(kPi * cutoff * x) / (kPi * x);
}

// Falls from 0.42 + 0.5 + 0.08 = 1 at the centre to 0 at 32 frames on either side, where the
// kernel ends.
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
    // Rounded up to whole output frames: at 48 000 Hz, 48 000 x 32 / 44 100 = 34.8 becomes 35.
    return static_cast<int>(std::ceil(rate * kHalfWidth / kCoreRate));
}

void buildSincTable(SincTable& table, double rate)
{
    // Above the core rate the share stays 0.94; at 22 050 Hz it halves to 0.47, so that content
    // the host rate cannot carry is removed.
    const double cutoff = std::min(rate / kCoreRate, 1.0) * kCutoffShare;
    for (int r = 0; r <= kSincRows; ++r) {
        auto& row = table[r];
        double sum = 0.0;
        for (int t = 0; t < kSincTaps; ++t) {
            // Distance from the kernel's centre in core frames. In row 0 the centre is tap 32; in
            // the last row it has moved a whole frame to tap 31, which makes that row the upper
            // neighbour of row 1023.
            const double x = (t - kHalfWidth) + static_cast<double>(r) / kSincRows;
            row[t] = sinc(x, cutoff) * blackman(x);
            sum += row[t];
        }
        // The cut-off kernel's raw sum varies slightly from row to row; without this the level
        // would ripple with the read position.
        for (double& weight : row) weight /= sum;
    }
}

std::shared_ptr<const SincTable> sharedSincTable(double rate)
{
    static std::mutex guard;
    static std::map<double, std::weak_ptr<const SincTable>> tables;
    // Held during the build as well, so a second engine asking for the same rate waits for the
    // table instead of building a twin.
    const std::lock_guard<std::mutex> lock(guard);
    // Drops the entries whose last engine has gone, so the map does not grow with every rate once
    // used.
    for (auto it = tables.begin(); it != tables.end();)
        it = it->second.expired() ? tables.erase(it) : std::next(it);
    // The lookup inserts an empty entry for a new rate; its lock() gives null, and the entry is
    // filled below.
    if (auto kept = tables[rate].lock()) return kept;
    // Each row starts a cache line, so that no vector load of a row straddles two.
    struct alignas(64) Aligned {
        SincTable rows;
    };
    auto aligned = std::make_shared<Aligned>();
    buildSincTable(aligned->rows, rate);
    // Points at the rows but shares ownership of the whole aligned block, so the block lives as
    // long as any holder of the table.
    std::shared_ptr<const SincTable> table(aligned, &aligned->rows);
    tables[rate] = table;
    return table;
}

#if defined(ZANDRIMO_AVX_KERNELS)
bool avxKernelSupported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

__attribute__((target("avx"))) void interpolateAvx(const SincTable& table, const double* historyLeft,
                                                   const double* historyRight, double fraction, float& left,
                                                   float& right)
{
    using Quad = double __attribute__((vector_size(32)));
    const double scaled = fraction * kSincRows;
    int row = static_cast<int>(scaled);
    // A fraction of 0.3 scales to 307.2: row 307, blend 0.2. The limit keeps row + 1 inside the
    // table should the fraction reach 1.
    if (row > kSincRows - 1) row = kSincRows - 1;
    const double blend = scaled - row;
    const Quad blend4 = {blend, blend, blend, blend};
    const double* lower = table[row].data();
    const double* upper = table[row + 1].data();
    Quad sumLeft{}, sumRight{};
    for (int t = 0; t < kSincTaps; t += 4) {
        Quad low, high, newLeft, newRight;
        // Copying through memcpy allows any address; the history window can begin at any frame,
        // not just on a 32-byte boundary.
        std::memcpy(&low, lower + t, sizeof low);
        std::memcpy(&high, upper + t, sizeof high);
        std::memcpy(&newLeft, historyLeft + t, sizeof newLeft);
        std::memcpy(&newRight, historyRight + t, sizeof newRight);
        const Quad weight = low + (high - low) * blend4;
        sumLeft += weight * newLeft;
        sumRight += weight * newRight;
    }
    // Lanes 0 and 2, then 1 and 3, as in interpolate(). Floating-point addition is not
    // associative, so another grouping could change the last bit.
    left = static_cast<float>((sumLeft[0] + sumLeft[2]) + (sumLeft[1] + sumLeft[3]));
    right = static_cast<float>((sumRight[0] + sumRight[2]) + (sumRight[1] + sumRight[3]));
}

namespace {

// `Frames` frames of interpolateAvx(), the taps in the outer loop so that the
// frames' additions interleave; each frame's own sums keep their order.
template <int Frames, bool Mono>
__attribute__((target("avx"))) void avxFrames(const SincTable& table, const double* historyLeft,
                                              const double* historyRight, const KernelReads& reads, float* left,
                                              float* right)
{
    using Quad = double __attribute__((vector_size(32)));
    const double* lower[Frames];
    Quad blend4[Frames], sumLeft[Frames], sumRight[Frames];
    // Row and blend are settled per frame beforehand, leaving only loads and arithmetic for the
    // loop over the taps.
    for (int f = 0; f < Frames; ++f) {
        const double scaled = reads.fraction[f] * kSincRows;
        int row = static_cast<int>(scaled);
        if (row > kSincRows - 1) row = kSincRows - 1;
        const double blend = scaled - row;
        blend4[f] = Quad{blend, blend, blend, blend};
        lower[f] = table[row].data();
        sumLeft[f] = Quad{};
        sumRight[f] = Quad{};
    }
#pragma GCC unroll 1
    for (int t = 0; t < kSincTaps; t += 4) {
#pragma GCC unroll 4
        for (int f = 0; f < Frames; ++f) {
            Quad low, high, newLeft;
            std::memcpy(&low, lower[f] + t, sizeof low);
            // The rows lie back to back in the table, so the upper row begins kSincTaps doubles
            // after the lower one and needs no pointer of its own.
            std::memcpy(&high, lower[f] + kSincTaps + t, sizeof high);
            std::memcpy(&newLeft, historyLeft + reads.newest[f] + t, sizeof newLeft);
            const Quad weight = low + (high - low) * blend4[f];
            sumLeft[f] += weight * newLeft;
            // Mono is a template constant, so the test costs nothing at run time, and historyRight
            // is not read at all.
            if (Mono) continue;
            Quad newRight;
            std::memcpy(&newRight, historyRight + reads.newest[f] + t, sizeof newRight);
            sumRight[f] += weight * newRight;
        }
    }
    for (int f = 0; f < Frames; ++f) {
        const Quad l = sumLeft[f], r = sumRight[f];
        left[f] = static_cast<float>((l[0] + l[2]) + (l[1] + l[3]));
        right[f] = Mono ? left[f] : static_cast<float>((r[0] + r[2]) + (r[1] + r[3]));
    }
}

// One batch of `reads.count` frames.
template <bool Mono>
__attribute__((target("avx"))) void avxFramesBatch(const SincTable& table, const double* historyLeft,
                                                   const double* historyRight, const KernelReads& reads, float* left,
                                                   float* right)
{
    static_assert(kKernelBatch == 4, "one case per batch size");
    // Turns the run-time count into a template argument, so each size gets a loop of fixed length.
    // A count of 0 writes nothing.
    switch (reads.count) {
    case 4: avxFrames<4, Mono>(table, historyLeft, historyRight, reads, left, right); break;
    case 3: avxFrames<3, Mono>(table, historyLeft, historyRight, reads, left, right); break;
    case 2: avxFrames<2, Mono>(table, historyLeft, historyRight, reads, left, right); break;
    case 1: avxFrames<1, Mono>(table, historyLeft, historyRight, reads, left, right); break;
    default: break;
    }
}

} // namespace

void interpolateAvxFrames(const SincTable& table, const double* historyLeft, const double* historyRight,
                          const KernelReads& reads, float* left, float* right, bool mono)
{
    // The choice is made once per batch, outside the loops over taps and frames.
    if (mono)
        avxFramesBatch<true>(table, historyLeft, historyRight, reads, left, right);
    else
        avxFramesBatch<false>(table, historyLeft, historyRight, reads, left, right);
}
#endif

} // namespace orbek
