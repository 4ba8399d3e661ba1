// The pack of the lane renderer: for one render call, the sounding voices copied
// into arrays with one entry per lane, in slot order, and copied back at the end.
// The lanes own the fields they move every tick (phases, envelope values,
// increments, modulation, contributions, fades, a bypassed filter); everything
// else stays in the voice records, where the scalar code changes it.
#pragma once

#include "voice_filter.h"

#include <string.h>

namespace {

enum { LANES = CZ_VOICES };

struct PackedEnvelope {
    alignas(32) int32_t value[LANES];
    alignas(32) int32_t target[LANES];
    alignas(32) int32_t rate[LANES];
    alignas(32) int32_t falling[LANES];    // mask
    alignas(32) int32_t frozen[LANES];     // mask: holding or ended
};

struct PackedLine {
    PackedEnvelope env[3];                 // DCA, DCW, DCO
    alignas(32) int32_t ended[LANES];      // mask: the DCA has ended
    alignas(32) int32_t phase[LANES];
    alignas(32) int32_t increment[LANES];
    alignas(32) int32_t pitch[LANES];
    alignas(32) int32_t dcw_limit[LANES];
    alignas(32) int32_t mod_pitch[LANES];
    alignas(32) int32_t motion_pitch[LANES];
    alignas(32) int32_t motion_dcw[LANES];
    alignas(32) int32_t trim[LANES];       // trim + 32768
    alignas(32) int32_t wave[2][LANES];
    alignas(32) int32_t window[LANES];     // & 7
    alignas(32) int32_t ring[LANES];       // mask
    alignas(32) int32_t subtract[LANES];   // mask
    alignas(32) int32_t mod_type[LANES];
    alignas(32) int32_t noise[LANES];      // this tick's noise draw
    alignas(32) int32_t level_index[LANES];   // the DCA index the level is for
    alignas(32) int32_t level[LANES];         // cz_volume[level_index]
    // Whether any lane needs the trim, ring or subtraction at all.
    bool trimmed, ringed, subtracted;
};

struct Pack {
    PackedLine lines[2];
    alignas(32) int32_t live[LANES];       // mask: the voice sounds
    alignas(32) int32_t two[LANES];        // mask: the second line sounds
    alignas(32) int32_t bypass[LANES];     // mask: the voice filter passes straight through
    alignas(32) int32_t mute[LANES];       // mask
    alignas(32) int32_t reconfigured[LANES];   // mask
    alignas(32) int32_t fade[LANES];
    alignas(32) int32_t volume[LANES];
    alignas(32) int32_t left_gain[LANES];  // pan share x 1/63
    alignas(32) int32_t right_gain[LANES]; // pan share x 1/64
    alignas(32) int32_t send1[LANES];
    alignas(32) int32_t send2[LANES];
    alignas(32) int32_t contribution[CZ_OUTPUTS][LANES];   // as at the start of the call; at the end, as left
    alignas(32) int32_t mixed[LANES];      // the last sum that went into the mix
    alignas(32) int32_t filter_state[2][LANES];   // bypassed voices only
    alignas(32) int32_t filter_coeff[LANES];      // bypassed voices only
    alignas(32) int32_t sum[LANES];               // the voice sum h, for scalar filtering
    uint8_t slot[LANES];
    unsigned voices;                       // lanes holding a voice
    unsigned count;                        // lanes computed: voices rounded up to the width
    // Whether any lane is panned off centre, sends, is muted or fades in.
    bool panned, sending[2], muting, fading;
    bool jumping;                          // a reconfigured voice jumped this tick
};

inline int32_t mask(unsigned b) { return -(int32_t)(b != 0); }
inline CzEnvelope& envelope_of(CzLine& line, int kind) { return kind == 0 ? line.dca : kind == 1 ? line.dcw : line.dco; }
inline const CzEnvelope& envelope_of(const CzLine& line, int kind) { return kind == 0 ? line.dca : kind == 1 ? line.dcw : line.dco; }

void load_envelope(PackedEnvelope& e, unsigned i, const CzEnvelope& env)
{
    e.value[i] = (int32_t)env.value;
    e.target[i] = (int32_t)env.target;
    e.rate[i] = (int32_t)env.rate;
    e.falling[i] = mask(env.falling);
    e.frozen[i] = mask(env.holding || env.ended);
}

void load_pitch(PackedLine& p, unsigned i, const CzLine& line)
{
    p.pitch[i] = line.pitch;
    p.increment[i] = (int32_t)line.increment;
    p.dcw_limit[i] = line.dcw_limit;
}

void load_line(PackedLine& p, unsigned i, const CzLine& line)
{
    for (int kind = 0; kind < 3; ++kind) load_envelope(p.env[kind], i, envelope_of(line, kind));
    p.ended[i] = mask(line.dca.ended);
    p.phase[i] = (int32_t)line.phase;
    load_pitch(p, i, line);
    p.mod_pitch[i] = line.mod_pitch;
    p.motion_pitch[i] = line.motion_pitch;
    p.motion_dcw[i] = line.motion_dcw;
    p.trim[i] = line.trim + 32768;
    p.wave[0][i] = line.wave[0] & 7;
    p.wave[1][i] = line.wave[1] & 7;
    p.window[i] = line.window & 7;
    p.ring[i] = mask(line.ring);
    p.subtract[i] = mask(line.subtract);
    p.mod_type[i] = line.mod_type;
    p.noise[i] = 0;
    p.level_index[i] = -1;   // read at the first tick
    p.level[i] = 0;
}

// A lane nobody plays: silent and frozen.
void clear_lane(Pack& p, unsigned i)
{
    static const CzLine quiet = {};
    load_line(p.lines[0], i, quiet);
    load_line(p.lines[1], i, quiet);
    p.live[i] = p.two[i] = p.bypass[i] = p.mute[i] = p.reconfigured[i] = 0;
    p.fade[i] = p.volume[i] = p.left_gain[i] = p.right_gain[i] = p.send1[i] = p.send2[i] = 0;
    for (int k = 0; k < CZ_OUTPUTS; ++k) p.contribution[k][i] = 0;
    p.mixed[i] = p.filter_state[0][i] = p.filter_state[1][i] = p.filter_coeff[i] = 0;
    p.slot[i] = 0;
}

void load_bypass(Pack& p, unsigned i, const CzState* state, const CzVoice& voice)
{
    p.bypass[i] = mask(voice_filter_bypassed(state, &voice));
    p.filter_state[0][i] = voice.filter_state[0];
    p.filter_state[1][i] = voice.filter_state[1];
    p.filter_coeff[i] = voice.filter_coeff;
}

void load_voice(Pack& p, unsigned i, const CzState* state, unsigned slot)
{
    const CzVoice& voice = state->voices[slot];
    const CzChannel& ch = state->channels[voice.channel];
    p.slot[i] = (uint8_t)slot;
    load_line(p.lines[0], i, voice.lines[0]);
    load_line(p.lines[1], i, voice.lines[1]);
    p.live[i] = -1;
    p.two[i] = mask(voice.line_count > 1);
    load_bypass(p, i, state, voice);
    p.mute[i] = mask(ch.mute);
    p.reconfigured[i] = mask(voice.reconfigured);
    p.fade[i] = voice.fade;
    p.volume[i] = ch.volume;
    const int32_t pan = ch.pan;
    p.left_gain[i] = pan <= 64 ? 63 : 127 - pan;
    p.right_gain[i] = pan < 64 ? pan : 64;
    p.send1[i] = ch.send1;
    p.send2[i] = ch.send2;
    for (int k = 0; k < CZ_OUTPUTS; ++k) p.contribution[k][i] = voice.contribution[k];
    p.mixed[i] = 0;
}

void summarise(PackedLine& L, const Pack& p, unsigned voices, int index)
{
    L.trimmed = L.ringed = L.subtracted = false;
    for (unsigned i = 0; i < voices; ++i) {
        if (index == 1 && !p.two[i]) continue;
        L.trimmed = L.trimmed || L.trim[i] != 32768;
        L.ringed = L.ringed || L.ring[i];
        L.subtracted = L.subtracted || L.subtract[i];
    }
}

void pack(Pack& p, const CzState* state, unsigned width)
{
    unsigned n = 0;
    for (unsigned slot = 0; slot < state->voice_limit; ++slot)
        if (state->voices[slot].active) load_voice(p, n++, state, slot);
    p.voices = n;
    p.count = (n + width - 1) / width * width;
    for (unsigned i = n; i < p.count; ++i) {
        clear_lane(p, i);
        // Padding plays the first voice's waves and windows, so it does not
        // spoil a group in which every voice plays the same.
        for (int index = 0; index < 2 && n > 0; ++index) {
            PackedLine& L = p.lines[index];
            L.wave[0][i] = L.wave[0][0];
            L.wave[1][i] = L.wave[1][0];
            L.window[i] = L.window[0];
        }
    }
    for (int index = 0; index < 2; ++index) summarise(p.lines[index], p, n, index);
    p.panned = p.muting = p.fading = p.sending[0] = p.sending[1] = p.jumping = false;
    for (unsigned i = 0; i < n; ++i) {
        p.panned = p.panned || p.left_gain[i] != 63 || p.right_gain[i] != 64;
        p.sending[0] = p.sending[0] || p.send1[i] != 0;
        p.sending[1] = p.sending[1] || p.send2[i] != 0;
        p.muting = p.muting || p.mute[i];
        p.fading = p.fading || p.fade[i] != 0;
    }
}

// The fields the lanes move, back into the voice records.
void store_line(const PackedLine& p, unsigned i, CzLine& line)
{
    line.dca.value = (uint32_t)p.env[0].value[i];
    line.dcw.value = (uint32_t)p.env[1].value[i];
    line.dco.value = (uint32_t)p.env[2].value[i];
    line.phase = (uint32_t)p.phase[i];
    line.increment = (uint32_t)p.increment[i];
    line.dcw_limit = (uint16_t)p.dcw_limit[i];
    line.mod_pitch = (int16_t)p.mod_pitch[i];
}

void unpack(const Pack& p, CzState* state)
{
    for (unsigned i = 0; i < p.voices; ++i) {
        CzVoice& voice = state->voices[p.slot[i]];
        store_line(p.lines[0], i, voice.lines[0]);
        store_line(p.lines[1], i, voice.lines[1]);
        voice.fade = (uint8_t)p.fade[i];
        voice.reconfigured = p.reconfigured[i] ? 1 : 0;
        for (int k = 0; k < CZ_OUTPUTS; ++k) voice.contribution[k] = p.contribution[k][i];
        if (p.bypass[i]) {
            voice.filter_state[0] = p.filter_state[0][i];
            voice.filter_state[1] = p.filter_state[1][i];
            voice.filter_coeff = (uint16_t)p.filter_coeff[i];
        }
    }
}

// vibrato_step reads the pitch inputs from the voice records and writes the
// pitch, increment and DCW limit there.
void vibrato_lanes(Pack& p, CzState* state)
{
    for (unsigned i = 0; i < p.voices; ++i) {
        if (!p.live[i]) continue;
        CzVoice& voice = state->voices[p.slot[i]];
        for (int index = 0; index < 2; ++index) {
            voice.lines[index].dco.value = (uint32_t)p.lines[index].env[ENV_DCO].value[i];
            voice.lines[index].mod_pitch = (int16_t)p.lines[index].mod_pitch[i];
        }
    }
    vibrato_step(state);
    for (unsigned i = 0; i < p.voices; ++i) {
        if (!p.live[i]) continue;
        const CzVoice& voice = state->voices[p.slot[i]];
        for (int index = 0; index < 2; ++index) load_pitch(p.lines[index], i, voice.lines[index]);
    }
}

} // namespace
