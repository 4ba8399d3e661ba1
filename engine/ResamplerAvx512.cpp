// The resampler's kernel for processors with AVX-512. This file alone is built
// for AVX-512 (F), without fused multiply-adds; engines call it only where the
// processor has it. It calls no inline function of a header, whose copy built
// here the linker might hand to code running on processors without AVX-512.
#include "engine/Resampler.h"

#if defined(ZANDRIMO_WIDE_KERNEL)
namespace orbek {

bool widerKernelSupported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

// The weights eight at a time; the sums stay four-wide and take the taps in the
// same order as interpolateWide's, so the bits are the same.
void interpolateWider(const SincTable& table, const double* historyLeft, const double* historyRight, double fraction,
                      float& left, float& right)
{
    using Quad = double __attribute__((vector_size(32)));
    using Oct = double __attribute__((vector_size(64)));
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

} // namespace orbek
#endif
