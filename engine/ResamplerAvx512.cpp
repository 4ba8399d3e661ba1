// The resampler's kernel for processors with AVX-512. This file alone is built
// for AVX-512 (F), without fused multiply-adds; engines call it only where the
// processor has it. It calls no inline function of a header, whose copy built
// here the linker might hand to code running on processors without AVX-512.
#include "engine/Resampler.h"

#if defined(ZANDRIMO_AVX_KERNELS)
namespace orbek {

namespace {
using Quad = double __attribute__((vector_size(32)));
using Oct = double __attribute__((vector_size(64)));
} // namespace

bool avx512KernelSupported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

// The weights eight at a time; the sums stay four-wide and take the taps in the
// same order as interpolateAvx's, so the bits are the same.
void interpolateAvx512(const SincTable& table, const double* historyLeft, const double* historyRight, double fraction,
                       float& left, float& right)
{
    const double scaled = fraction * kSincRows;
    int row = static_cast<int>(scaled);
    if (row > kSincRows - 1) row = kSincRows - 1;
    const double blend = scaled - row;
    const Oct blend8 = {blend, blend, blend, blend, blend, blend, blend, blend};
    static_assert(sizeof(SincTable) == sizeof(double) * kSincTaps * (kSincRows + 1), "rows lie back to back");
    const double* lower = reinterpret_cast<const double*>(&table) + row * kSincTaps;
    const double* upper = lower + kSincTaps;
    Quad sumLeft{}, sumRight{};
    for (int t = 0; t < kSincTaps; t += 8) {
        Oct low, high;
        std::memcpy(&low, lower + t, sizeof low);
        std::memcpy(&high, upper + t, sizeof high);
        const Oct weight = low + (high - low) * blend8;
        const Quad first = __builtin_shufflevector(weight, weight, 0, 1, 2, 3);
        const Quad second = __builtin_shufflevector(weight, weight, 4, 5, 6, 7);
        Quad left0, left1, right0, right1;
        std::memcpy(&left0, historyLeft + t, sizeof left0);
        std::memcpy(&left1, historyLeft + t + 4, sizeof left1);
        std::memcpy(&right0, historyRight + t, sizeof right0);
        std::memcpy(&right1, historyRight + t + 4, sizeof right1);
        sumLeft += first * left0;
        sumRight += first * right0;
        sumLeft += second * left1;
        sumRight += second * right1;
    }
    left = static_cast<float>((sumLeft[0] + sumLeft[2]) + (sumLeft[1] + sumLeft[3]));
    right = static_cast<float>((sumRight[0] + sumRight[2]) + (sumRight[1] + sumRight[3]));
}

namespace {

// `Frames` frames of interpolateAvx512(), the taps in the outer loop so that the
// frames' additions interleave; each frame's own sums keep their order.
template <int Frames, bool Mono>
void avx512Frames(const SincTable& table, const double* historyLeft, const double* historyRight,
                  const KernelReads& reads, float* left, float* right)
{
    const double* lower[Frames];
    Oct blend8[Frames];
    Quad sumLeft[Frames], sumRight[Frames];
    for (int f = 0; f < Frames; ++f) {
        const double scaled = reads.fraction[f] * kSincRows;
        int row = static_cast<int>(scaled);
        if (row > kSincRows - 1) row = kSincRows - 1;
        const double blend = scaled - row;
        blend8[f] = Oct{blend, blend, blend, blend, blend, blend, blend, blend};
        lower[f] = reinterpret_cast<const double*>(&table) + row * kSincTaps;
        sumLeft[f] = Quad{};
        sumRight[f] = Quad{};
    }
#pragma GCC unroll 1
    for (int t = 0; t < kSincTaps; t += 8) {
#pragma GCC unroll 4
        for (int f = 0; f < Frames; ++f) {
            Oct low, high;
            std::memcpy(&low, lower[f] + t, sizeof low);
            std::memcpy(&high, lower[f] + kSincTaps + t, sizeof high);
            const Oct weight = low + (high - low) * blend8[f];
            const Quad first = __builtin_shufflevector(weight, weight, 0, 1, 2, 3);
            const Quad second = __builtin_shufflevector(weight, weight, 4, 5, 6, 7);
            const double* fromLeft = historyLeft + reads.newest[f] + t;
            const double* fromRight = historyRight + reads.newest[f] + t;
            Quad left0, left1;
            std::memcpy(&left0, fromLeft, sizeof left0);
            std::memcpy(&left1, fromLeft + 4, sizeof left1);
            sumLeft[f] += first * left0;
            sumLeft[f] += second * left1;
            if (Mono) continue;
            Quad right0, right1;
            std::memcpy(&right0, fromRight, sizeof right0);
            std::memcpy(&right1, fromRight + 4, sizeof right1);
            sumRight[f] += first * right0;
            sumRight[f] += second * right1;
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
void avx512FramesBatch(const SincTable& table, const double* historyLeft, const double* historyRight,
                       const KernelReads& reads, float* left, float* right)
{
    static_assert(kKernelBatch == 4, "one case per batch size");
    switch (reads.count) {
    case 4: avx512Frames<4, Mono>(table, historyLeft, historyRight, reads, left, right); break;
    case 3: avx512Frames<3, Mono>(table, historyLeft, historyRight, reads, left, right); break;
    case 2: avx512Frames<2, Mono>(table, historyLeft, historyRight, reads, left, right); break;
    case 1: avx512Frames<1, Mono>(table, historyLeft, historyRight, reads, left, right); break;
    default: break;
    }
}

} // namespace

void interpolateAvx512Frames(const SincTable& table, const double* historyLeft, const double* historyRight,
                             const KernelReads& reads, float* left, float* right, bool mono)
{
    if (mono)
        avx512FramesBatch<true>(table, historyLeft, historyRight, reads, left, right);
    else
        avx512FramesBatch<false>(table, historyLeft, historyRight, reads, left, right);
}

} // namespace orbek
#endif
