// What both host batteries expect of the instrument: its parameter
// identifiers, and the chord they play.
#pragma once

#include <string>
#include <vector>

#include "tests/host/midi_script.h"

namespace zandrimo::test {

// The 136 parameter identifiers in the order hosts see them. Hosts keep
// automation and sessions under these names, so a binary that declares any
// other set breaks every saved project.
inline std::vector<std::string> instrumentParameterIds()
{
    std::vector<std::string> ids = {"tempo", "master", "movement", "brightness", "space", "morph", "voices", "run"};
    const char* const layerNames[] = {"volume", "pan", "balance", "transpose", "cutoff", "resonance", "highpass",
                                      "drive", "envAmount", "lfoAmount", "lfoRate", "attack", "decay", "sustain",
                                      "release", "cross", "tone", "delayMod", "reverb", "reverbDecay"};
    for (int layer = 0; layer < 4; ++layer) {
        const std::string prefix = "L" + std::to_string(layer) + "_";
        for (const char* name : layerNames) ids.push_back(prefix + name);
        for (int tap = 0; tap < 3; ++tap)
            for (const char* field : {"time", "level", "pan", "feedback"}) ids.push_back(prefix + "d" + std::to_string(tap) + field);
    }
    return ids;
}

// C3 and the C major triad above it at full velocity, held for `hold` frames.
// The default performance plays every note on four unison layers, so these
// four notes already come close to full scale.
inline MidiScript loudChord(long hold) { return chord({48, 60, 64, 67}, 127, hold); }

} // namespace zandrimo::test
