// The effects stage: dry pass-through plus the delay and reverb returns, which
// run once every fourth frame and are interpolated back to the frame rate.
#include <string.h>

#include "fx_internal.h"

extern "C" CZ_API void cz_effects_clear(CzEffects* fx)
{
    memset(fx, 0, sizeof *fx);
    fx->tank_lfo[1] = 0x4000;
}

static inline int32_t sat32(int64_t x)
{
    return x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : (int32_t)x;
}

static int any_send(const int32_t* in, uint32_t frames)
{
    for (uint32_t n = 0; n < frames; ++n, in += 6)
        if (in[2] | in[3] | in[4] | in[5]) return 1;
    return 0;
}

// Until the first send arrives only the clocks run, so that the effects start
// in step with a core that was never idle.
static void render_idle(CzEffects* fx, const CzState* state, uint32_t target,
                        const int32_t* in, int32_t* out, uint32_t frames)
{
    for (uint32_t n = 0; n < frames; ++n, in += 6, out += 2) {
        if (++fx->phase == 4) {
            fx->phase = 0;
            delay_idle(fx, state, target);
            reverb_idle(fx, state);
        }
        out[0] = sat32(128 * (int64_t)in[0]);
        out[1] = sat32(128 * (int64_t)in[1]);
    }
}

// The return between two ticks: prev + (out - prev) * phase / 4, x 8.
static inline int64_t glide(int32_t prev, int32_t now, unsigned phase)
{
    return 8 * ((int64_t)prev + (((int64_t)now - prev) * phase) / 4);
}

static void render_active(CzEffects* fx, const CzState* state, uint32_t target,
                          const int32_t* in, int32_t* out, uint32_t frames)
{
    for (uint32_t n = 0; n < frames; ++n, in += 6, out += 2) {
        unsigned pos = fx->history_pos;
        fx->reverb_history[pos] = sat32((int64_t)in[2] + in[3]);
        fx->delay_history[pos] = sat32((int64_t)in[4] + in[5]);

        if (++fx->phase == 4) {
            fx->phase = 0;
            int64_t r = fx_decimate(fx->reverb_history, pos);
            int64_t e = fx_decimate(fx->delay_history, pos);
            delay_tick(fx, state, target, e);
            reverb_tick(fx, state, r);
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
    render_active(fx, state, target, in, out, frames);
}
