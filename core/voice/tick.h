// The parts of a renderer tick and frame that do not depend on how the voices
// are computed; the scalar renderer and the SIMD renderers share them.
#pragma once

#include "internal.h"

#include <string.h>

enum {
    VIBRATO_CLOCK_STEP = 10000000,
    VIBRATO_CLOCK_WRAP = 3276480000u,   // about 122.08 vibrato steps a second
    CLICK_ACCENT_STEP = 754975,         // 1800 Hz
    CLICK_STEP = 503316                 // 1200 Hz
};

// Advances the frame clock; 1 when a tick is due before this frame.
static CZ_INLINE int frame_tick_due(CzState* state)
{
    state->frame_phase += 400;
    if (state->frame_phase < 441) return 0;
    state->frame_phase -= 441;
    return 1;
}

// One output frame, interpolated between the last two ticks. The sum is made in
// 64 bits: it lies between the two ticks, but a step across more than half the
// 32-bit range would not fit on its own.
static CZ_INLINE void frame_output(const CzState* state, int32_t* out)
{
    for (int k = 0; k < CZ_OUTPUTS; ++k) {
        const int64_t span = (int64_t)state->current[k] - state->previous[k];
        out[k] = (int32_t)(state->previous[k] + span * state->frame_phase / 441);
    }
}

// What is left of a residual one tick later.
static CZ_INLINE int32_t residual_decayed(int32_t r)
{
    return r >= 0 ? r - (int32_t)(((int64_t)r + 31) / 32) : r + (int32_t)((31 - (int64_t)r) / 32);
}

static CZ_INLINE void decay_residual(CzState* state)
{
    for (int k = 0; k < CZ_OUTPUTS; ++k) {
        const int32_t r = state->residual[k];
        state->current[k] = r;
        state->residual[k] = residual_decayed(r);
    }
}

// memcpy(previous, current), decay_residual and `added` (NULL: nothing) on the
// new tick in one pass, word by word: the accumulators were stored so, and a
// wider load would wait for those stores to reach the cache.
static CZ_INLINE void start_tick(CzState* state, const int32_t* added)
{
    for (int k = 0; k < CZ_OUTPUTS; ++k) {
        state->previous[k] = state->current[k];
        const int32_t r = state->residual[k];
        state->current[k] = (int32_t)((uint32_t)r + (uint32_t)(added ? added[k] : 0));
        state->residual[k] = residual_decayed(r);
    }
}

static CZ_INLINE void metronome_click(CzState* state)
{
    if (state->click_left == 0) return;
    const int32_t n = state->click_left;
    const int32_t b = (state->click_phase >> 16) & 255;
    const int32_t tri = b < 64 ? b : b < 192 ? 128 - b : b - 256;
    const int32_t c = n * tri / (state->click_accent ? 256 : 512);
    state->current[0] += c;
    state->current[1] += c;
    state->click_phase += state->click_accent ? CLICK_ACCENT_STEP : CLICK_STEP;
    state->click_left -= 1;
}

// Advances the vibrato clock; 1 when a vibrato step is due this tick.
static CZ_INLINE int vibrato_due(CzState* state)
{
    state->vibrato_clock += VIBRATO_CLOCK_STEP;
    if (state->vibrato_clock < VIBRATO_CLOCK_WRAP) return 0;
    state->vibrato_clock -= VIBRATO_CLOCK_WRAP;
    return 1;
}
