// The arpeggiator: plays the held keys of one channel in a pattern over 1-3 octaves.
//
// Timing: a division is counted in MIDI clocks (24 per beat); the internal clock
// adds tempo * 24 per tick, so one clock is 2 400 000 units (60 s * 40 000 ticks).
#include "core/cz_sequencer.h"
#include "core/voice/notes.h"
#include "hooks.h"

#include <string.h>

// Eighth, sixteenth, thirty-second, eighth triplet, sixteenth triplet.
static const uint8_t arp_divisions[5] = {12, 6, 3, 8, 4};

enum { ARP_CLOCK_UNITS = 2400000 };

void arp_defaults(CzArp* arp)
{
    // Mode 0 is off: arp_idle then keeps both clock functions from playing anything. Only the
    // configuration and the random state are set here, while the pattern itself is emptied by
    // arp_reset.
    arp->mode = 0;
    arp->division = 1;
    arp->octaves = 1;
    arp->gate = 60;
    arp->hold = 0;
    arp->channel = 0;
    // The seed must not be zero, because xorshift maps zero to zero and mode 4 would then pick
    // index 0 forever.
    arp->random = 0x41525031;
}

// One bit per key, eight to a byte: key 60 is bit 4 of byte 7. A held bit means the key is
// physically down, whereas a nonzero velocity means it belongs to the pattern; with hold on the
// two can differ.
static int key_held(const CzArp& arp, unsigned key) { return (arp.held[key >> 3] >> (key & 7)) & 1; }

static int any_held(const CzArp& arp)
{
    for (uint8_t bits : arp.held)
        if (bits) return 1;
    return 0;
}

// Uses the channel stored in the state, so it has to run before that channel is changed or the
// play state is reset.
static void stop_sounding(CzState* state)
{
    CzArp& arp = state->arp;
    if (arp.sounding) live_note_off(state, arp.channel, arp.note);
    arp.sounding = 0;
}

// Empties the pattern and the play state; the configuration stays.
static void arp_reset(CzArp& arp)
{
    memset(arp.velocity, 0, sizeof arp.velocity);
    memset(arp.held, 0, sizeof arp.held);
    arp.count = 0;
    arp.step = 0;
    // Only the flag is dropped and no note off is sent, which is why arp_key and cz_arp_configure
    // call stop_sounding before the reset.
    arp.sounding = 0;
    arp.pending = 0;
    arp.clock = 0;
    arp.phase = 0;
}

void arp_clear(CzState* state) { arp_reset(state->arp); }

static void arp_remove(CzArp* arp, unsigned key)
{
    // Velocity 0 marks a key outside the pattern, so a release without a matching press changes
    // nothing.
    if (key > 127 || !arp->velocity[key]) return;
    arp->velocity[key] = 0;
    for (unsigned i = 0; i < arp->count; ++i) {
        if (arp->order[i] != key) continue;
        // Closes the gap so that the remaining keys keep the order in which they were pressed.
        // With 60, 64, 67 and 64 removed, i is 1 and one byte moves down.
        memmove(&arp->order[i], &arp->order[i + 1], arp->count - i - 1);
        arp->count -= 1;
        return;
    }
}

void arp_key(CzState* state, unsigned key, unsigned velocity)
{
    CzArp& arp = state->arp;
    if (key > 127 || velocity > 127) return;
    if (velocity > 0) {
        // This test has to come before the new key's held bit is set, otherwise any_held would be
        // true for every press and a latched pattern could not start over.
        if (arp.hold && !any_held(arp)) {   // latched pattern: the first new key starts over
            stop_sounding(state);
            arp_reset(arp);
        }
        // A key already in the pattern keeps its place and only takes the new velocity, so order
        // holds no duplicates.
        if (!arp.velocity[key] && arp.count < 128) arp.order[arp.count++] = (uint8_t)key;
        arp.velocity[key] = (uint8_t)velocity;
        arp.held[key >> 3] |= (uint8_t)(1u << (key & 7));
        if (arp.count == 1 && !arp.sounding) {
            // The first key does not wait for a division to pass: the next arp_tick or arp_clock
            // sees pending and plays at once.
            arp.pending = 1;
            arp.step = 0;
        }
        return;
    }
    arp.held[key >> 3] &= (uint8_t)~(1u << (key & 7));
    // With hold on, the release clears only the held bit and the key goes on playing in the
    // pattern.
    if (!arp.hold) arp_remove(&arp, key);
    if (arp.count == 0) {
        stop_sounding(state);
        arp.pending = 0;
        arp.phase = 0;
    }
}

