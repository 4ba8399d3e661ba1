// The pack of the SIMD renderer: for one render call, the sounding voices copied
// into arrays with one entry per voice, in slot order, and copied back at the end.
// The pack owns the fields they move every tick (phases, envelope values,
// increments, modulation, contributions, fades, a bypassed filter); everything
// else stays in the voice records, where the scalar code changes it.
#pragma once

#include "core/voice/voice_filter.h"

#include <stddef.h>
#include <string.h>

namespace {

struct PackedEnvelope {
    alignas(32) int32_t value[CZ_VOICES];
    alignas(32) int32_t target[CZ_VOICES];
    alignas(32) int32_t rate[CZ_VOICES];
    alignas(32) int32_t falling[CZ_VOICES];    // mask
    alignas(32) int32_t frozen[CZ_VOICES];     // mask: holding or ended
};

struct PackedLine {
    PackedEnvelope env[3];                     // DCA, DCW, DCO
    alignas(32) int32_t ended[CZ_VOICES];      // mask: the DCA has ended
    alignas(32) int32_t phase[CZ_VOICES];
    alignas(32) int32_t increment[CZ_VOICES];
    alignas(32) int32_t pitch[CZ_VOICES];
    alignas(32) int32_t dcw_limit[CZ_VOICES];
    alignas(32) int32_t mod_pitch[CZ_VOICES];
    alignas(32) int32_t motion_pitch[CZ_VOICES];
    alignas(32) int32_t motion_dcw[CZ_VOICES];
    alignas(32) int32_t trim[CZ_VOICES];       // trim + 32768
    alignas(32) int32_t wave[2][CZ_VOICES];
    alignas(32) int32_t window[CZ_VOICES];     // & 7
    alignas(32) int32_t ring[CZ_VOICES];       // mask
    alignas(32) int32_t subtract[CZ_VOICES];   // mask
    alignas(32) int32_t mod_type[CZ_VOICES];
    alignas(32) int32_t noise[CZ_VOICES];      // this tick's noise draw
    alignas(32) int32_t level_index[CZ_VOICES];   // the DCA index the level is for
    alignas(32) int32_t level[CZ_VOICES];         // cz_volume[level_index]
    // Whether any voice needs the trim, ring, subtraction or noise at all.
    bool trimmed, ringed, subtracted, noisy;
};

struct Pack {
    PackedLine lines[2];
    alignas(32) int32_t live[CZ_VOICES];       // mask: the voice sounds
    alignas(32) int32_t two[CZ_VOICES];        // mask: the second line sounds
    alignas(32) int32_t bypass[CZ_VOICES];     // mask: the voice filter passes straight through
    alignas(32) int32_t mute[CZ_VOICES];       // mask
    alignas(32) int32_t reconfigured[CZ_VOICES];   // mask
    alignas(32) int32_t fade[CZ_VOICES];
    alignas(32) int32_t volume[CZ_VOICES];
    alignas(32) int32_t left_gain[CZ_VOICES];  // pan share x 1/63
    alignas(32) int32_t right_gain[CZ_VOICES]; // pan share x 1/64
    alignas(32) int32_t send1[CZ_VOICES];
    alignas(32) int32_t send2[CZ_VOICES];
    alignas(32) int32_t contribution[CZ_OUTPUTS][CZ_VOICES];   // as at the start of the call; at the end, as left
    alignas(32) int32_t mixed[CZ_VOICES];      // the last sum that went into the mix
    alignas(32) int32_t filter_state[2][CZ_VOICES];   // bypassed voices only
    alignas(32) int32_t filter_coeff[CZ_VOICES];      // bypassed voices only
    alignas(32) int32_t sum[CZ_VOICES];               // the voice sum h, for scalar filtering
    alignas(32) int32_t record[CZ_VOICES];            // bytes from the first voice record to this one's
    uint8_t slot[CZ_VOICES];
    unsigned voices;                           // entries holding a voice
    unsigned count;                            // entries computed: voices rounded up to the width
    // Whether any voice is panned off centre, sends, is muted or fades in.
    bool panned, sending[2], muting, fading;
    bool jumping;                              // a reconfigured voice jumped this tick
    // Whether any voice sounds its second line; without one, lines[1] is
    // neither read nor handed back.
    bool second;
    // pack_moves (held.h) without and with modulation, -1 until asked; a
    // held run leaves what it reads alone, a full tick forgets it.
    int8_t moves[2];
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

void load_bypass(Pack& p, unsigned i, const CzState* state, const CzVoice& voice)
{
    p.bypass[i] = mask(voice_filter_bypassed(state, &voice));
    p.filter_state[0][i] = voice.filter_state[0];
    p.filter_state[1][i] = voice.filter_state[1];
    p.filter_coeff[i] = voice.filter_coeff;
}

inline Vector ones() { return Vector::splat(-1); }
inline Vector nonzero(Vector x) { return andnot(eq(x, Vector::zero()), ones()); }

// The pack reads the voice records a vector at a time, 32-bit words at the same
// offset into every voice's record, and cuts the fields that share a word out of it.
// FIELD(Record, word, field, bytes) is where `field` (of `bytes` bytes) starts
// within the 32 bits read at `word`.
template <size_t word, size_t field, size_t bytes> constexpr int byte_in_word()
{
    static_assert(field >= word && field + bytes <= word + 4, "the field lies outside the 32 bits read");
    return (int)(field - word);
}
#define FIELD(Record, word, field, bytes) byte_in_word<offsetof(Record, word), offsetof(Record, field), bytes>()

template <int byte> inline Vector u8_at(Vector w) { return srl<24>(shl<24 - 8 * byte>(w)); }
template <int byte> inline Vector u16_at(Vector w) { return srl<16>(shl<16 - 8 * byte>(w)); }
template <int byte> inline Vector s16_at(Vector w) { return sra<16>(shl<16 - 8 * byte>(w)); }
template <int byte> inline Vector flag_at(Vector w) { return nonzero(w & (int32_t)(0xFFu << 8 * byte)); }

// The 32 bits at `offset` into the records that start `at` bytes after `first`.
inline Vector read_at(const void* first, size_t offset, Vector at) { return gather_at(static_cast<const char*>(first) + offset, at); }

// The line records are read whole, 32 bytes of every voice at a time, as 32-bit
// words: LINE_WORD(offset, bytes) is the word that holds the field of `bytes`
// bytes at `offset` in the record, and offset % 4 where it starts in it.
template <size_t offset, size_t bytes> constexpr size_t word_of()
{
    static_assert(offset % 4 + bytes <= 4, "the field crosses a 32-bit word");
    return offset / 4;
}
#define LINE_WORD(offset, bytes) w[word_of<(offset), (bytes)>()]
enum { LINE_WORDS = (sizeof(CzLine) + 31) / 32 * 8 };

// load_envelope for the voices of a group, from the words of the line records;
// returns the voices whose envelope has ended.
template <size_t env> Vector envelope_from_words(PackedEnvelope& e, unsigned g, const Vector* w)
{
    constexpr size_t falling = env + offsetof(CzEnvelope, falling), holding = env + offsetof(CzEnvelope, holding);
    constexpr size_t ended = env + offsetof(CzEnvelope, ended);
    LINE_WORD(env + offsetof(CzEnvelope, value), 4).store(e.value + g);
    LINE_WORD(env + offsetof(CzEnvelope, target), 4).store(e.target + g);
    LINE_WORD(env + offsetof(CzEnvelope, rate), 4).store(e.rate + g);
    flag_at<falling % 4>(LINE_WORD(falling, 1)).store(e.falling + g);
    const Vector end = flag_at<ended % 4>(LINE_WORD(ended, 1));
    (flag_at<holding % 4>(LINE_WORD(holding, 1)) | end).store(e.frozen + g);
    return end;
}

// One line of a group's voices, from the line records that start at[voice]
// bytes after `first`; `sounding` marks the voices in which this line sounds,
// the ones whose trims, rings and subtractions count.
void gather_line(PackedLine& L, unsigned g, const CzLine* first, const int32_t* at, Vector sounding)
{
    Vector w[LINE_WORDS];
    for (int chunk = 0; chunk < LINE_WORDS / 8; ++chunk) read_words(reinterpret_cast<const char*>(first) + 32 * chunk, at, w + 8 * chunk);
    envelope_from_words<offsetof(CzLine, dca)>(L.env[ENV_DCA], g, w).store(L.ended + g);
    envelope_from_words<offsetof(CzLine, dcw)>(L.env[ENV_DCW], g, w);
    envelope_from_words<offsetof(CzLine, dco)>(L.env[ENV_DCO], g, w);
    LINE_WORD(offsetof(CzLine, phase), 4).store(L.phase + g);
    LINE_WORD(offsetof(CzLine, increment), 4).store(L.increment + g);
    constexpr size_t pitch = offsetof(CzLine, pitch), dcw_limit = offsetof(CzLine, dcw_limit);
    u16_at<pitch % 4>(LINE_WORD(pitch, 2)).store(L.pitch + g);
    u16_at<dcw_limit % 4>(LINE_WORD(dcw_limit, 2)).store(L.dcw_limit + g);
    constexpr size_t motion_pitch = offsetof(CzLine, motion_pitch), motion_dcw = offsetof(CzLine, motion_dcw);
    s16_at<motion_pitch % 4>(LINE_WORD(motion_pitch, 2)).store(L.motion_pitch + g);
    s16_at<motion_dcw % 4>(LINE_WORD(motion_dcw, 2)).store(L.motion_dcw + g);
    constexpr size_t trim = offsetof(CzLine, trim), mod_pitch = offsetof(CzLine, mod_pitch);
    const Vector trimmed = s16_at<trim % 4>(LINE_WORD(trim, 2));
    (trimmed + 32768).store(L.trim + g);
    L.trimmed = L.trimmed || bits(sounding & nonzero(trimmed));
    s16_at<mod_pitch % 4>(LINE_WORD(mod_pitch, 2)).store(L.mod_pitch + g);
    constexpr size_t wave0 = offsetof(CzLine, wave[0]), wave1 = offsetof(CzLine, wave[1]), window = offsetof(CzLine, window);
    (u8_at<wave0 % 4>(LINE_WORD(wave0, 1)) & 7).store(L.wave[0] + g);
    (u8_at<wave1 % 4>(LINE_WORD(wave1, 1)) & 7).store(L.wave[1] + g);
    (u8_at<window % 4>(LINE_WORD(window, 1)) & 7).store(L.window + g);
    constexpr size_t ring = offsetof(CzLine, ring), mod_type = offsetof(CzLine, mod_type), subtract = offsetof(CzLine, subtract);
    const Vector rings = flag_at<ring % 4>(LINE_WORD(ring, 1));
    rings.store(L.ring + g);
    L.ringed = L.ringed || bits(sounding & rings);
    const Vector mod_types = u8_at<mod_type % 4>(LINE_WORD(mod_type, 1));
    mod_types.store(L.mod_type + g);
    L.noisy = L.noisy || bits(sounding & eq(mod_types, Vector::splat(3)));
    const Vector subtracts = flag_at<subtract % 4>(LINE_WORD(subtract, 1));
    subtracts.store(L.subtract + g);
    L.subtracted = L.subtracted || bits(sounding & subtracts);
    Vector::zero().store(L.noise + g);
    Vector::splat(-1).store(L.level_index + g);   // read at the first tick
}

#undef LINE_WORD

// load_voice for a group of voices: the voice records that start `at` bytes after
// the first voice; `live` marks the entries that hold a voice.
void gather_voice(Pack& p, unsigned g, const CzState* state, Vector at, Vector live)
{
    const CzVoice* first = &state->voices[0];
    const Vector ids = read_at(first, offsetof(CzVoice, channel), at);
    const Vector marks = read_at(first, offsetof(CzVoice, reconfigured), at);
    const Vector filter = read_at(first, offsetof(CzVoice, filter_coeff), at);
    live.store(p.live + g);
    (live & gt(u8_at<FIELD(CzVoice, channel, line_count, 1)>(ids), Vector::splat(1))).store(p.two + g);
    const Vector reconfigured = live & flag_at<FIELD(CzVoice, reconfigured, reconfigured, 1)>(marks);
    reconfigured.store(p.reconfigured + g);
    const Vector fade = u8_at<FIELD(CzVoice, reconfigured, fade, 1)>(marks);
    fade.store(p.fade + g);
    p.fading = p.fading || bits(live & nonzero(fade));
    // Every packed voice sounds at the call's first tick, where a bypassed
    // filter takes the voice sum; the voices' filter states start there.
    for (int n = 0; n < 2; ++n) Vector::zero().store(p.filter_state[n] + g);
    Vector::zero().store(p.filter_coeff + g);
    // The contributions before the call only count for a voice that jumps.
    for (int k = 0; k < CZ_OUTPUTS; ++k)
        (bits(reconfigured) ? read_at(first, offsetof(CzVoice, contribution) + 4 * k, at) : Vector::zero()).store(p.contribution[k] + g);
    Vector::zero().store(p.mixed + g);

    const Vector channel = u8_at<FIELD(CzVoice, channel, channel, 1)>(ids) * Vector::splat((int32_t)sizeof(CzChannel));
    const Vector levels = read_at(&state->channels[0], offsetof(CzChannel, volume), channel);
    const Vector switches = read_at(&state->channels[0], offsetof(CzChannel, mute), channel);
    const Vector pan = u8_at<FIELD(CzChannel, volume, pan, 1)>(levels);
    u8_at<FIELD(CzChannel, volume, volume, 1)>(levels).store(p.volume + g);
    select(gt(pan, Vector::splat(64)), 127 - pan, Vector::splat(63)).store(p.left_gain + g);
    min_s(pan, Vector::splat(64)).store(p.right_gain + g);
    // The gains are 63 and 64 only at the centre.
    p.panned = p.panned || bits(andnot(eq(pan, Vector::splat(64)), live));
    const Vector send1 = u8_at<FIELD(CzChannel, volume, send1, 1)>(levels);
    const Vector send2 = u8_at<FIELD(CzChannel, volume, send2, 1)>(levels);
    send1.store(p.send1 + g);
    send2.store(p.send2 + g);
    p.sending[0] = p.sending[0] || bits(live & nonzero(send1));
    p.sending[1] = p.sending[1] || bits(live & nonzero(send2));
    const Vector mute = flag_at<FIELD(CzChannel, mute, mute, 1)>(switches);
    mute.store(p.mute + g);
    p.muting = p.muting || bits(live & mute);
    // voice_filter_bypassed: no cutoff (filter bits 1-7) and no wet share.
    const Vector cutoff = srl<1>(u8_at<FIELD(CzChannel, mute, filter, 1)>(switches));
    (eq(cutoff, Vector::zero()) & eq(u16_at<FIELD(CzVoice, filter_coeff, filter_mix, 2)>(filter), Vector::zero())).store(p.bypass + g);
}

#undef FIELD

void pack(Pack& p, const CzState* state, unsigned width)
{
    unsigned n = 0;
    for (unsigned slot = 0; slot < state->voice_limit; ++slot)
        if (state->voices[slot].active) {
            p.slot[n] = (uint8_t)slot;
            p.record[n] = (int32_t)(slot * sizeof(CzVoice));
            p.live[n++] = -1;
        }
    p.voices = n;
    p.count = (n + width - 1) / width * width;
    // Padding entries read the first voice, silent: they play its waves and
    // windows, so they do not spoil a group in which every voice plays the same.
    for (unsigned i = n; i < p.count; ++i) {
        p.slot[i] = p.slot[0];
        p.record[i] = p.record[0];
        p.live[i] = 0;
    }
    // Whether any voice needs a trim, ring, subtraction, pan, send, mute or fade.
    p.panned = p.muting = p.fading = p.sending[0] = p.sending[1] = p.jumping = false;
    for (PackedLine& L : p.lines) L.trimmed = L.ringed = L.subtracted = L.noisy = false;
    p.second = false;
    p.moves[0] = p.moves[1] = -1;
    for (unsigned g = 0; g < p.count; g += Vector::width) {
        const Vector at = Vector::load(p.record + g), live = Vector::load(p.live + g);
        gather_voice(p, g, state, at, live);
        gather_line(p.lines[0], g, &state->voices[0].lines[0], p.record + g, live);
        p.second = p.second || bits(Vector::load(p.two + g));
    }
    if (!p.second) return;
    for (unsigned g = 0; g < p.count; g += Vector::width)
        gather_line(p.lines[1], g, &state->voices[0].lines[1], p.record + g, Vector::load(p.two + g));
}

// The fields the pack moves, back into the voice records.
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
        if (p.second) store_line(p.lines[1], i, voice.lines[1]);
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
void vibrato_packed(Pack& p, CzState* state)
{
    for (unsigned i = 0; i < p.voices; ++i) {
        if (!p.live[i]) continue;
        CzVoice& voice = state->voices[p.slot[i]];
        for (int index = 0; index < 1 + p.second; ++index) {
            voice.lines[index].dco.value = (uint32_t)p.lines[index].env[ENV_DCO].value[i];
            voice.lines[index].mod_pitch = (int16_t)p.lines[index].mod_pitch[i];
        }
    }
    vibrato_step(state);
    for (unsigned i = 0; i < p.voices; ++i) {
        if (!p.live[i]) continue;
        const CzVoice& voice = state->voices[p.slot[i]];
        for (int index = 0; index < 1 + p.second; ++index) load_pitch(p.lines[index], i, voice.lines[index]);
    }
}

} // namespace
