// The tempo delay: a main tap (left) and a slowly wandering second tap 73
// samples earlier (right), with a soft knee on the write so loud feedback
// rounds off instead of clipping. One sample per tick.
#include "fx_internal.h"

enum { LINE_MASK = CZ_FX_DELAY_LINE - 1, SECOND_TAP = 73 * 256, MAX_SAMPLES = CZ_FX_DELAY_LINE - 1 };

static constexpr uint8_t numerators[9] = { 1, 1, 1, 1, 1, 3, 1, 3, 1 };
static constexpr uint8_t denominators[9] = { 12, 8, 6, 4, 3, 8, 2, 4, 1 };

uint32_t delay_target_divided(unsigned tempo, unsigned division)
{
    // A tempo of 0 or a division past the table would divide by zero or read
    // outside it; take the nearest meaningful setting instead.
    if (tempo == 0) tempo = 1;
    if (division > 8) division = 8;
    uint32_t n = (661500u / tempo) * numerators[division];
    uint32_t samples = n < denominators[division] ? 1 : n / denominators[division];
    if (samples > MAX_SAMPLES) samples = MAX_SAMPLES;
    return samples * 256;
}

// The idle stage asks for the target every few frames: the divisions by the
// tempo are looked up for the tempos in use (a tempo of 0 counts as 1), and
// each division's denominator is a constant the compiler divides by cheaply.
enum { TABLED_TEMPOS = 512 };

struct TempoQuotients {
    uint32_t of[TABLED_TEMPOS];   // 661500 / tempo
};

static constexpr TempoQuotients tempo_quotients()
{
    TempoQuotients t{};
    t.of[0] = 661500u;
    for (unsigned tempo = 1; tempo < TABLED_TEMPOS; ++tempo) t.of[tempo] = 661500u / tempo;
    return t;
}

static constexpr TempoQuotients per_tempo = tempo_quotients();

template <unsigned division>
static uint32_t division_samples(uint32_t quotient)
{
    const uint32_t n = quotient * numerators[division];
    return n < denominators[division] ? 1 : n / denominators[division];
}

uint32_t delay_target(unsigned tempo, unsigned division)
{
    const uint32_t quotient = tempo < TABLED_TEMPOS ? per_tempo.of[tempo] : 661500u / tempo;
    uint32_t samples;
    switch (division) {
    case 0: samples = division_samples<0>(quotient); break;
    case 1: samples = division_samples<1>(quotient); break;
    case 2: samples = division_samples<2>(quotient); break;
    case 3: samples = division_samples<3>(quotient); break;
    case 4: samples = division_samples<4>(quotient); break;
    case 5: samples = division_samples<5>(quotient); break;
    case 6: samples = division_samples<6>(quotient); break;
    case 7: samples = division_samples<7>(quotient); break;
    default: samples = division_samples<8>(quotient); break;
    }
    if (samples > MAX_SAMPLES) samples = MAX_SAMPLES;
    return samples * 256;
}

// More than this and the loop would grow instead of decay.
static int32_t feedback_setting(const CzState* state)
{
    return state->delay_feedback > 110 ? 110 : state->delay_feedback;
}

static void delay_clock(CzEffects* fx, uint32_t target)
{
    fx->delay_time = fx->delay_time == 0 ? target
                     : (uint32_t)fx_step((int32_t)fx->delay_time, (int32_t)target, 8);
    fx->delay_lfo += 1;
}

// Soft knee above half scale: |v| up to 131 071 maps onto at most 30 719.
static int16_t soft_knee(int32_t v)
{
    uint32_t a = (uint32_t)(v < 0 ? -v : v);
    if (a > 16384) a = (a * 16384u - (1u << 28)) / a + 16384u;
    return (int16_t)(v < 0 ? -(int32_t)a : (int32_t)a);
}

void delay_idle(CzEffects* fx, const CzState* state, uint32_t target)
{
    delay_clock(fx, target);
    fx->delay_write = (uint16_t)((fx->delay_write + 1) & LINE_MASK);
    fx->delay_feedback_now = fx_step(fx->delay_feedback_now, feedback_setting(state), 4);
    fx->delay_level_now = fx_step(fx->delay_level_now, state->delay_level, 4);
}

void delay_idle_ticks(CzEffects* fx, const CzState* state, uint32_t target, uint32_t ticks)
{
    // Once the time and the gains have arrived only the LFO and the write
    // position move, and they are counted forward at once.
    for (; ticks > 0; --ticks) {
        const bool arrived = fx->delay_time == target && fx->delay_feedback_now == feedback_setting(state)
                          && fx->delay_level_now == state->delay_level;
        if (arrived) break;
        delay_idle(fx, state, target);
    }
    fx->delay_lfo = (uint16_t)(fx->delay_lfo + ticks);
    fx->delay_write = (uint16_t)((fx->delay_write + ticks) & LINE_MASK);
}

void delay_tick(CzEffects* fx, const CzState* state, uint32_t target, int64_t e)
{
    delay_clock(fx, target);
    int32_t m = fx_triangle(fx->delay_lfo) / 64;
    int32_t second = (int32_t)fx->delay_time + m - SECOND_TAP;
    if (second < 256) second = 256;

    unsigned w = fx->delay_write;
    int32_t g1 = fx_tap(fx->delay_line, LINE_MASK, w, fx->delay_time);
    int32_t g2 = fx_tap(fx->delay_line, LINE_MASK, w, (uint32_t)second);
    int32_t j = g1 - (g1 - fx->delay_tap[0]) / 3;
    int32_t k = g2 - (g2 - fx->delay_tap[1]) / 3;
    fx->delay_tap[0] = j;
    fx->delay_tap[1] = k;

    fx->delay_dc_fb = fx_step(fx->delay_dc_fb, j, 6);
    fx->delay_feedback_now = fx_step(fx->delay_feedback_now, feedback_setting(state), 4);
    int32_t fb = (j - fx->delay_dc_fb) * fx->delay_feedback_now / 127;

    int32_t x = fx_clamp(2 * e, 1 << 22);
    fx->delay_dc_in = fx_step(fx->delay_dc_in, x, 6);
    x -= fx->delay_dc_in;
    x -= (x - fx->delay_lowpass) / 4;
    fx->delay_lowpass = x;

    fx->delay_line[w] = soft_knee(fx_clamp((x + fb) / 16, 131071));
    fx->delay_write = (uint16_t)((w + 1) & LINE_MASK);

    fx->delay_level_now = fx_step(fx->delay_level_now, state->delay_level, 4);
    fx->delay_prev[0] = fx->delay_out[0];
    fx->delay_prev[1] = fx->delay_out[1];
    fx->delay_out[0] = j * fx->delay_level_now / 127;
    fx->delay_out[1] = k * fx->delay_level_now / 127;
}
