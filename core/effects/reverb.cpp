// Figure-of-eight plate reverb at 11 025 Hz: pre-delay, four input diffusers,
// then two cross-coupled tank halves, each a modulated all-pass, a long delay,
// damping, a second all-pass and a second long delay. Signals are x 16 of the
// 16-bit ring values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fx_internal.h"
#include "core/voice/internal.h"

enum { MOD_MASK = CZ_FX_TANK_MOD - 1, PREDELAY_MASK = CZ_FX_PREDELAY - 1 };

static inline uint16_t advance(uint16_t pos, unsigned size)
{
    return (uint16_t)(pos + 1u == size ? 0u : pos + 1u);
}

// Value written n ticks before the one at `pos` (the latest write is pos - 1).
static inline int32_t ago(const int16_t* ring, unsigned size, unsigned pos, unsigned n)
{
    unsigned back = n + 1;
    return ring[pos >= back ? pos - back : pos + size - back];
}

// Beyond 120 the tank gain would pass unity and the tail would never end.
static int32_t feedback_target(const CzState* state)
{
    uint32_t time = state->reverb_time > 120 ? 120 : state->reverb_time;
    return (int32_t)((time * 1118528u) >> 21) + 48;
}

// All-pass with gain num/den on a ring: the in-term and the feedback term.
static int32_t diffuse(int16_t* ring, uint16_t* pos, unsigned size, int32_t in, int32_t num, int32_t den)
{
    int32_t y = 16 * ring[*pos] - num * in / den;
    ring[*pos] = fx_sat16((in + num * y / den) / 16);
    *pos = advance(*pos, size);
    return y;
}

typedef struct Half {
    int16_t* mod;
    uint16_t* mod_pos;
    int16_t* first;
    uint16_t* first_pos;
    unsigned first_size;
    int16_t* ap;
    uint16_t* ap_pos;
    unsigned ap_size;
    int16_t* second;
    uint16_t* second_pos;
    unsigned second_size;
    uint32_t mod_delay;    // samples x 256
    uint16_t lfo_step;
} Half;

// Inlined into both of its calls, where each half's ring sizes are constants.
static CZ_INLINE int32_t tank_half(CzEffects* fx, const Half* h, unsigned half, int32_t v, int32_t other, int32_t u)
{
    int32_t in = fx_clamp(v + (int64_t)other * u / 128, 1 << 22);

    fx->tank_lfo[half] = (uint16_t)(fx->tank_lfo[half] + h->lfo_step);
    int32_t m = fx_triangle(fx->tank_lfo[half]) / 32;
    unsigned w = *h->mod_pos;
    int32_t z = fx_tap(h->mod, MOD_MASK, w, (uint32_t)((int32_t)h->mod_delay + m));
    int32_t y = z + 11 * in / 16;
    h->mod[w] = fx_sat16((in - 11 * y / 16) / 16);
    *h->mod_pos = (uint16_t)((w + 1) & MOD_MASK);

    unsigned i = *h->first_pos;
    int32_t o = 16 * h->first[i];
    h->first[i] = fx_sat16(y / 16);
    *h->first_pos = advance((uint16_t)i, h->first_size);

    int32_t diff = o - fx->tank_damp[half];
    fx->tank_damp[half] += diff > 0 ? (diff + 1) / 2 : -((-diff + 1) / 2);

    int32_t d = (int32_t)((int64_t)fx->tank_damp[half] * u / 128);
    i = *h->ap_pos;
    int32_t a = 16 * h->ap[i] - d / 2;
    h->ap[i] = fx_sat16((d + a / 2) / 16);
    *h->ap_pos = advance((uint16_t)i, h->ap_size);

    i = *h->second_pos;
    int32_t out = 16 * h->second[i];
    h->second[i] = fx_sat16(a / 16);
    *h->second_pos = advance((uint16_t)i, h->second_size);
    return out;
}

