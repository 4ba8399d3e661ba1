// The rack's MIDI path. The engines see one channel; the rack remembers which
// input channel holds which note (by key or by sustain pedal) so a note is
// released only when nobody holds it any more.
#include <cstring>

#include "core/cz_state.h"
#include "engine/Engine.h"
#include "engine/Rack.h"

namespace orbek::nesko {

namespace {

enum : uint8_t {
    noteOff = 0x80,
    noteOn = 0x90,
    polyPressure = 0xA0,
    controlChange = 0xB0,
    programChange = 0xC0,
    channelPressure = 0xD0,
    pitchBend = 0xE0,
    midiStop = 0xFC,
    activeSensing = 0xFE,
    systemReset = 0xFF
};

enum : unsigned {
    sustainPedal = 64,
    allSoundOff = 120,
    resetControllers = 121,
    allNotesOff = 123
};

// Whether `len` bytes make a whole message of this kind. A channel-pressure
// message needs its value byte: a lone status byte has nothing to forward.
bool fits(uint8_t kind, unsigned len)
{
    // A two-byte note-off passes because its velocity is never read: releaseUnowned() sends its
    // own note-off with velocity 0.
    switch (kind) {
    case noteOff: return len == 2 || len == 3;
    case channelPressure: return len == 2 || len == 3;
    default: return len == 3;
    }
}

} // namespace

void Rack::midi(const uint8_t* msg, unsigned len)
{
    // A message must begin with a status byte, so data bytes relying on running status are
    // dropped.
    if (!msg || len == 0 || !(msg[0] & 0x80)) return;
    // Cleared before the message is sorted, so even active sensing and messages dropped further
    // down restart this count.
    silence = 0;
    switch (msg[0]) {
    case midiStop: releaseMidi(); return;
    case systemReset: reset(); return;
    case activeSensing: sensing = 1; return;
    default: break;
    }
    if (msg[0] >= 0xF0) return;   // system exclusive and the rest stay out of the engines
    channelMessage(msg, len);
}

void Rack::channelMessage(const uint8_t* msg, unsigned len)
{
    const uint8_t kind = msg[0] & 0xF0;
    const unsigned channel = msg[0] & 0x0F;
    if (kind == programChange) return;   // layer tones come only from the performance
    if (!fits(kind, len)) return;
    for (unsigned b = 1; b < len; ++b)
        if (msg[b] & 0x80) return;

    const unsigned note = msg[1];
    if (kind == noteOn && msg[2] > 0) {
        // The count stops at 65535; wrapping to 0 would make a held note look unowned and release
        // it.
        if (noteCount[channel][note] < 0xFFFF) ++noteCount[channel][note];
        // The key itself owns the note again; if the pedal is still down at its last release, the
        // mark is set anew.
        pedalHeld[channel][note] = 0;
        held[note] = 1;
        refreshGate();
        const uint8_t on[3] = {noteOn, msg[1], msg[2]};
        forwardMidi(on, 3);
        return;
    }
    // A note-on reaching this point has velocity 0 and counts as a release.
    if (kind == noteOff || kind == noteOn) {
        uint16_t& count = noteCount[channel][note];
        if (count > 0) {
            --count;
            // With the pedal down, two note-ons for note 60 need two note-offs: the first leaves
            // the count at 1, the second brings it to 0 and hands the note to the pedal.
            if (count == 0 && pedal[channel]) pedalHeld[channel][note] = 1;
        }
        releaseUnowned(false);
        return;
    }
    if (kind == controlChange) {
        controller(channel, msg[1], msg[2]);
        return;
    }
    // The channel nibble is dropped here, and a three-byte channel pressure is cut to two.
    const uint8_t out[3] = {kind, msg[1], len > 2 ? msg[2] : uint8_t(0)};
    forwardMidi(out, kind == channelPressure ? 2 : 3);
}

void Rack::controller(unsigned channel, unsigned number, unsigned value)
{
    if (number == sustainPedal) {
        pedal[channel] = value > 63;
        if (value < 64) {
            std::memset(pedalHeld[channel], 0, sizeof pedalHeld[channel]);
            releaseUnowned(false);
        }
        return;
    }
    // Controllers 123 to 127 all release this channel's notes, while 120 also cuts their voices.
    // 122 is forwarded like an ordinary controller.
    if (number == allSoundOff || number >= allNotesOff) {
        std::memset(noteCount[channel], 0, sizeof noteCount[channel]);
        std::memset(pedalHeld[channel], 0, sizeof pedalHeld[channel]);
        pedal[channel] = 0;
        releaseUnowned(number == allSoundOff);
        return;
    }
    if (number == resetControllers) {
        // Only pedal ownership goes; noteCount stays, so notes with keys still down keep sounding.
        std::memset(pedalHeld[channel], 0, sizeof pedalHeld[channel]);
        pedal[channel] = 0;
        releaseUnowned(false);
        // Data bytes 0x00 and 0x40 give 0x40 * 128 = 8192, the centre of the bend range.
        const uint8_t bend[3] = {pitchBend, 0x00, 0x40};
        const uint8_t wheel[3] = {controlChange, 0x01, 0x00};
        forwardMidi(bend, 3);
        forwardMidi(wheel, 3);
        return;
    }
    const uint8_t out[3] = {controlChange, static_cast<uint8_t>(number), static_cast<uint8_t>(value)};
    forwardMidi(out, 3);
}

void Rack::forwardMidi(const uint8_t* msg, unsigned len)
{
    for (auto& engine : engines) engine->midi(msg, len);
}

bool Rack::owned(unsigned note) const
{
    if (note > 127) return false;
    for (int c = 0; c < 16; ++c)
        if (noteCount[c][note] > 0 || pedalHeld[c][note]) return true;
    return false;
}

// The stage changes only when the gate opens or closes, so a note added while others are held does
// not restart it.
bool Rack::refreshGate()
{
    bool gate = false;
    for (uint8_t h : held) gate = gate || h;
    for (Runtime& r : runtime) {
        if (gate && !r.gate) r.stage = 1;
        if (!gate && r.gate) r.stage = 4;
        r.gate = gate ? 1 : 0;
    }
    return gate;
}

// If channels 0 and 1 both hold note 60, releasing it on one sends nothing; the engines get a
// single note-off once the last owner lets go. Ownership must therefore be updated before this
// call.
bool Rack::releaseUnowned(bool cut)
{
    for (unsigned note = 0; note < 128; ++note) {
        if (!held[note] || owned(note)) continue;
        const uint8_t off[3] = {noteOff, static_cast<uint8_t>(note), 0};
        forwardMidi(off, 3);
        held[note] = 0;
        if (cut) cutNote(note);
    }
    return refreshGate();
}

void Rack::cutNote(unsigned note)
{
    for (auto& engine : engines)
        for (CzVoice& voice : engine->core.voices)
            if (voice.note == note) {
                voice.active = 0;
                voice.gate = 0;
            }
}

void Rack::releaseMidi()
{
    // With all ownership cleared first, the call below finds every held note unowned and releases
    // it.
    std::memset(noteCount, 0, sizeof noteCount);
    std::memset(pedalHeld, 0, sizeof pedalHeld);
    std::memset(pedal, 0, sizeof pedal);
    releaseUnowned(false);
    const uint8_t pedalUp[3] = {controlChange, sustainPedal, 0};
    const uint8_t notesOff[3] = {controlChange, allNotesOff, 0};
    forwardMidi(pedalUp, 3);
    forwardMidi(notesOff, 3);
    sensing = 0;
    silence = 0;
}

} // namespace orbek::nesko
