// Envelope stepping, inline for the renderer's inner loop.
#pragma once

#include "internal.h"

static CZ_INLINE unsigned envelope_tick(CzEnvelope* env)
{
    if (env->value == env->target) return env->value;
    if (env->falling) {
        if (env->value < env->target || env->value - env->target <= env->rate) env->value = env->target;
        else env->value -= env->rate;
    } else {
        if (env->value > env->target || env->target - env->value <= env->rate) env->value = env->target;
        else env->value += env->rate;
    }
    return env->value;
}

// An envelope that has reached its target ends, holds at a sustain step while
// the key is down, or moves on to its next step.
static CZ_INLINE void envelope_arrive(CzEnvelope* env, const CzVoice* voice, const CzLine* line, int kind)
{
    if (env->step >= env->end) {
        env->ended = 1;
    } else if (env->sustain && voice->gate != 0) {
        env->holding = 1;
    } else {
        env->step += 1;
        envelope_enter(env, voice, line, kind);
    }
}

static CZ_INLINE void envelope_run(CzEnvelope* env, const CzVoice* voice, const CzLine* line, int kind)
{
    if (env->holding || env->ended) return;
    envelope_tick(env);
    if (env->value == env->target) envelope_arrive(env, voice, line, kind);
}
