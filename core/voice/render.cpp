// The renderer: 40 000 ticks a second mixed into six outputs, delivered at
// 44 100 frames a second (400 ticks every 441 frames), each frame interpolated
// between the last two ticks.
#include "envelope.h"
#include "simd/entry.h"
#include "line.h"
#include "render_path.h"
#include "tick.h"
#include "voice_filter.h"
#include "core/sequencer/hooks.h"

#include <string.h>

static int16_t modulation_source(CzState* state, const CzLine* line, int16_t prev)
{
    if (line->mod_type == 2) return prev;
    if (line->mod_type != 3) return 0;
    return noise_draw(state);
}

// One line for one tick: its sample (before the trim), then its envelopes,
// modulation and phase move on.
static CZ_INLINE int16_t line_tick(CzState* state, CzVoice* voice, CzLine* line, int16_t prev, int32_t* h)
{
    const int16_t s = line_sample(line, prev);
    *h += line->trim ? (int32_t)s * (line->trim + 32768) / 32768 : s;

    const uint32_t dco_before = line->dco.value >> 11;
    const int16_t mod_before = line->mod_pitch;
    envelope_run(&line->dca, voice, line, ENV_DCA);
    envelope_run(&line->dcw, voice, line, ENV_DCW);
    envelope_run(&line->dco, voice, line, ENV_DCO);
    if ((state->tick_count & 7) == 0) line->mod_pitch = modulation_source(state, line, prev);
    if ((line->dco.value >> 11) != dco_before || line->mod_pitch != mod_before) cz_pitch_update(line);

    line->phase += line->increment;
    return s;
}

// The lines of one voice for one tick; returns the voice sum. The two lines are
// written out separately so each has its own, well-predicted wave dispatch.
static int32_t voice_lines(CzState* state, CzVoice* voice)
{
    int32_t h = 0;
    const int16_t first = line_tick(state, voice, &voice->lines[0], 0, &h);
    if (voice->line_count > 1) line_tick(state, voice, &voice->lines[1], first, &h);
    return h;
}

static void voice_mix(CzState* state, CzVoice* voice, int32_t h)
{
    const CzChannel* ch = &state->channels[voice->channel];
    if (ch->mute) {
        memset(voice->contribution, 0, sizeof voice->contribution);
        return;
    }
    if (voice->fade > 0) {
        h = h * (128 - voice->fade) / 128;
        voice->fade -= 1;
    }
    const int32_t o = h * ch->volume / 127;
    const int32_t pan = ch->pan;
    const int32_t left = o * (pan <= 64 ? 63 : 127 - pan) / 63;
    const int32_t right = o * (pan < 64 ? pan : 64) / 64;
    int32_t out[CZ_OUTPUTS] = {left, right, 0, 0, 0, 0};
    if (ch->send1) {
        out[2] = left * ch->send1 / 127;
        out[3] = right * ch->send1 / 127;
    }
    if (ch->send2) {
        out[4] = left * ch->send2 / 127;
        out[5] = right * ch->send2 / 127;
    }
    if (voice->reconfigured) {
        // The tone changed under a sounding voice: this tick still sounds as
        // before and the jump decays through the residual.
        for (int k = 0; k < CZ_OUTPUTS; ++k) {
            const int32_t jump = voice->contribution[k] - out[k];
            state->residual[k] += jump;
            state->current[k] += jump;
        }
    }
    for (int k = 0; k < CZ_OUTPUTS; ++k) {
        voice->contribution[k] = out[k];
        state->current[k] += out[k];
    }
    voice->reconfigured = 0;
}

static void render_voice(CzState* state, CzVoice* voice)
{
    int32_t h = voice_lines(state, voice);
    const bool finished = voice->lines[0].dca.ended && (voice->line_count < 2 || voice->lines[1].dca.ended);
    h = voice_filter(state, voice, h, finished);
    voice_mix(state, voice, h);
}

static void tick(CzState* state)
{
    memcpy(state->previous, state->current, sizeof state->previous);
    if (state->arp.mode != 0 && state->arp.count != 0 && !state->sync) arp_tick(state);
    if (state->running) sequence_tick(state);
    decay_residual(state);
    metronome_click(state);
    if (vibrato_due(state)) vibrato_step(state);
    // Notes only start below the voice limit, and lowering it cuts the voices
    // above, so no slot from the limit up can be sounding.
    for (unsigned i = 0; i < state->voice_limit; ++i)
        if (state->voices[i].active) render_voice(state, &state->voices[i]);
    state->tick_count += 1;
}

static void render_scalar(CzState* state, int32_t* out, unsigned frames)
{
    for (unsigned f = 0; f < frames; ++f, out += CZ_OUTPUTS) {
        if (frame_tick_due(state)) tick(state);
        frame_output(state, out);
    }
}

