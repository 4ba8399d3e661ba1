// One tone core for the tone-core targets, and what they check while it plays:
// its output stays within what a core can produce, its voices keep their
// envelopes inside the tone record, and voices that were released end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/cz_state.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/script.h"

namespace zandrimo::fuzz {

// The core every input starts from, as cz_init leaves it (too large for the stack).
inline CzState& freshCore()
{
    static CzState core;
    cz_init(&core);
    return core;
}

inline void send(CzState& core, std::initializer_list<uint8_t> bytes)
{
    cz_midi(&core, bytes.begin(), static_cast<unsigned>(bytes.size()));
}

// A transport message: a script byte % 6 picks clock, start, continue, stop,
// reset or the recorder switch (then its byte).
inline void realtime(CzState& core, Script& in)
{
    static const uint8_t statuses[5] = {0xF8, 0xFA, 0xFB, 0xFC, 0xFF};
    const unsigned which = in.byte() % 6;
    if (which < 5) send(core, {statuses[which]});
    else send(core, {0xF4, in.byte()});
}

// A voice adds at most 24 576 to an output in a tick (two lines of 4 096 and
// 8 192 when the second subtracts the first, trimmed up to twice); 64 voices
// add 2^20.6. Every slot can also hand its last sound to the residual once a
// tick (stolen, cut or retuned), and the residual loses a 32nd a tick, so it
// stays below 32 x 2 x 64 x 24 576 < 2^27. The click adds 300 at most.
constexpr int64_t coreOutputLimit = int64_t{1} << 27;

// Voice slots keep their envelopes on the steps of the tone record (an end
// byte above 7 is read as 7) and their notes and channels in range.
inline void checkVoices(const CzState& core)
{
    for (const CzVoice& v : core.voices) {
        if (!v.active) continue;
        FUZZ_CHECK(v.channel < CZ_CHANNELS && v.note < 128 && v.gate <= 2);
        FUZZ_CHECK(v.line_count == 1 || v.line_count == 2);
        for (int i = 0; i < v.line_count; ++i)
            for (const CzEnvelope* e : {&v.lines[i].dca, &v.lines[i].dcw, &v.lines[i].dco})
                FUZZ_CHECK(e->end <= 7 && e->step <= e->end);
    }
    FUZZ_CHECK(cz_active(&core) <= core.voice_limit && core.voice_limit >= 1 && core.voice_limit <= CZ_VOICES);
}

// cz_render (with its tone check, as the layer engine calls it) in blocks,
// every output value within the limit.
inline void renderCore(CzState& core, unsigned frames)
{
    int32_t out[CZ_OUTPUTS * 256];
    while (frames > 0) {
        const unsigned n = std::min(frames, 256u);
        cz_render(&core, out, n);
        for (unsigned k = 0; k < CZ_OUTPUTS * n; ++k) FUZZ_CHECK(std::llabs(out[k]) <= coreOutputLimit);
        frames -= n;
    }
    checkVoices(core);
}

// Watches the voices that were sounding when every note was released. A
// released voice may take minutes to die away (the slowest release rate falls
// 8 units a tick), but once its amplitude envelopes have ended it makes no
// sound, and it must end within `settleTicks`: its filter dies away in a few
// thousand ticks even at the lowest cutoff.
class ReleaseWatch {
public:
    static constexpr uint32_t settleTicks = 20000;   // half a second

    explicit ReleaseWatch(const CzState& core) : serial_(core.serial) {}

    // A voice started up to the release, still sounding.
    bool watched(const CzVoice& v) const { return v.active && static_cast<int32_t>(serial_ - v.serial) >= 0; }

    static bool finished(const CzVoice& v)
    {
        return v.lines[0].dca.ended && (v.line_count < 2 || v.lines[1].dca.ended);
    }

    // After any rendering: a watched voice stays released, and one that has
    // finished ends in time. True while a watched voice still sounds.
    bool check(const CzState& core)
    {
        bool sounding = false;
        for (int i = 0; i < CZ_VOICES; ++i) {
            const CzVoice& v = core.voices[i];
            if (!watched(v)) {
                since_[i] = 0;
                continue;
            }
            sounding = true;
            FUZZ_CHECK(v.gate == 0);
            if (!finished(v)) {
                since_[i] = 0;
            } else if (since_[i] == 0) {
                since_[i] = core.tick_count | 1;
            } else {
                FUZZ_CHECK(core.tick_count - since_[i] <= settleTicks);
            }
        }
        return sounding;
    }

private:
    uint32_t serial_;
    uint32_t since_[CZ_VOICES] = {};   // tick at which the voice was first seen finished (odd, never 0)
};

// Releases every note of every channel (pedal up, then all notes off, on all
// five channels: for these messages the core listens to every channel),
// renders up to `budget` frames while the released voices die away, and
// checks that they end. Once nothing sounds and nothing can start a note, the
// output falls to exactly 0.
inline void releaseEverything(CzState& core, unsigned budget)
{
    const uint8_t mode = core.channel_mode;
    core.channel_mode = 2;
    for (uint8_t c = 0; c < CZ_CHANNELS; ++c) {
        const uint8_t pedalUp[3] = {static_cast<uint8_t>(0xB0 | c), 64, 0};
        const uint8_t allNotesOff[3] = {static_cast<uint8_t>(0xB0 | c), 123, 0};
        cz_midi(&core, pedalUp, 3);
        cz_midi(&core, allNotesOff, 3);
    }
    core.channel_mode = mode;

    ReleaseWatch watch(core);
    watch.check(core);
    constexpr unsigned block = 441;   // 400 ticks
    for (unsigned done = 0; done < budget && watch.check(core); done += block) renderCore(core, block);

    const bool arpeggiating = core.arp.mode != 0 && core.arp.count != 0;
    if (!core.running && !arpeggiating && cz_active(&core) == 0) {
        // The residual of the last voices decays to nothing within 600 ticks.
        renderCore(core, 1024);
        int32_t out[CZ_OUTPUTS];
        cz_render_samples(&core, out, 1);
        for (int32_t v : out) FUZZ_CHECK(v == 0);
    }
    cz_panic(&core);
    FUZZ_CHECK(cz_active(&core) == 0);
}

} // namespace zandrimo::fuzz
