// The eight-step envelope generators of a line: DCA (amplitude), DCW (wave shape)
// and DCO (pitch). Values are raw units: DCA level L is L * 2^18, DCW level
// L * 2^19, DCO level L * 2^16 (fine, below 64) or (L - 64) * 2^21 (coarse).
#include "envelope.h"

static const uint8_t* envelope_bytes(const CzPatch* patch, unsigned block, int kind)
{
    static const uint8_t end_offsets[3] = {CZ_OFF_DCA_END, CZ_OFF_DCW_END, CZ_OFF_DCO_END};
    return (const uint8_t*)patch + block * CZ_LINE_STRIDE + end_offsets[kind];
}

unsigned envelope_end(const CzPatch* patch, unsigned block, int kind)
{
    // An end byte above 7 would send the step pointer outside the tone record.
    unsigned end = envelope_bytes(patch, block, kind)[0];
    return end > 7 ? 7 : end;
}

static unsigned min_u(unsigned a, unsigned b) { return a < b ? a : b; }

void envelope_enter(CzEnvelope* env, const CzVoice* voice, const CzLine* line, int kind)
{
    const uint8_t* bytes = envelope_bytes(&voice->patch, line->block, kind);
    const unsigned rate_byte = bytes[1 + 2 * env->step];
    const unsigned level_byte = bytes[2 + 2 * env->step];
    const bool before_end = env->step < env->end;
    const unsigned level = level_byte & 127;
    unsigned code = before_end ? rate_byte : (rate_byte | 128);

    env->sustain = (level_byte & 128) && before_end;
    if (kind == ENV_DCA) {
        const unsigned r = (rate_byte & 127) + line->dca_key;
        code = before_end ? (rate_byte & 128) + min_u(r, 127) : 128 + min_u(r, 102);
        env->target = before_end ? level << 18 : 0;
    } else if (kind == ENV_DCW) {
        unsigned v = level > line->dcw_key ? level - line->dcw_key : 0;
        // A resonance wave never closes completely, so its window keeps a trace of tone.
        if (v <= 6 && (line->wave[0] == 6 || line->wave[1] == 6)) v = 7;
        env->target = before_end ? v << 19 : 7u << 19;
    } else {
        unsigned v = level;
        if (line->pitch >= 18432) v = min_u(v, cz_pitch_limit[min_u(line->pitch / 512, 113) - 36]);
        env->target = before_end ? ((v % 64) << 16) << (v >= 64 ? 5 : 0) : 0;
    }
    env->falling = (code >> 7) & 1;
    env->rate = (8u + (code & 7)) << ((code / 8) & 15);
}

extern "C" unsigned cz_envelope_tick(CzEnvelope* env) { return envelope_tick(env); }

void envelope_release(CzEnvelope* env, const CzVoice* voice, const CzLine* line, int kind)
{
    if (env->holding) env->step = env->step + 1 < env->end ? env->step + 1 : env->end;
    else env->step = env->end;
    envelope_enter(env, voice, line, kind);
    env->holding = 0;
    env->ended = 0;
}