// A core with no voice and nothing left in its accumulators outputs zeros, and
// of its clocks only the frame, tick and vibrato clocks move: all of them are
// advanced at once. The arpeggiator, the transport and a click keep the
// ordinary tick running.
static bool silent(const CzState* state, unsigned voices)
{
    if (voices != 0 || state->click_left != 0) return false;
    for (int k = 0; k < CZ_OUTPUTS; ++k)
        if (state->previous[k] | state->current[k] | state->residual[k]) return false;
    return true;
}

static void skip_silent(CzState* state, unsigned frames)
{
    const uint64_t phase = (uint64_t)state->frame_phase + 400ull * frames;
    const uint64_t ticks = phase / 441;
    state->frame_phase = (uint32_t)(phase % 441);
    state->tick_count += (uint32_t)ticks;
    // One vibrato step each time the clock passes the wrap, as tick by tick.
    const uint64_t clock = state->vibrato_clock + ticks * VIBRATO_CLOCK_STEP;
    state->vibrato_clock = (uint32_t)(clock % VIBRATO_CLOCK_WRAP);
    for (uint64_t n = clock / VIBRATO_CLOCK_WRAP; n > 0; --n) vibrato_step(state);
}

static void render_silent(CzState* state, int32_t* out, unsigned frames)
{
    memset(out, 0, sizeof(int32_t) * CZ_OUTPUTS * frames);
    skip_silent(state, frames);
}

static unsigned voices_sounding(const CzState* state)
{
    unsigned voices = 0;
    for (unsigned i = 0; i < state->voice_limit; ++i) voices += state->voices[i].active != 0;
    return voices;
}

static bool arp_playing(const CzState* state)
{
    return state->arp.mode != 0 && state->arp.count != 0 && !state->sync;
}

// The arpeggiator and the transport may start voices in the middle of a call,
// which the SIMD renderers and the silent shortcut do not follow; with either
// running the scalar renderer plays the whole call.
extern "C" void cz_render_samples(CzState* state, int32_t* out, unsigned frames)
{
    if (frames == 0) return;
    RenderPath path = RENDER_SCALAR;
    if (!arp_playing(state) && !state->running) {
        const unsigned voices = voices_sounding(state);
        path = render_path_for(voices);
        // The shortcut belongs to the fast paths: a forced scalar renderer stays
        // the reference, tick by tick.
        if (!render_path_reference() && silent(state, voices)) {
            render_silent(state, out, frames);
            return;
        }
    }
    switch (path) {
#if defined(CZ_SIMD)
    case RENDER_SSE41: render_sse41(state, out, frames); return;
    case RENDER_AVX2: render_avx2(state, out, frames); return;
    case RENDER_AVX512: render_avx512(state, out, frames); return;
#endif
    default: render_scalar(state, out, frames); return;
    }
}

// An arpeggio that follows MIDI clock waits for MIDI like any other note.
extern "C" int cz_silent(const CzState* state)
{
    if (arp_playing(state) || state->running) return 0;
    for (unsigned i = 0; i < state->voice_limit; ++i)
        if (state->voices[i].active) return 0;
    return silent(state, 0);
}

// The silent shortcut of cz_render_samples() without its zeros, for a caller
// that has no use for them: 1 when taken, else 0 with the core untouched.
extern "C" int cz_skip_silent(CzState* state, unsigned frames)
{
    if (render_path_reference() || !cz_silent(state)) return 0;
    skip_silent(state, frames);
    return 1;
}

extern "C" int cz_skip_found_silent(CzState* state, unsigned frames)
{
    if (render_path_reference()) return 0;
    skip_silent(state, frames);
    return 1;
}

// Looks at up to all 64 slots from `scan` and reconfigures the first voice whose
// tone no longer matches its channel's; one per call keeps the cost bounded.
extern "C" void cz_tone_check(CzState* state)
{
    for (unsigned n = 0; n < CZ_VOICES; ++n) {
        CzVoice* voice = &state->voices[state->scan];
        state->scan = (uint8_t)((state->scan + 1) % CZ_VOICES);
        if (!voice->active) continue;
        const CzPatch* tone = &state->channels[voice->channel].patch;
        if (memcmp(&voice->patch, tone, sizeof *tone) == 0) continue;
        voice->patch = *tone;
        voice_configure(state, voice);
        voice->reconfigured = 1;
        state->reconfigures += 1;
        return;
    }
}

extern "C" void cz_render(CzState* state, int32_t* out, unsigned frames)
{
    cz_tone_check(state);
    cz_render_samples(state, out, frames);
}
