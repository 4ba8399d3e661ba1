// Any MIDI stream into one tone core, rendered as the layer engine renders it:
// the output stays within what a core can produce, a panic silences at once,
// and after every note is released the voices end and the output falls to 0.
//
// Script (fuzz/script.h): a byte of settings (channel mode = b % 3, sync =
// bit 2), a voice limit byte, then steps until the input ends, each a byte
// whose value modulo 9 chooses:
//   0 a raw message: length 1 + b % 4, then its bytes
//   1 note on: channel byte (low nibble), note, velocity
//   2 note off: channel byte, note
//   3 controller: channel byte, number, value
//   4 program change with a factory tone: channel byte, program, tone (u16)
//   5 render: frames (u16) modulo 4096
//   6 cz_note_on / cz_note_off (bit 7 of the channel byte): channel, note, velocity
//   7 voice limit byte; a limit byte of 255 is cz_panic instead
//   8 realtime: b % 6 picks clock, start, continue, stop, reset or the recorder switch (then its byte)
#include "core/cz_bank.h"
#include "fuzz/core_host.h"

using namespace zandrimo::fuzz;

namespace {

constexpr unsigned renderBudget = 2 * 44100;   // frames of the stream itself
constexpr unsigned releaseBudget = 44100;      // frames to let the released voices die away

void programChange(CzState& core, Script& in)
{
    const uint8_t message[2] = {static_cast<uint8_t>(0xC0 | (in.byte() & 15)), in.byte()};
    CzPatch tone;
    if (cz_factory(in.u16() % cz_bank_count, &tone) != 0) return;
    cz_midi_prepared(&core, message, 2, &tone);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Script in(data, size);
    CzState& core = freshCore();
    const uint8_t settings = in.byte();
    core.channel_mode = settings % 3;
    core.sync = (settings >> 2) & 1;
    cz_voice_limit_set(&core, in.byte());

    unsigned rendered = 0;
    while (!in.done()) {
        switch (in.byte() % 9) {
        case 0: {
            uint8_t message[4];
            const unsigned length = 1 + in.byte() % 4;
            in.bytes(message, length);
            cz_midi(&core, message, length);
            break;
        }
        case 1: send(core, {static_cast<uint8_t>(0x90 | (in.byte() & 15)), in.byte(), in.byte()}); break;
        case 2: send(core, {static_cast<uint8_t>(0x80 | (in.byte() & 15)), in.byte(), 0}); break;
        case 3: send(core, {static_cast<uint8_t>(0xB0 | (in.byte() & 15)), in.byte(), in.byte()}); break;
        case 4: programChange(core, in); break;
        case 5: {
            const unsigned frames = std::min(in.u16() % 4096u, renderBudget - rendered);
            renderCore(core, frames);
            rendered += frames;
            break;
        }
        case 6: {
            const uint8_t channel = in.byte();
            const uint8_t note = in.byte();
            const uint8_t velocity = in.byte();
            if (channel & 0x80) cz_note_off(&core, channel & 0x7F, note);
            else cz_note_on(&core, channel, note, velocity);
            break;
        }
        case 7: {
            const uint8_t limit = in.byte();
            if (limit == 255) {
                cz_panic(&core);
                FUZZ_CHECK(cz_active(&core) == 0);
            } else {
                cz_voice_limit_set(&core, limit);
            }
            break;
        }
        default: realtime(core, in); break;
        }
        checkVoices(core);
    }
    releaseEverything(core, releaseBudget);
    return 0;
}
