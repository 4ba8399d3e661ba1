// The decimator's filter, and its sum as one straight pass over the whole
// history ring, which compilers turn into 16-bit multiply-adds. Included by
// decimator.cpp and by decimator_avx2.cpp, which is built for AVX2; everything
// here is static so each keeps its own copy. Not exported.
#pragma once

#include "fx_internal.h"

// Half of a symmetric 63-tap low-pass: entry j weighs the frames j and 62 - j
// old, entry 31 the middle frame. The sum is 32 768, a gain of 4 after >> 13,
// which makes up for keeping only every fourth frame.
static constexpr int16_t fx_antialias[32] = {
    -2, -2, 0, 6, 14, 23, 26, 18, -6, -44, -85, -114, -109, -55, 47, 179,
    300, 358, 303, 111, -200, -564, -866, -972, -761, -164, 807, 2046, 3367, 4544, 5356, 5646
};

// The weight of the frame `age` frames old; 0 for the one entry of the ring
// (63 old) no window reads.
static constexpr int16_t fx_weight_by_age(unsigned age)
{
    return age > 62 ? 0 : fx_antialias[age < 32 ? age : 62 - age];
}

// The weights by ring entry, twice over: entry i weighs the frame (63 - i) % 64
// old, so the weight of ring entry k in the window ending at pos is entry
// (63 - pos) % 64 + k.
struct FxByEntry {
    int16_t w[2 * CZ_FX_HISTORY];
};

static constexpr FxByEntry fx_by_entry()
{
    FxByEntry t{};
    for (unsigned i = 0; i < 2 * CZ_FX_HISTORY; ++i)
        t.w[i] = fx_weight_by_age((CZ_FX_HISTORY - 1 - i) & (CZ_FX_HISTORY - 1));
    return t;
}

static constexpr FxByEntry fx_weights = fx_by_entry();

static constexpr int fx_weights_sum(bool magnitudes)
{
    int s = 0;
    for (unsigned age = 0; age < CZ_FX_HISTORY; ++age) {
        const int w = fx_weight_by_age(age);
        s += magnitudes && w < 0 ? -w : w;
    }
    return s;
}
static_assert(fx_weights_sum(false) == 32768, "the split sum's constant term assumes a gain of 32 768");
static_assert(fx_weights_sum(true) < 32768 * 2, "the split sums must fit 32 bits");

// Each history value h splits into 65 536 x hi + lo + 32 768, hi and lo signed
// 16-bit, so all products are 16 x 16 bits. The weights' magnitudes add up to
// less than 65 536, so neither 32-bit sum can overflow in any order, and the
// weights add up to 32 768, which gives the constant term. The result is the
// integer the pairwise 64-bit sum gives.
static inline int64_t fx_decimate_split(const int32_t* history, unsigned pos)
{
    const int16_t* weight = fx_weights.w + ((CZ_FX_HISTORY - 1 - pos) & (CZ_FX_HISTORY - 1));
    int16_t hi[CZ_FX_HISTORY], lo[CZ_FX_HISTORY];
    for (unsigned k = 0; k < CZ_FX_HISTORY; ++k) {
        hi[k] = (int16_t)(history[k] >> 16);
        lo[k] = (int16_t)((uint16_t)history[k] ^ 0x8000u);
    }
    int32_t high = 0, low = 0;
    for (unsigned k = 0; k < CZ_FX_HISTORY; ++k) {
        high += hi[k] * weight[k];
        low += lo[k] * weight[k];
    }
    return ((int64_t)high * 65536 + low + (int64_t)32768 * 32768) / 8192;
}
