// The voice filter: two one-pole stages at 40 kHz whose coefficient and wet
// share glide, so controller 74 never steps the sound. Inline for the renderers.
#pragma once

#include "cutoff.h"
#include "internal.h"

// Rounded to nearest, halves away from zero.
static CZ_INLINE int32_t div_round(int64_t x, int64_t n)
{
    return (int32_t)(x >= 0 ? (x + n / 2) / n : -((-x + n / 2) / n));
}

// Moves value 1/32 of the way to target, the step rounded away from zero.
static CZ_INLINE uint16_t glide(uint16_t value, int32_t target)
{
    const int32_t diff = target - value;
    const int32_t step = diff >= 0 ? (diff + 31) / 32 : -((-diff + 31) / 32);
    return (uint16_t)(value + step);
}

// The filter's cutoff index for a voice, 0 = off.
static CZ_INLINE unsigned voice_cutoff(const CzState* state, const CzVoice* voice)
{
    return state->channels[voice->channel].filter >> 1;
}

// With the filter off and its wet share settled at 0 the filter passes the
// sound straight through; the SIMD renderers keep such voices in their vectors.
static CZ_INLINE bool voice_filter_bypassed(const CzState* state, const CzVoice* voice)
{
    return voice_cutoff(state, voice) == 0 && voice->filter_mix == 0;
}

static CZ_INLINE int32_t voice_filter(const CzState* state, CzVoice* voice, int32_t h, bool finished)
{
    const unsigned cutoff = voice_cutoff(state, voice);
    if (cutoff == 0 && voice->filter_mix == 0) {
        voice->filter_state[0] = voice->filter_state[1] = 16 * h;
        voice->filter_coeff = 1024;
        if (finished) voice->active = 0;
        return h;
    }
    const uint16_t coeff = cutoff_alpha[127 - cutoff];
    voice->filter_coeff = glide(voice->filter_coeff, coeff);
    voice->filter_mix = glide(voice->filter_mix, cutoff ? 1024 : 0);
    int32_t* st = voice->filter_state;
    const int32_t step0 = div_round((int64_t)(16 * h - st[0]) * voice->filter_coeff, 1024);
    st[0] += step0;
    const int32_t step1 = div_round((int64_t)(st[0] - st[1]) * voice->filter_coeff, 1024);
    st[1] += step1;
    const int32_t in = h;
    h += (int32_t)((int64_t)(st[1] / 16 - h) * voice->filter_mix / 1024);
    if (finished) {
        const bool quiet = st[0] >= -15 && st[0] <= 15 && st[1] >= -15 && st[1] <= 15;
        // A low coefficient rounds the last steps of the decay to nothing, so the
        // states can stop outside the quiet window and would hold a constant
        // offset for good. With no input, no step and the coefficient settled,
        // they will never move again.
        const bool stuck = in == 0 && step0 == 0 && step1 == 0 && voice->filter_coeff == coeff;
        if (voice->filter_mix == 0 || quiet || stuck) voice->active = 0;
    }
    return h;
}