static void output_taps(CzEffects* fx, const CzState* state)
{
    int32_t left = ago(fx->tank_b1, CZ_FX_TANK_B1, fx->tank_b1_pos, 99)
                 + ago(fx->tank_b1, CZ_FX_TANK_B1, fx->tank_b1_pos, 1102)
                 + ago(fx->tank_b2, CZ_FX_TANK_B2, fx->tank_b2_pos, 739)
                 - ago(fx->tank_ap_b, CZ_FX_TANK_AP_B, fx->tank_ap_b_pos, 709)
                 - ago(fx->tank_a1, CZ_FX_TANK_A1, fx->tank_a1_pos, 737)
                 - ago(fx->tank_a2, CZ_FX_TANK_A2, fx->tank_a2_pos, 395)
                 - ago(fx->tank_ap_a, CZ_FX_TANK_AP_A, fx->tank_ap_a_pos, 69);
    int32_t right = ago(fx->tank_a1, CZ_FX_TANK_A1, fx->tank_a1_pos, 131)
                  + ago(fx->tank_a1, CZ_FX_TANK_A1, fx->tank_a1_pos, 1344)
                  + ago(fx->tank_a2, CZ_FX_TANK_A2, fx->tank_a2_pos, 990)
                  - ago(fx->tank_b1, CZ_FX_TANK_B1, fx->tank_b1_pos, 782)
                  - ago(fx->tank_ap_a, CZ_FX_TANK_AP_A, fx->tank_ap_a_pos, 455)
                  - ago(fx->tank_ap_b, CZ_FX_TANK_AP_B, fx->tank_ap_b_pos, 124)
                  - ago(fx->tank_b2, CZ_FX_TANK_B2, fx->tank_b2_pos, 45);
    int32_t level = state->reverb_level;
    fx->reverb_prev[0] = fx->reverb_out[0];
    fx->reverb_prev[1] = fx->reverb_out[1];
    fx->reverb_out[0] = 4 * left * level / 127;
    fx->reverb_out[1] = 4 * right * level / 127;
}

void reverb_tick(CzEffects* fx, const CzState* state, int64_t r)
{
    fx->reverb_time_now = fx_step(fx->reverb_time_now, feedback_target(state), 5);
    int32_t u = fx->reverb_time_now;

    int32_t x = fx_clamp(r, 1 << 22);
    fx->reverb_dc = fx_step(fx->reverb_dc, x, 5);
    x -= fx->reverb_dc;
    x -= (x - fx->reverb_lowpass) / 4;
    fx->reverb_lowpass = x;

    unsigned q = fx->predelay_pos;
    int32_t p = 16 * fx->predelay[(q + 102) & PREDELAY_MASK];
    fx->predelay[q] = fx_sat16(x / 16);
    fx->predelay_pos = (uint16_t)((q + 1) & PREDELAY_MASK);

    // The first diffuser rounds its 3/4 products down, and the second takes
    // that same rounded 3/4 of its input.
    unsigned i = fx->diffuser1_pos;
    int32_t y = 16 * fx->diffuser1[i] - ((3 * p) >> 2);
    int32_t y34 = (3 * y) >> 2;
    fx->diffuser1[i] = fx_sat16((p + y34) / 16);
    fx->diffuser1_pos = advance((uint16_t)i, CZ_FX_DIFFUSER1);

    i = fx->diffuser2_pos;
    int32_t y2 = 16 * fx->diffuser2[i] - y34;
    fx->diffuser2[i] = fx_sat16((y + 3 * y2 / 4) / 16);
    fx->diffuser2_pos = advance((uint16_t)i, CZ_FX_DIFFUSER2);

    int32_t y3 = diffuse(fx->diffuser3, &fx->diffuser3_pos, CZ_FX_DIFFUSER3, y2, 5, 8);
    int32_t v = diffuse(fx->diffuser4, &fx->diffuser4_pos, CZ_FX_DIFFUSER4, y3, 5, 8);

    static const uint32_t mod_a = 249 * 256, mod_b = 336 * 256;
    const Half a = { fx->tank_mod_a, &fx->tank_mod_a_pos, fx->tank_a1, &fx->tank_a1_pos, CZ_FX_TANK_A1,
                     fx->tank_ap_a, &fx->tank_ap_a_pos, CZ_FX_TANK_AP_A,
                     fx->tank_a2, &fx->tank_a2_pos, CZ_FX_TANK_A2, mod_a, 2 };
    const Half b = { fx->tank_mod_b, &fx->tank_mod_b_pos, fx->tank_b1, &fx->tank_b1_pos, CZ_FX_TANK_B1,
                     fx->tank_ap_b, &fx->tank_ap_b_pos, CZ_FX_TANK_AP_B,
                     fx->tank_b2, &fx->tank_b2_pos, CZ_FX_TANK_B2, mod_b, 3 };
    int32_t from_a = fx->tank_feedback[0], from_b = fx->tank_feedback[1];
    fx->tank_feedback[0] = tank_half(fx, &a, 0, v, from_b, u);
    fx->tank_feedback[1] = tank_half(fx, &b, 1, v, from_a, u);

    output_taps(fx, state);
}

