// Any 128 bytes played as a tone: the voices keep their envelopes inside the
// tone record, the output stays within what a core can produce, and once the
// notes are released the voices end.
//
// Script (fuzz/script.h): the 128 tone bytes, a byte for the voice filter
// (controller 74 value; 127 is off), then steps until the input ends, each a
// byte whose value modulo 6 chooses:
//   0 note on: note
//   1 note off: note
//   2 render: frames (u16) modulo 8192
//   3 a new tone (128 bytes) for the channel: sounding voices take it up
//   4 pitch bend: lsb, msb
//   5 controller: number, value (vibrato switch, volume, pan, voice filter, ...)
#include <cstring>

#include "fuzz/core_host.h"

using namespace zandrimo::fuzz;

namespace {

constexpr unsigned renderBudget = 44100;
constexpr unsigned releaseBudget = 44100;

uint8_t dataByte(Script& in) { return in.byte() & 127; }

// The tone as the channel's own, as a program change of bank 0 installs it
// (which also switches the voice filter off).
void install(CzState& core, Script& in)
{
    CzPatch tone;
    in.bytes(&tone, sizeof tone);
    send(core, {0xB0, 0, 0});
    send(core, {0xB0, 32, 0});
    const uint8_t program[2] = {0xC0, 0};
    cz_midi_prepared(&core, program, 2, &tone);
    FUZZ_CHECK(std::memcmp(&core.channels[0].patch, &tone, sizeof tone) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Script in(data, size);
    CzState& core = freshCore();
    install(core, in);
    send(core, {0xB0, 74, dataByte(in)});

    unsigned rendered = 0;
    while (!in.done()) {
        switch (in.byte() % 6) {
        case 0: send(core, {0x90, dataByte(in), 100}); break;
        case 1: send(core, {0x80, dataByte(in), 0}); break;
        case 2: {
            const unsigned frames = std::min(in.u16() % 8192u, renderBudget - rendered);
            renderCore(core, frames);
            rendered += frames;
            break;
        }
        case 3: install(core, in); break;
        case 4: send(core, {0xE0, dataByte(in), dataByte(in)}); break;
        default: send(core, {0xB0, dataByte(in), dataByte(in)}); break;
        }
        checkVoices(core);
    }
    releaseEverything(core, releaseBudget);
    return 0;
}
