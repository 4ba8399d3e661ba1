// Voice slots: choosing a slot for a new note, configuring its lines from the
// tone, releasing it, and the voice limit.
#include "cutoff.h"
#include "internal.h"
#include "notes.h"
#include "core/sequencer/hooks.h"

#include <string.h>

// The result is a patch block index, which voice_configure multiplies by CZ_LINE_STRIDE; mode 2
// gives 0 for both lines.
static unsigned line_block(unsigned mode, unsigned line)
{
    // Mode 0 plays line 1, mode 1 line 2, mode 2 line 1 twice, mode 3 lines 1 and 2.
    return mode == 1 || (mode == 3 && line == 1);
}

// The clamp to 29..89 keeps the table index within 0..60: pitch 30720 gives n = 60 and entry 31,
// while pitch 0 is raised to 29 and reads entry 0.
static unsigned key_curve(unsigned pitch)
{
    unsigned n = pitch / 512;
    if (n > 89) n = 89;
    if (n < 29) n = 29;
    return cz_key_curve[n - 29];
}

// Works from the voice's own patch copy, so note_start has to fill voice->patch before calling
// this.
void voice_configure(CzState* state, CzVoice* voice)
{
    const CzPatch* patch = &voice->patch;
    const uint8_t* bytes = (const uint8_t*)patch;
    const unsigned mode = patch->line_octave & 3;
    const unsigned modulation = patch->dco1_wave[1];

    voice->line_count = (patch->line_octave & 2) ? 2 : 1;
    for (unsigned i = 0; i < voice->line_count; ++i) {
        CzLine* line = &voice->lines[i];
        const unsigned block = line_block(mode, i);
        const uint8_t* b = bytes + block * CZ_LINE_STRIDE;
        // The high byte comes first. Bits 15-13 are the first wave, 12-10 the second, used only if
        // bit 9 is set, and 8-6 the window: 0x56C0 gives waves 2 and 5 and window 3.
        const unsigned word = ((unsigned)b[CZ_OFF_WAVE] << 8) | b[CZ_OFF_WAVE + 1];
        line->block = (uint8_t)block;
        line->wave[0] = (uint8_t)(word >> 13);
        line->wave[1] = (word & 0x200) ? (uint8_t)((word >> 10) & 7) : line->wave[0];
        line->window = (uint8_t)((word >> 6) & 7);
        // Ring, mod_type and subtract apply to the second line only and come from dco1_wave
        // whichever block that line plays; the first line gets zeros.
        line->ring = i == 1 ? (modulation >> 5) & 1 : 0;
        line->mod_type = i == 1 ? (modulation >> 3) & 3 : 0;
        line->subtract = i == 1 ? (modulation >> 2) & 1 : 0;

        line_base_pitch(state, voice, line, i);
        cz_pitch_update(line);

        // Needs line->pitch, so it has to follow the pitch calls above.
        const unsigned curve = key_curve(line->pitch);
        line->dca_key = (uint8_t)(b[CZ_OFF_DCA_KEY_AMOUNT] * curve / 256);
        line->dcw_key = (uint8_t)(b[CZ_OFF_DCW_KEY_AMOUNT] * curve / 256);

        CzEnvelope* envs[3] = {&line->dca, &line->dcw, &line->dco};
        for (int kind = ENV_DCA; kind <= ENV_DCO; ++kind) {
            CzEnvelope* env = envs[kind];
            env->end = (uint8_t)envelope_end(patch, block, kind);
            // The step is lowered but not reset here. After note_start's memset it is 0; a voice
            // configured again with a shorter envelope must not point past the new end.
            if (env->step > env->end) env->step = env->end;
            envelope_enter(env, voice, line, kind);
            // Cleared after envelope_enter, so both flags are 0 whatever that call left in them.
            env->holding = 0;
            env->ended = 0;
        }
    }
}

// The voice stays active while its envelopes run out, so its slot remains taken, but gate 0 makes
// it the first choice for steal_slot.
void voice_release(CzVoice* voice)
{
    voice->gate = 0;
    voice->track = 0;
    for (unsigned i = 0; i < voice->line_count; ++i) {
        CzLine* line = &voice->lines[i];
        envelope_release(&line->dca, voice, line, ENV_DCA);
        envelope_release(&line->dcw, voice, line, ENV_DCW);
        envelope_release(&line->dco, voice, line, ENV_DCO);
    }
}

// Unsigned subtraction keeps ages right when the serial wraps: state serial 2 and voice serial
// 0xFFFFFFFF give age 3.
static uint32_t voice_age(const CzState* state, const CzVoice* voice) { return state->serial - voice->serial; }

static unsigned dca_level(const CzVoice* voice)
{
    unsigned sum = 0;
    for (unsigned i = 0; i < voice->line_count; ++i) sum += voice->lines[i].dca.value >> 16;
    return sum;
}

// Steal order: among released voices the quietest (then oldest); else the oldest of all.
static int steal_slot(CzState* state, unsigned limit)
{
    int best = -1;
    for (unsigned i = 0; i < limit; ++i) {
        const CzVoice* v = &state->voices[i];
        // Gate 1 (held) and gate 2 (note off deferred by sustain) both count as not released.
        if (v->gate != 0) continue;
        if (best < 0) { best = (int)i; continue; }
        const CzVoice* b = &state->voices[best];
        const unsigned lv = dca_level(v), lb = dca_level(b);
        if (lv < lb || (lv == lb && voice_age(state, v) >= voice_age(state, b))) best = (int)i;
    }
    if (best < 0) {
        best = 0;
        for (unsigned i = 1; i < limit; ++i)
            if (voice_age(state, &state->voices[i]) >= voice_age(state, &state->voices[best])) best = (int)i;
    }
    state->steals += 1;
    return best;
}

