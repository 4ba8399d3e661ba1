// The effects stage: dry pass-through plus the delay and reverb returns, which
// run once every fourth frame and are interpolated back to the frame rate.
#include <string.h>

#include "fx_internal.h"
#include "core/voice/render_path.h"

extern "C" CZ_API void cz_effects_clear(CzEffects* fx)
{
    memset(fx, 0, sizeof *fx);
    fx->tank_lfo[1] = 0x4000;
}

static inline int32_t sat32(int64_t x)
{
    return x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : (int32_t)x;
}

// Looks at every frame without stopping early: a send is rare, and the loop
// without an exit runs several frames at a time.
static int any_send(const int32_t* in, uint32_t frames)
{
    int32_t any = 0;
    for (uint32_t n = 0; n < frames; ++n, in += 6) any |= in[2] | in[3] | in[4] | in[5];
    return any != 0;
}

// sat32(128 x) for a 32-bit x, without 64-bit arithmetic.
static inline int32_t dry(int32_t x)
{
    const int32_t limit = INT32_MAX / 128;   // 128 x fits from -(limit + 1) to limit
    return x > limit ? INT32_MAX : x < -limit - 1 ? INT32_MIN : x * 128;
}

// While the stage is silent only the clocks run, so that the effects start in
// step with a stage that was never idle.
static void idle_clocks(CzEffects* fx, const CzState* state, uint32_t target, uint32_t frames)
{
    fx->history_pos = (uint8_t)((fx->history_pos + frames) & (CZ_FX_HISTORY - 1));
    const uint32_t ticks = (fx->phase + frames) / 4;
    fx->phase = (uint8_t)((fx->phase + frames) % 4);
    delay_idle_ticks(fx, state, target, ticks);
    reverb_idle_ticks(fx, state, ticks);
}

static void render_idle(CzEffects* fx, const CzState* state, uint32_t target,
                        const int32_t* in, int32_t* out, uint32_t frames)
{
    idle_clocks(fx, state, target, frames);
    for (uint32_t n = 0; n < frames; ++n, in += 6, out += 2) {
        out[0] = dry(in[0]);
        out[1] = dry(in[1]);
    }
}

// The return between two ticks: prev + (out - prev) * phase / 4, x 8.
static inline int64_t glide(int32_t prev, int32_t now, unsigned phase)
{
    return 8 * ((int64_t)prev + (((int64_t)now - prev) * phase) / 4);
}

// One tick of both effects. A delay at rest computes zeros from zeros, so
// unless the reference renderer is forced only its clocks move.
static void tick(CzEffects* fx, const CzState* state, uint32_t target, FxDecimate decimate, bool reference)
{
    const unsigned pos = fx->history_pos;
    if (fx->delay_rest && !reference) {
        delay_idle(fx, state, target);
    } else {
        delay_tick(fx, state, target, decimate(fx->delay_history, pos));
    }
    reverb_tick(fx, state, decimate(fx->reverb_history, pos));
}

static void render_active(CzEffects* fx, const CzState* state, uint32_t target,
                          const int32_t* in, int32_t* out, uint32_t frames)
{
    const FxDecimate decimate = fx_decimator();
    const bool reference = render_path_reference();
    for (uint32_t n = 0; n < frames; ++n, in += 6, out += 2) {
        unsigned pos = fx->history_pos;
        fx->reverb_history[pos] = sat32((int64_t)in[2] + in[3]);
        const int32_t delay_send = sat32((int64_t)in[4] + in[5]);
        fx->delay_history[pos] = delay_send;
        if (delay_send != 0) fx->delay_rest = 0;

        if (++fx->phase == 4) {
            fx->phase = 0;
            tick(fx, state, target, decimate, reference);
        }

        unsigned phase = fx->phase;
        int64_t left = 128 * (int64_t)in[0], right = 128 * (int64_t)in[1];
        if (state->reverb_level) {
            left += glide(fx->reverb_prev[0], fx->reverb_out[0], phase);
            right += glide(fx->reverb_prev[1], fx->reverb_out[1], phase);
        }
        if (state->delay_level) {
            left += glide(fx->delay_prev[0], fx->delay_out[0], phase);
            right += glide(fx->delay_prev[1], fx->delay_out[1], phase);
        }
        out[0] = sat32(left);
        out[1] = sat32(right);
        fx->history_pos = (uint8_t)((pos + 1) & (CZ_FX_HISTORY - 1));
    }
}

