// A performance with every stage of every layer at work: the motion lanes
// running and moving, 24 dB filters with resonance, drive, envelope and LFO,
// three cross-fed delay taps with modulation, and reverb; each layer plays
// `tone`. Benchmarks, fuzz harnesses and tests start from it and change what
// they look at.
#pragma once

#include "model/Config.h"
#include "tests/support/held_tone.h"

namespace zandrimo::test {

inline orbek::nesko::Config busyPerformance(const CzPatch& tone = heldTone(3))
{
    orbek::nesko::Config c;
    c.master = 0.0f;
    c.run = 1;
    for (orbek::nesko::Layer& l : c.layers) {
        l.patch = tone;
        l.motion = 1;
        l.filter = 1;
        l.slope = 1;
        l.cutoff = 3000.0f;
        l.resonance = 0.4f;
        l.drive = 0.3f;
        l.envAmount = 0.4f;
        l.lfoAmount = 0.2f;
        l.cross = 0.3f;
        l.delayMod = 0.1f;
        l.reverb = 0.5f;
        for (auto& tap : l.delays) tap.level = 0.4f;
        for (auto& lane : l.lanes)
            for (int k = 0; k < orbek::nesko::steps; ++k) lane.values[k] = (k % 2) ? 0.3f : -0.3f;
        for (float& v : l.lanes[orbek::nesko::laneLevel].values) v = 0.8f;
    }
    return c;
}

} // namespace zandrimo::test
