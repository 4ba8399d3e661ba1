// The renderer: 40 000 ticks a second mixed into six outputs, delivered at
// 44 100 frames a second (400 ticks every 441 frames), each frame interpolated
// between the last two ticks.
#include "cutoff.h"
#include "envelope.h"
#include "line.h"
#include "core/sequencer/hooks.h"

#include <string.h>

enum {
    VIBRATO_CLOCK_STEP = 10000000,
    VIBRATO_CLOCK_WRAP = 3276480000u,   // about 122.08 vibrato steps a second
    CLICK_ACCENT_STEP = 754975,         // 1800 Hz
    CLICK_STEP = 503316                 // 1200 Hz
};

// Rounded to nearest, halves away from zero.
static int32_t div_round(int64_t x, int64_t n)
{
    return (int32_t)(x >= 0 ? (x + n / 2) / n : -((-x + n / 2) / n));
}

// Moves value 1/32 of the way to target, the step rounded away from zero.
static uint16_t glide(uint16_t value, int32_t target)
{
    const int32_t diff = target - value;
    const int32_t step = diff >= 0 ? (diff + 31) / 32 : -((-diff + 31) / 32);
    return (uint16_t)(value + step);
}

static void decay_residual(CzState* state)
{
    for (int k = 0; k < CZ_OUTPUTS; ++k) {
        const int32_t r = state->residual[k];
        state->current[k] = r;
        state->residual[k] = r >= 0 ? r - (int32_t)(((int64_t)r + 31) / 32) : r + (int32_t)((31 - (int64_t)r) / 32);
    }
}

static void metronome_click(CzState* state)
{
    if (state->click_left == 0) return;
    const int32_t n = state->click_left;
    const int32_t b = (state->click_phase >> 16) & 255;
    const int32_t tri = b < 64 ? b : b < 192 ? 128 - b : b - 256;
    const int32_t c = n * tri / (state->click_accent ? 256 : 512);
    state->current[0] += c;
    state->current[1] += c;
    state->click_phase += state->click_accent ? CLICK_ACCENT_STEP : CLICK_STEP;
    state->click_left -= 1;
}

static int16_t modulation_source(CzState* state, const CzLine* line, int16_t prev)
{
    if (line->mod_type == 2) return prev;
    if (line->mod_type != 3) return 0;
    uint32_t x = state->noise;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state->noise = x;
    return (int16_t)(x & 0x4000);   // 0 or 32 semitones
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

// Two one-pole stages at 40 kHz; the coefficient and the wet share glide so
// controller 74 never steps the sound.
static int32_t voice_filter(const CzState* state, CzVoice* voice, int32_t h, bool finished)
{
    const unsigned cutoff = state->channels[voice->channel].filter >> 1;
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
    state->vibrato_clock += VIBRATO_CLOCK_STEP;
    if (state->vibrato_clock >= VIBRATO_CLOCK_WRAP) {
        state->vibrato_clock -= VIBRATO_CLOCK_WRAP;
        vibrato_step(state);
    }
    // Notes only start below the voice limit, and lowering it cuts the voices
    // above, so no slot from the limit up can be sounding.
    for (unsigned i = 0; i < state->voice_limit; ++i)
        if (state->voices[i].active) render_voice(state, &state->voices[i]);
    state->tick_count += 1;
}

extern "C" void cz_render_samples(CzState* state, int32_t* out, unsigned frames)
{
    for (unsigned f = 0; f < frames; ++f, out += CZ_OUTPUTS) {
        state->frame_phase += 400;
        if (state->frame_phase >= 441) {
            state->frame_phase -= 441;
            tick(state);
        }
        for (int k = 0; k < CZ_OUTPUTS; ++k) {
            const int64_t span = (int64_t)state->current[k] - state->previous[k];
            out[k] = state->previous[k] + (int32_t)(span * state->frame_phase / 441);
        }
    }
}

// Looks at up to all 64 slots from `scan` and reconfigures the first voice whose
// tone no longer matches its channel's; one per call keeps the cost bounded.
static void tone_check(CzState* state)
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
    tone_check(state);
    cz_render_samples(state, out, frames);
}