void reverb_idle(CzEffects* fx, const CzState* state)
{
    fx->reverb_time_now = fx_step(fx->reverb_time_now, feedback_target(state), 5);
    fx->predelay_pos = (uint16_t)((fx->predelay_pos + 1) & PREDELAY_MASK);
    fx->diffuser1_pos = advance(fx->diffuser1_pos, CZ_FX_DIFFUSER1);
    fx->diffuser2_pos = advance(fx->diffuser2_pos, CZ_FX_DIFFUSER2);
    fx->diffuser3_pos = advance(fx->diffuser3_pos, CZ_FX_DIFFUSER3);
    fx->diffuser4_pos = advance(fx->diffuser4_pos, CZ_FX_DIFFUSER4);
    fx->tank_mod_a_pos = (uint16_t)((fx->tank_mod_a_pos + 1) & MOD_MASK);
    fx->tank_mod_b_pos = (uint16_t)((fx->tank_mod_b_pos + 1) & MOD_MASK);
    fx->tank_a1_pos = advance(fx->tank_a1_pos, CZ_FX_TANK_A1);
    fx->tank_a2_pos = advance(fx->tank_a2_pos, CZ_FX_TANK_A2);
    fx->tank_b1_pos = advance(fx->tank_b1_pos, CZ_FX_TANK_B1);
    fx->tank_b2_pos = advance(fx->tank_b2_pos, CZ_FX_TANK_B2);
    fx->tank_ap_a_pos = advance(fx->tank_ap_a_pos, CZ_FX_TANK_AP_A);
    fx->tank_ap_b_pos = advance(fx->tank_ap_b_pos, CZ_FX_TANK_AP_B);
    fx->tank_lfo[0] = (uint16_t)(fx->tank_lfo[0] + 2);
    fx->tank_lfo[1] = (uint16_t)(fx->tank_lfo[1] + 3);
}

static uint16_t forward(uint16_t pos, unsigned size, uint32_t ticks)
{
    // A position on its ring moved by less than the ring wraps at most once.
    if (pos < size && ticks < size) {
        const unsigned moved = pos + ticks;
        return (uint16_t)(moved >= size ? moved - size : moved);
    }
    return (uint16_t)((pos + ticks % size) % size);
}

void reverb_forward_each(CzEffects* fx, uint32_t ticks)
{
    fx->predelay_pos = (uint16_t)((fx->predelay_pos + ticks) & PREDELAY_MASK);
    fx->diffuser1_pos = forward(fx->diffuser1_pos, CZ_FX_DIFFUSER1, ticks);
    fx->diffuser2_pos = forward(fx->diffuser2_pos, CZ_FX_DIFFUSER2, ticks);
    fx->diffuser3_pos = forward(fx->diffuser3_pos, CZ_FX_DIFFUSER3, ticks);
    fx->diffuser4_pos = forward(fx->diffuser4_pos, CZ_FX_DIFFUSER4, ticks);
    fx->tank_mod_a_pos = (uint16_t)((fx->tank_mod_a_pos + ticks) & MOD_MASK);
    fx->tank_mod_b_pos = (uint16_t)((fx->tank_mod_b_pos + ticks) & MOD_MASK);
    fx->tank_a1_pos = forward(fx->tank_a1_pos, CZ_FX_TANK_A1, ticks);
    fx->tank_a2_pos = forward(fx->tank_a2_pos, CZ_FX_TANK_A2, ticks);
    fx->tank_b1_pos = forward(fx->tank_b1_pos, CZ_FX_TANK_B1, ticks);
    fx->tank_b2_pos = forward(fx->tank_b2_pos, CZ_FX_TANK_B2, ticks);
    fx->tank_ap_a_pos = forward(fx->tank_ap_a_pos, CZ_FX_TANK_AP_A, ticks);
    fx->tank_ap_b_pos = forward(fx->tank_ap_b_pos, CZ_FX_TANK_AP_B, ticks);
    fx->tank_lfo[0] = (uint16_t)(fx->tank_lfo[0] + 2 * ticks);
    fx->tank_lfo[1] = (uint16_t)(fx->tank_lfo[1] + 3 * ticks);
}