static int all_zero(const void* from, size_t bytes)
{
    const uint8_t* p = (const uint8_t*)from;
    uint8_t any = 0;
    for (size_t i = 0; i < bytes; ++i) any |= p[i];
    return any == 0;
}

#include <stddef.h>
// The reverb's sample memories lie back to back, from tank_a1 to predelay.
static_assert(offsetof(CzEffects, predelay) + sizeof(int16_t) * CZ_FX_PREDELAY - offsetof(CzEffects, tank_a1)
                  == sizeof(int16_t) * (CZ_FX_TANK_A1 + CZ_FX_TANK_A2 + CZ_FX_TANK_B1 + CZ_FX_TANK_B2
                                        + CZ_FX_DIFFUSER1 + CZ_FX_DIFFUSER2 + CZ_FX_DIFFUSER3 + CZ_FX_DIFFUSER4
                                        + 2 * CZ_FX_TANK_MOD + CZ_FX_TANK_AP_A + CZ_FX_TANK_AP_B + CZ_FX_PREDELAY),
              "effect memories must be contiguous");

// The delay's history, line, taps, filters and returns all at zero.
static int delay_silent(const CzEffects* fx)
{
    const int32_t states = fx->delay_dc_in | fx->delay_lowpass | fx->delay_dc_fb | fx->delay_tap[0]
                         | fx->delay_tap[1] | fx->delay_prev[0] | fx->delay_prev[1] | fx->delay_out[0]
                         | fx->delay_out[1];
    return states == 0 && all_zero(fx->delay_history, sizeof fx->delay_history)
        && all_zero(fx->delay_line, sizeof fx->delay_line);
}

// Every memory and every state at zero (the delay's once it rests): from here
// on, with no send, each tick computes zeros and only the clocks move, which is
// what the idle path does.
static int silent(const CzEffects* fx)
{
    const int32_t states = fx->tank_damp[0] | fx->tank_damp[1] | fx->reverb_lowpass | fx->reverb_dc
                         | fx->tank_feedback[0] | fx->tank_feedback[1] | fx->reverb_prev[0] | fx->reverb_prev[1]
                         | fx->reverb_out[0] | fx->reverb_out[1];
    if (states != 0 || !fx->delay_rest) return 0;
    const uint8_t* memories = (const uint8_t*)fx->tank_a1;
    const uint8_t* end = (const uint8_t*)(fx->predelay + CZ_FX_PREDELAY);
    return all_zero(fx->reverb_history, sizeof fx->reverb_history) && all_zero(memories, (size_t)(end - memories));
}

extern "C" CZ_API void cz_effects_render(CzEffects* fx, const CzState* state, const int32_t* in,
                                         int32_t* out, uint32_t frames)
{
    uint32_t target = delay_target(state->tempo, state->delay_division);
    if (!fx->active) {
        if (!any_send(in, frames)) {
            render_idle(fx, state, target, in, out, frames);
            return;
        }
        fx->active = 1;
    }
    const uint16_t ring = fx->predelay_pos;
    render_active(fx, state, target, in, out, frames);
    // A stage whose tail has died away goes back to the idle path (not while the
    // scalar reference renderer is forced, which takes no shortcut). The memories
    // are looked at when the pre-delay ring has come round, a few times a second.
    // Whether the delay rests is settled at the same moments whichever path
    // runs, so that both keep the same record.
    const bool round = frames >= 4 * CZ_FX_PREDELAY || fx->predelay_pos < ring;
    if (round && !fx->delay_rest && delay_silent(fx)) fx->delay_rest = 1;
    if (round && !render_path_reference() && !any_send(in, frames) && silent(fx)) fx->active = 0;
}

extern "C" CZ_API void cz_effects_idle(CzEffects* fx, const CzState* state, uint32_t frames)
{
    idle_clocks(fx, state, delay_target(state->tempo, state->delay_division), frames);
}
