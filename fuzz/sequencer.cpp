// Any project bytes played with transport, clock and recording: playback and
// recording tolerate any damage to the tracks and settings (length 0 or above
// 128, event counts above 640, broken chains, any tempo) and any point in time
// (the step counter near or past 2^23 and 2^31), and never hang; a valid
// project stays valid through everything but direct edits of its bytes; voices
// stay within the limit; and stopping the transport silences the core.
//
// Script (fuzz/script.h): tempo (u16), a settings byte (sync = bit 0,
// quantize = bits 1-3, channel mode = bits 4-5, metronome = bits 6-7), a voice
// limit byte, then steps until the input ends, each a byte whose value modulo
// 12 chooses:
//   0 cz_event_put: channel byte (5 and above: none), time, duration (u16), note, velocity
//   1 a direct edit of the project bytes: offset (u16), count 1 + b % 8, the bytes
//   2 loop length: channel byte % 5, length byte (any)
//   3 cz_transport: start = bit 0
//   4 realtime: b % 6 picks clock, start, continue, stop, reset or the recorder switch (then its byte)
//   5 live: channel byte % 5, then b % 4 picks note on (note, velocity), note off (note),
//     pedal (value) or all sound / notes off (bit 0)
//   6 render: frames (u16) modulo 8192
//   7 the point in time: step counter (u32 as int32), step clock (u32 % 2 400 000), MIDI clock byte % 6
//   8 cz_clear_track: channel byte
//   9 cz_arp_configure: six bytes
//  10 settings: tempo (u16), then the settings byte as in the header
//  11 cz_voice_limit_set: byte
#include <cstddef>
#include <cstring>

#include "core/cz_sequencer.h"
#include "fuzz/core_host.h"

using namespace zandrimo::fuzz;

namespace {

constexpr unsigned renderBudget = 2 * 44100;
constexpr unsigned releaseBudget = 44100;
// The project: the five channels with their tracks, then tempo and the settings.
constexpr size_t projectBytes = offsetof(CzState, changes);

void settings(CzState& core, Script& in)
{
    core.tempo = in.u16();
    const uint8_t b = in.byte();
    core.sync = b & 1;
    core.quantize = (b >> 1) & 7;
    core.channel_mode = (b >> 4) & 3;
    core.metronome = b >> 6;
}

void live(CzState& core, Script& in)
{
    const uint8_t c = in.byte() % CZ_CHANNELS;
    switch (in.byte() % 4) {
    case 0: send(core, {static_cast<uint8_t>(0x90 | c), static_cast<uint8_t>(in.byte() & 127), static_cast<uint8_t>(in.byte() & 127)}); break;
    case 1: send(core, {static_cast<uint8_t>(0x80 | c), static_cast<uint8_t>(in.byte() & 127), 0}); break;
    case 2: send(core, {static_cast<uint8_t>(0xB0 | c), 64, static_cast<uint8_t>(in.byte() & 127)}); break;
    default: send(core, {static_cast<uint8_t>(0xB0 | c), static_cast<uint8_t>(in.byte() & 1 ? 123 : 120), 0}); break;
    }
}

// One step of the script; false when it edited the project's bytes directly.
bool step(CzState& core, Script& in, unsigned& rendered)
{
    switch (in.byte() % 12) {
    case 0: {
        const uint8_t c = in.byte();
        const unsigned time = in.u16(), duration = in.u16(), note = in.byte(), velocity = in.byte();
        const int event = cz_event_put(c < CZ_CHANNELS ? &core.channels[c] : nullptr, time, duration, note, velocity);
        FUZZ_CHECK(event >= -1 && event < CZ_TRACK_EVENTS);
        return true;
    }
    case 1: {
        const size_t offset = in.u16() % projectBytes;
        const size_t count = std::min<size_t>(1 + in.byte() % 8, projectBytes - offset);
        in.bytes(reinterpret_cast<uint8_t*>(&core) + offset, count);
        return false;
    }
    case 2: {
        CzChannel& channel = core.channels[in.byte() % CZ_CHANNELS];
        channel.length = in.byte();
        return false;
    }
    case 3: cz_transport(&core, in.byte() & 1); return true;
    case 4: realtime(core, in); return true;
    case 5: live(core, in); return true;
    case 6: {
        const unsigned frames = std::min(in.u16() % 8192u, renderBudget - rendered);
        renderCore(core, frames);
        rendered += frames;
        return true;
    }
    case 7:
        core.step_count = static_cast<int32_t>(in.u32());
        core.seq_phase = in.u32() % 2400000;
        core.clock = in.byte() % 6;
        return true;
    case 8: cz_clear_track(&core, in.byte()); return true;
    case 9: {
        CzArpConfig config;
        in.bytes(&config, sizeof config);
        cz_arp_configure(&core, &config);
        return true;
    }
    case 10: settings(core, in); return false;
    default: cz_voice_limit_set(&core, in.byte()); return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Script in(data, size);
    CzState& core = freshCore();
    settings(core, in);
    cz_voice_limit_set(&core, in.byte());

    unsigned rendered = 0;
    while (!in.done()) {
        const bool valid = cz_project_valid(&core);
        const bool projectKept = step(core, in, rendered);
        FUZZ_CHECK(!valid || !projectKept || cz_project_valid(&core));
        checkVoices(core);
    }
    releaseEverything(core, releaseBudget);

    cz_transport(&core, 0);
    FUZZ_CHECK(!core.running && !core.recording && cz_active(&core) == 0);
    for (const CzRecording& recording : core.recordings) FUZZ_CHECK(!recording.active);
    return 0;
}
