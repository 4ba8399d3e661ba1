// Helpers shared between the voice path's files; not exported.
#pragma once

#include "core/cz_state.h"

// For the few small functions of the per-tick path that must be inlined.
#if defined(__GNUC__)
#define CZ_INLINE inline __attribute__((always_inline))
#else
#define CZ_INLINE inline
#endif

// floor(x / n) for n in 1..2048 and the operands of the renderer, with a multiply.
static CZ_INLINE uint32_t cz_div(uint32_t x, uint32_t n)
{
    uint32_t q = (uint32_t)(((uint64_t)x * cz_divisor[n]) >> 32);
    q += (x - n * q >= n);
    return n == 1 ? x : q;
}

// The noise that modulates a line's pitch: a 32-bit xorshift step, giving 0 or
// 16 384 (32 semitones).
static CZ_INLINE int16_t noise_draw(CzState* state)
{
    uint32_t x = state->noise;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state->noise = x;
    return (int16_t)(x & 0x4000);
}

static inline unsigned cz_u16le(const uint8_t* p) { return (unsigned)p[0] | ((unsigned)p[1] << 8); }

// Voice configuration, envelopes and pitch (voice.cpp, envelope.cpp, pitch.cpp).
void voice_configure(CzState* state, CzVoice* voice);
enum { ENV_DCA, ENV_DCW, ENV_DCO };
unsigned envelope_end(const CzPatch* patch, unsigned block, int kind);
void envelope_enter(CzEnvelope* env, const CzVoice* voice, const CzLine* line, int kind);
void envelope_release(CzEnvelope* env, const CzVoice* voice, const CzLine* line, int kind);
void line_base_pitch(const CzState* state, const CzVoice* voice, CzLine* line, unsigned index);
void vibrato_step(CzState* state);