#if defined(__SSE2__)
// The thirteen ring positions and the two LFOs lie side by side in the record
// (tank_a1_pos to tank_lfo[1]) and move together in two registers of eight
// 16-bit elements: fields 0-7 and 7-14 (diffuser 4 in both, moved alike), loaded
// and stored where they lie. Every position on its ring, moved by fewer ticks
// than the smallest ring, wraps at most once (on a ring of a power-of-two size
// that is the mask) and stays far below 2^15, so signed comparisons hold; the
// LFOs wrap at 2^16 and take nothing off.
enum { SMALLEST_RING = CZ_FX_DIFFUSER2 };
static_assert(offsetof(CzEffects, tank_lfo) == offsetof(CzEffects, tank_a1_pos) + 13 * sizeof(uint16_t),
              "the positions and LFOs lie side by side");
static_assert(offsetof(CzEffects, predelay_pos) == offsetof(CzEffects, tank_a1_pos) + 12 * sizeof(uint16_t),
              "the pre-delay position is the thirteenth");

static bool forward_together(CzEffects* fx, uint32_t ticks)
{
    if (ticks >= SMALLEST_RING) return false;
    alignas(16) static const int16_t size[2][8] = {
        {CZ_FX_TANK_A1, CZ_FX_TANK_A2, CZ_FX_TANK_B1, CZ_FX_TANK_B2, CZ_FX_DIFFUSER1, CZ_FX_DIFFUSER2, CZ_FX_DIFFUSER3,
         CZ_FX_DIFFUSER4},
        {CZ_FX_DIFFUSER4, CZ_FX_TANK_MOD, CZ_FX_TANK_MOD, CZ_FX_TANK_AP_A, CZ_FX_TANK_AP_B, CZ_FX_PREDELAY, 0, 0}};
    alignas(16) static const int16_t lowest[2][8] = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, INT16_MIN, INT16_MIN}};
    // The last slot of each ring; no limit for an LFO.
    alignas(16) static const int16_t highest[2][8] = {
        {CZ_FX_TANK_A1 - 1, CZ_FX_TANK_A2 - 1, CZ_FX_TANK_B1 - 1, CZ_FX_TANK_B2 - 1, CZ_FX_DIFFUSER1 - 1,
         CZ_FX_DIFFUSER2 - 1, CZ_FX_DIFFUSER3 - 1, CZ_FX_DIFFUSER4 - 1},
        {CZ_FX_DIFFUSER4 - 1, CZ_FX_TANK_MOD - 1, CZ_FX_TANK_MOD - 1, CZ_FX_TANK_AP_A - 1, CZ_FX_TANK_AP_B - 1,
         CZ_FX_PREDELAY - 1, INT16_MAX, INT16_MAX}};
    alignas(16) static const int16_t step[2][8] = {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 2, 3}};
    __m128i* const at[2] = {(__m128i*)&fx->tank_a1_pos, (__m128i*)&fx->diffuser4_pos};
    const __m128i moves = _mm_set1_epi16((int16_t)ticks);
    __m128i off = _mm_setzero_si128(), moved[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i pos = _mm_loadu_si128(at[h]);
        const __m128i ring = _mm_load_si128((const __m128i*)size[h]);
        const __m128i high = _mm_load_si128((const __m128i*)highest[h]);
        off = _mm_or_si128(off, _mm_cmplt_epi16(pos, _mm_load_si128((const __m128i*)lowest[h])));
        off = _mm_or_si128(off, _mm_cmpgt_epi16(pos, high));
        const __m128i ahead = _mm_add_epi16(pos, _mm_mullo_epi16(_mm_load_si128((const __m128i*)step[h]), moves));
        moved[h] = _mm_sub_epi16(ahead, _mm_and_si128(_mm_cmpgt_epi16(ahead, high), ring));
    }
    if (_mm_movemask_epi8(off) != 0) return false;
    _mm_storeu_si128(at[1], moved[1]);
    _mm_storeu_si128(at[0], moved[0]);
    return true;
}
#else
static bool forward_together(CzEffects*, uint32_t) { return false; }
#endif

void reverb_forward(CzEffects* fx, uint32_t ticks)
{
    if (!forward_together(fx, ticks)) reverb_forward_each(fx, ticks);
}

void reverb_idle_ticks(CzEffects* fx, const CzState* state, uint32_t ticks)
{
    // Once the tank gain has arrived only the positions and the LFOs move, and
    // they are counted forward at once.
    for (; ticks > 0 && fx->reverb_time_now != feedback_target(state); --ticks) reverb_idle(fx, state);
    reverb_forward(fx, ticks);
}