// Reuse of a sounding voice comes first, then a free slot, then stealing, all below the voice
// limit.
static int choose_slot(CzState* state, unsigned channel, unsigned note, unsigned live)
{
    const unsigned limit = state->voice_limit;
    for (unsigned i = 0; i < limit; ++i) {
        const CzVoice* v = &state->voices[i];
        if (!v->active || v->channel != channel) continue;
        // In channel mode 1 a channel's active voice is reused for any note. Otherwise note and
        // live flag must both match, so a live note and a cz_note_on note of the same pitch keep
        // separate slots.
        if (state->channel_mode == 1 || (v->note == note && v->live == live)) return (int)i;
    }
    for (unsigned i = 0; i < limit; ++i)
        if (!state->voices[i].active) return (int)i;
    return steal_slot(state, limit);
}

// A voice that is cut off hands its last output to the residual, which decays
// smoothly, and the new voice fades in, so stealing does not click.
static void voice_hand_over(CzState* state, CzVoice* voice)
{
    voice->fade = 0;
    if (!voice->active) return;
    for (int k = 0; k < CZ_OUTPUTS; ++k) {
        // Added rather than assigned, because an earlier cut-off voice may still be decaying in
        // the residual.
        state->residual[k] += voice->contribution[k];
        // A voice whose outputs were all 0 leaves nothing to blend with, so fade stays 0.
        if (voice->contribution[k] != 0) voice->fade = 128;
    }
}

void note_start(CzState* state, unsigned channel, unsigned note, unsigned velocity, unsigned live)
{
    // Beyond this range check, velocity only separates note on from note off; it is not stored in
    // the voice.
    if (channel >= CZ_CHANNELS || note > 127 || velocity > 127) return;
    if (velocity == 0) {
        cz_note_off(state, channel, note);
        return;
    }
    CzVoice* voice = &state->voices[choose_slot(state, channel, note, live)];
    // Must run before the memset, which wipes the old contribution; the fade it sets is saved and
    // put back for the same reason.
    voice_hand_over(state, voice);
    const uint8_t fade = voice->fade;
    CzChannel* ch = &state->channels[channel];

    memset(voice, 0, sizeof *voice);
    voice->patch = ch->patch;
    voice->active = 1;
    voice->gate = 1;
    voice->channel = (uint8_t)channel;
    voice->note = (uint8_t)note;
    voice->live = (uint8_t)live;
    voice->fade = fade;
    // Incremented first, so the newest voice has age 0 and each older one a larger age.
    state->serial += 1;
    voice->serial = state->serial;
    voice_configure(state, voice);

    // The filter starts at its target values instead of gliding there from the zeros of the
    // memset. A filter value of 200 gives cutoff 100, table entry 27 and full mix 1024; values 0
    // and 1 give cutoff 0, which is off.
    const unsigned cutoff = ch->filter >> 1;
    voice->filter_coeff = cutoff_alpha[127 - cutoff];
    voice->filter_mix = cutoff ? 1024 : 0;

    // Vibrato belongs to the channel, so a new note restarts the delay and phase for the notes
    // already sounding on it too.
    CzVibrato* vib = &state->vibrato[channel];
    vib->delay = (uint16_t)cz_u16le(ch->patch.vibrato_delay_time);
    vib->phase = 0;
    vib->output = 0;
}

static void note_off_matching(CzState* state, unsigned channel, unsigned note, int live_only)
{
    for (unsigned i = 0; i < CZ_VOICES; ++i) {
        CzVoice* v = &state->voices[i];
        if (!v->active || !v->gate || v->channel != channel || v->note != note) continue;
        if (live_only && !v->live) continue;
        // With sustain on, the envelopes are left alone and gate 2 only marks the note off as
        // pending.
        if (state->sustain[channel]) v->gate = 2;
        else voice_release(v);
    }
}

// Releases only voices started with a nonzero live flag; the same pitch started through
// cz_note_on, which passes 0, plays on.
void live_note_off(CzState* state, unsigned channel, unsigned note)
{
    if (channel >= CZ_CHANNELS) return;
    record_release(state, channel, note);
    note_off_matching(state, channel, note, 1);
}

extern "C" void cz_note_on(CzState* state, unsigned channel, unsigned note, unsigned velocity)
{
    note_start(state, channel, note, velocity, 0);
}

extern "C" void cz_note_off(CzState* state, unsigned channel, unsigned note)
{
    if (channel >= CZ_CHANNELS) return;
    note_off_matching(state, channel, note, 0);
}

extern "C" int cz_active(const CzState* state)
{
    // No slot from the voice limit up can be sounding: notes start below it,
    // and lowering it cuts the voices above.
    int count = 0;
    for (unsigned i = 0; i < state->voice_limit; ++i) count += state->voices[i].active != 0;
    return count;
}

// Returns the limit actually set: 0 becomes 1, so choose_slot always has a slot to give, and
// anything above CZ_VOICES becomes CZ_VOICES.
extern "C" int cz_voice_limit_set(CzState* state, unsigned n)
{
    const unsigned limit = n == 0 ? 1 : n > CZ_VOICES ? (unsigned)CZ_VOICES : n;
    if (limit == state->voice_limit) return (int)limit;
    for (unsigned i = limit; i < CZ_VOICES; ++i) {
        CzVoice* v = &state->voices[i];
        if (!v->active) continue;
        // As in voice_hand_over, the last output moves to the residual and decays there instead of
        // stopping at once.
        for (int k = 0; k < CZ_OUTPUTS; ++k) state->residual[k] += v->contribution[k];
        v->active = 0;
        v->gate = 0;
    }
    state->voice_limit = (uint8_t)limit;
    return (int)limit;
}
