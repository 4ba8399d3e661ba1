// Core initialisation and the MIDI input of a tone core.
#include "notes.h"
#include "core/cz_bank.h"
#include "core/cz_sequencer.h"
#include "core/sequencer/hooks.h"

#include <string.h>

extern "C" void cz_init(CzState* state)
{
    // Whatever is not set below starts at zero: transport stopped, no voice active, channel mode
    // 0, empty accumulators.
    memset(state, 0, sizeof *state);
    state->voice_limit = 32;
    // The seed must not be zero: a xorshift step maps zero to zero, so noise_draw would return 0
    // forever.
    state->noise = 0x435A3131;
    state->metronome = 1;
    arp_defaults(&state->arp);
    state->tempo = 124;
    state->reverb_level = 96;
    state->reverb_time = 82;
    state->delay_level = 96;
    state->delay_feedback = 55;
    state->delay_division = 4;
    for (unsigned c = 0; c < CZ_CHANNELS; ++c) {
        CzChannel* ch = &state->channels[c];
        // With an empty bank the patch stays all zero from the memset.
        if (cz_bank_count > 0) cz_bank_read(0, &ch->patch);
        memset(ch->index, 0xFF, sizeof ch->index);
        ch->volume = 100;
        ch->pan = 64;
        ch->length = 128;
        // Bit 0 is the vibrato switch and the bits above hold 127 minus controller 74, so 1 means
        // vibrato on and controller 74 at 127.
        ch->filter = 1;
        ch->bend_range = 2;
        state->vibrato[c].enabled = 1;
    }
}

// Drops every voice at once, without its release. The accumulators must go too: the renderer
// interpolates between previous and current and lets the residual decay, so old sound would
// otherwise linger after the voices are gone.
extern "C" void cz_panic(CzState* state)
{
    arp_clear(state);
    state->click_left = 0;
    record_finish(state, CZ_CHANNELS, 0);
    for (unsigned i = 0; i < CZ_VOICES; ++i) {
        state->voices[i].active = 0;
        state->voices[i].gate = 0;
    }
    memset(state->sustain, 0, sizeof state->sustain);
    memset(state->previous, 0, sizeof state->previous);
    memset(state->current, 0, sizeof state->current);
    memset(state->residual, 0, sizeof state->residual);
}

static bool arp_owns(const CzState* state, unsigned channel)
{
    return state->arp.mode != 0 && state->arp.channel == channel;
}

// Controllers 120 (cut) and 123 (release) empty a channel.
static void channel_silence(CzState* state, unsigned channel, bool cut)
{
    if (state->arp.channel == channel) arp_clear(state);
    record_finish(state, channel, 0);
    for (unsigned i = 0; i < CZ_VOICES; ++i) {
        CzVoice* v = &state->voices[i];
        if (!v->active || v->channel != channel) continue;
        if (cut) {
            v->active = 0;
            v->gate = 0;
        } else {
            // The voice keeps its slot here and moves to its release, whereas a cut frees the slot
            // in mid-sound.
            voice_release(v);
        }
    }
}

static void control_change(CzState* state, unsigned channel, unsigned controller, unsigned value)
{
    CzChannel* ch = &state->channels[channel];
    // Counts controllers that the switch ignores as well.
    state->changes[channel] += 1;
    switch (controller) {
    // Controller 0 replaces the upper part of the bank number and 32 the lower seven bits, each
    // keeping the other: bank 5 with value 1 here becomes 133.
    case 0: state->bank[channel] = (uint16_t)(value * 128 + state->bank[channel] % 128); break;
    case 1:
        state->vibrato[channel].enabled = value != 0;
        // The switch is held twice, and line_base_pitch adds vibrato only when both copies are
        // set, so they must change together.
        ch->filter = (uint8_t)((ch->filter & ~1u) | (value != 0));
        break;
    case 7: ch->volume = (uint8_t)value; break;
    case 10: ch->pan = (uint8_t)value; break;
    case 32: state->bank[channel] = (uint16_t)((state->bank[channel] & ~127u) + value); break;
    case 64:
        state->sustain[channel] = value >= 64;
        if (value < 64) {
            record_finish(state, channel, 1);
            for (unsigned i = 0; i < CZ_VOICES; ++i) {
                CzVoice* v = &state->voices[i];
                // Gate 2 marks a voice whose key is up but which the pedal still holds. Voices of
                // keys still down have another gate value and play on.
                if (v->active && v->channel == channel && v->gate == 2) voice_release(v);
            }
        }
        break;
    // The value is stored inverted above the vibrato bit: 100 with vibrato on gives 27 * 2 + 1 =
    // 55.
    case 74: ch->filter = (uint8_t)(((127 - value) << 1) | (ch->filter & 1)); break;
    case 120: channel_silence(state, channel, true); break;
    case 123: channel_silence(state, channel, false); break;
    default: break;
    }
}