static unsigned xorshift(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Index into the pattern spread over the octaves (count * octaves entries).
static unsigned pattern_index(CzArp& arp, unsigned c)
{
    // c is at least 1, since arp_emit returns early on an empty pattern. Mode 2 runs downwards:
    // with c = 4, steps 0 to 3 give 3, 2, 1, 0.
    switch (arp.mode) {
    case 2: return c - 1 - arp.step % c;
    case 3:
        // A single entry would make the period 2 * c - 2 zero and the modulo a division by zero.
        // For c = 4 the period is 6 and the indices run 0, 1, 2, 3, 2, 1.
        if (c >= 2) {
            unsigned p = arp.step % (2 * c - 2);   // top and bottom are not repeated
            return p < c ? p : 2 * c - 2 - p;
        }
        return arp.step % c;
    case 4: return xorshift(arp.random) % c;
    default: return arp.step % c;
    }
}

static unsigned kth_lowest(const CzArp& arp, unsigned k)
{
    // k counts down only on keys of the pattern, because the velocity test short-circuits the
    // decrement.
    for (unsigned key = 0; key < 128; ++key)
        if (arp.velocity[key] && k-- == 0) return key;
    return 0;
}

static void arp_emit(CzState* state)
{
    CzArp& arp = state->arp;
    stop_sounding(state);
    if (arp.count == 0) return;
    unsigned octaves = arp.octaves ? arp.octaves : 1;
    unsigned i = pattern_index(arp, arp.count * octaves);
    // The index runs through all keys of one octave before the next: with 3 keys and 2 octaves, i
    // = 4 is the second key, one octave up.
    unsigned octave = i / arp.count, k = i % arp.count;
    unsigned key = arp.mode == 5 ? arp.order[k] : kth_lowest(arp, k);
    unsigned note = key + 12 * octave;
    // A transposed note above the MIDI range falls back to the key itself: key 120 one octave up
    // would be 132 and plays as 120.
    if (note > 127) note = key;
    unsigned velocity = arp.velocity[key];
    record_note(state, arp.channel, note, velocity);
    note_start(state, arp.channel, note, velocity, 1);
    arp.note = (uint8_t)note;
    arp.sounding = 1;
    // The step is not wrapped here; pattern_index reduces it by the current size, so keys may join
    // or leave between notes.
    arp.step += 1;
    arp.played += 1;
}

static int arp_idle(const CzArp& arp) { return arp.mode == 0 || arp.count == 0; }

void arp_clock(CzState* state)
{
    CzArp& arp = state->arp;
    if (arp_idle(arp)) return;
    if (arp.pending) {
        arp.pending = 0;
        // Counting restarts at the first note, so the second follows a full division later.
        arp.clock = 0;
        arp_emit(state);
        return;
    }
    unsigned division = arp_divisions[arp.division % 5];
    arp.clock += 1;
    // The gate is a percentage of the division: with 6 clocks and a gate of 60 the note ends on
    // the fourth clock, the first where clock * 100 reaches 360.
    if (arp.sounding && arp.clock * 100u >= arp.gate * division) stop_sounding(state);
    if (arp.clock >= division) {
        arp.clock = 0;
        arp_emit(state);
    }
}

void arp_tick(CzState* state)
{
    CzArp& arp = state->arp;
    if (arp_idle(arp)) return;
    if (arp.pending) {
        arp.pending = 0;
        arp.phase = 0;
        arp_emit(state);
    }
    uint64_t span = (uint64_t)arp_divisions[arp.division % 5] * ARP_CLOCK_UNITS;
    // At tempo 120 a tick adds 2880 units. A sixteenth spans 14 400 000, so notes follow each
    // other every 5000 ticks, or 125 ms.
    arp.phase += (uint32_t)state->tempo * 24;
    if (arp.sounding && (uint64_t)arp.phase * 100 >= arp.gate * span) stop_sounding(state);
    if (arp.phase >= span) {
        // The remainder is carried over instead of being zeroed, so rounding to whole ticks does
        // not add up to a drift.
        arp.phase -= (uint32_t)span;
        arp_emit(state);
    }
}

static int config_valid(const CzArpConfig& c)
{
    // A configuration is taken whole or not at all. The upper gate limit of 90 makes each note end
    // before the next one is due.
    return c.mode <= 5 && c.division <= 4 && c.octaves >= 1 && c.octaves <= 3 && c.gate >= 10 && c.gate <= 90 &&
           c.hold <= 1 && c.channel <= 4;
}

static int config_same(const CzArp& arp, const CzArpConfig& c)
{
    return arp.mode == c.mode && arp.division == c.division && arp.octaves == c.octaves && arp.gate == c.gate &&
           arp.hold == c.hold && arp.channel == c.channel;
}

// Live voices of the channel the arpeggiator leaves or takes over are let go.
static void release_live(CzState* state, unsigned channel)
{
    for (CzVoice& voice : state->voices) {
        if (!voice.active || !voice.gate || !voice.live || voice.channel != channel) continue;
        record_release(state, channel, voice.note);
        voice_release(&voice);
    }
}

void cz_arp_configure(CzState* state, const CzArpConfig* config)
{
    if (!state || !config || !config_valid(*config)) return;
    CzArp& arp = state->arp;
    // Setting the same values again must not cut the sounding note or restart the pattern.
    if (config_same(arp, *config)) return;

    // Must precede the assignments below, as the note off goes to the old channel.
    stop_sounding(state);
    int stays_on = arp.mode != 0 && config->mode != 0 && arp.channel == config->channel;
    if (!stays_on) {
        // When the arpeggiator was on, the channel it leaves is released; when it was off, the one
        // it takes over.
        release_live(state, arp.mode != 0 ? arp.channel : config->channel);
        arp_clear(state);
    }
    // Turning hold off drops the latched keys whose bit shows them up; keys still pressed play on.
    if (arp.hold && !config->hold)
        for (unsigned key = 0; key < 128; ++key)
            if (arp.velocity[key] && !key_held(arp, key)) arp_remove(&arp, key);

    arp.mode = config->mode;
    arp.division = config->division;
    arp.octaves = config->octaves;
    arp.gate = config->gate;
    arp.hold = config->hold;
    arp.channel = config->channel;
    arp.phase = 0;
    arp.clock = 0;
    arp.step = 0;
    // Keys that survived the change start the pattern again from step 0 on the next tick or clock.
    arp.pending = config->mode != 0 && arp.count != 0;
}
