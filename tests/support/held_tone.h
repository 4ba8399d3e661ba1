// A tone whose amplifier rises at once and holds at full level while the key is
// down, on both line blocks, so voices keep sounding while a test plays.
#pragma once

#include "core/cz_patch.h"

namespace zandrimo::test {

inline CzPatch heldTone(uint8_t line_mode)
{
    CzPatch tone{};
    tone.line_octave = line_mode;
    for (uint8_t* env : {tone.dca1_env, tone.dca2_env}) {
        env[0] = 0x60;
        env[1] = 0x80 | 99;   // sustain at full level
        env[2] = 0xD0;        // falling release to 0
    }
    tone.dca1_end = 1;
    tone.dca2_end = 1;
    return tone;
}

} // namespace zandrimo::test
