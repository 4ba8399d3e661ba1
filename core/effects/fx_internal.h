// Helpers shared by the effects stage's files; not exported.
#pragma once

#include "core/cz_effects.h"

// Moves x toward t by 1/2^k of the distance, rounded up so it always arrives.
static inline int32_t fx_step(int32_t x, int32_t t, unsigned k)
{
    int64_t d = (int64_t)t - x;
    int64_t round = ((int64_t)1 << k) - 1;
    if (d > 0) return (int32_t)(x + ((d + round) >> k));
    if (d < 0) return (int32_t)(x - ((-d + round) >> k));
    return x;
}

static inline int32_t fx_clamp(int64_t x, int32_t limit)
{
    return x > limit ? limit : x < -limit ? -limit : (int32_t)x;
}

static inline int16_t fx_sat16(int32_t x)
{
    return (int16_t)(x > 32767 ? 32767 : x < -32768 ? -32768 : x);
}

// Triangle of a 16-bit phase, centred: -256 * 64 ... +255 * 64 before scaling.
static inline int32_t fx_triangle(uint16_t phase)
{
    int32_t tri = phase < 0x8000 ? phase : 0xFFFF - phase;
    return tri - 16384;
}

// Reads a ring (power-of-two size `mask` + 1) `t` samples back from the write
// position w, t in samples x 256, linearly interpolated; the result is x 16.
static inline int32_t fx_tap(const int16_t* ring, unsigned mask, unsigned w, uint32_t t)
{
    uint32_t i = t >> 8;
    int32_t f = (int32_t)(t & 255);
    int32_t a = ring[(w - i) & mask];
    int32_t b = ring[(w - i - 1) & mask];
    return 16 * a + ((b - a) * f * 16) / 256;
}

// The decimated sum of the last 63 frames of a history ring ending at `pos`, gain 4.
typedef int64_t (*FxDecimate)(const int32_t* history, unsigned pos);
// The filter tap by tap, the reference the other sums are measured against.
int64_t fx_decimate_reference(const int32_t* history, unsigned pos);
// The same integers built for AVX2; only for processors that have it.
int64_t fx_decimate_avx2(const int32_t* history, unsigned pos);
// The sum a render call uses: the reference while the scalar renderer is
// forced, else the fastest this processor has (or the forced path allows).
FxDecimate fx_decimator(void);

// Delay time in samples x 256 for a tempo and division index.
uint32_t delay_target(unsigned tempo, unsigned division);
// delay_target() by plain division, the reference it matches.
uint32_t delay_target_divided(unsigned tempo, unsigned division);
void delay_tick(CzEffects* fx, const CzState* state, uint32_t target, int64_t e);
void delay_idle(CzEffects* fx, const CzState* state, uint32_t target);
// `ticks` idle ticks at once.
void delay_idle_ticks(CzEffects* fx, const CzState* state, uint32_t target, uint32_t ticks);

void reverb_tick(CzEffects* fx, const CzState* state, int64_t r);
void reverb_idle(CzEffects* fx, const CzState* state);
// `ticks` idle ticks at once.
void reverb_idle_ticks(CzEffects* fx, const CzState* state, uint32_t ticks);
// The reverb's ring positions and LFOs `ticks` ticks on: all at once where every
// position is on its ring and the ticks fewer than the smallest ring holds,
// else field by field (reverb_forward_each, the reference it matches).
void reverb_forward(CzEffects* fx, uint32_t ticks);
void reverb_forward_each(CzEffects* fx, uint32_t ticks);