static void program_change(CzState* state, unsigned channel, unsigned number, const CzPatch* tone)
{
    // Without a prepared tone the change is dropped whole, so program number and patch cannot
    // disagree.
    if (!tone || number >= 128) return;
    const uint32_t program = state->bank[channel] * 128u + number;
    // Programs run up to 64 past the end of the bank.
    if (program >= cz_bank_count + 64) return;
    CzChannel* ch = &state->channels[channel];
    // Sounding voices play their own copy of the patch; cz_tone_check later finds the difference
    // and reconfigures them one per call.
    ch->patch = *tone;
    ch->program = (uint16_t)program;
    ch->filter &= 1;
    state->changes[channel] += 1;
}

static void pitch_bend(CzState* state, unsigned channel, unsigned lsb, unsigned msb)
{
    // In 1/512 semitone, with 8192 as the centre. At range 2 the lowest position gives -1024 and
    // the highest 8191 * 1024 / 8192 = 1023. Ranges above 64 can exceed 16 bits, hence the clamp.
    const int32_t bend = (int32_t)state->channels[channel].bend_range * ((int32_t)(msb * 128 + lsb) - 8192) * 512 / 8192;
    state->bend[channel] = (int16_t)(bend < -32768 ? -32768 : bend > 32767 ? 32767 : bend);
}

static void system_message(CzState* state, const uint8_t* msg, unsigned len)
{
    switch (msg[0]) {
    case 0xFF:
    case 0xFC: cz_transport(state, 0); break;
    case 0xFA: cz_transport(state, 1); break;
    // Continue only sets the flag and does not go through cz_transport as start does.
    case 0xFB: state->running = 1; break;
    case 0xF4:
        if (len != 2) break;
        // Notes still being recorded are ended before recording turns off.
        if (msg[1] == 0) record_finish(state, CZ_CHANNELS, 0);
        state->recording = msg[1] != 0;
        break;
    case 0xF8:
        // Clock messages count only in sync mode. The arpeggiator then follows them even while the
        // transport is stopped.
        if (!state->sync) break;
        arp_clock(state);
        if (state->running) sequence_clock(state);
        break;
    default: break;
    }
}

extern "C" void cz_midi_prepared(CzState* state, const uint8_t* msg, unsigned len, const CzPatch* tone)
{
    if (!msg || len == 0) return;
    const unsigned status = msg[0];
    if (status >= 0xF0) {
        system_message(state, msg, len);
        return;
    }
    if (status < 0x80) return;
    const unsigned channel = status & 0x0F;
    // Channel 0 is always heard, the others only when the channel mode is not 0.
    if (channel != 0 && (channel >= CZ_CHANNELS || state->channel_mode == 0)) return;
    if (len >= 3 && ((msg[1] | msg[2]) & 0x80)) return;

    const unsigned type = status & 0xF0;
    // Program change is handled before the length test below because it has a single data byte.
    if (type == 0xC0) {
        if (len >= 2) program_change(state, channel, msg[1], tone);
        return;
    }
    if (len != 3) return;
    const unsigned a = msg[1], b = msg[2];
    switch (type) {
    case 0x90:
        // Keys of the arpeggiator's channel feed the arpeggiator instead of sounding or being
        // recorded here; velocity 0 reaches it as a release.
        if (arp_owns(state, channel)) arp_key(state, a, b);
        else if (b == 0) live_note_off(state, channel, a);
        else {
            record_note(state, channel, a, b);
            note_start(state, channel, a, b, 1);
        }
        break;
    case 0x80:
        if (arp_owns(state, channel)) arp_key(state, a, 0);
        else live_note_off(state, channel, a);
        break;
    case 0xE0: pitch_bend(state, channel, a, b); break;
    case 0xB0: control_change(state, channel, a, b); break;
    default: break;
    }
}

extern "C" void cz_midi(CzState* state, const uint8_t* msg, unsigned len)
{
    // With no tone passed, program changes have no effect; all other messages work as usual.
    cz_midi_prepared(state, msg, len, nullptr);
}
