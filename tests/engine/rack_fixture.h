// A rack on the heap with a plain sustaining tone on every layer, and helpers
// to feed it MIDI and look into its engines.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/cz_state.h"
#include "engine/Engine.h"
#include "engine/Rack.h"

namespace rackfix {

using orbek::nesko::Config;
using orbek::nesko::Rack;

// A tone that sounds at full level while the key is held and fades on release:
// sine on both blocks, instant attack to a sustain step, then a slow fall.
inline CzPatch sustainTone(unsigned lineMode = 0)
{
    CzPatch p;
    std::memset(&p, 0, sizeof p);
    p.line_octave = static_cast<uint8_t>(lineMode);
    uint8_t* b = reinterpret_cast<uint8_t*>(&p);
    for (int block = 0; block < 2; ++block) {
        uint8_t* line = b + block * CZ_LINE_STRIDE;
        line[CZ_OFF_DCA_END] = 1;
        line[CZ_OFF_DCA_END + 1] = 127;          // step 0: fastest rate
        line[CZ_OFF_DCA_END + 2] = 0x80 | 127;   //   to full level, sustain
        line[CZ_OFF_DCA_END + 3] = 0x80 | 40;    // step 1: slow fall
        line[CZ_OFF_DCA_END + 4] = 0;
        line[CZ_OFF_DCW_END] = 1;
        line[CZ_OFF_DCW_END + 1] = 127;
        line[CZ_OFF_DCW_END + 2] = 0x80 | 40;
        line[CZ_OFF_DCW_END + 3] = 0x80 | 40;
        line[CZ_OFF_DCW_END + 4] = 0;
    }
    return p;
}

inline Config performance()
{
    Config c;
    for (auto& layer : c.layers) layer.patch = sustainTone();
    return c;
}

inline std::unique_ptr<Rack> makeRack(double rate = 44100.0, const Config& c = performance())
{
    auto rack = std::make_unique<Rack>();
    rack->config = c;
    rack->prepare(rate);
    return rack;
}

inline void send(Rack& rack, std::initializer_list<uint8_t> bytes)
{
    std::vector<uint8_t> msg(bytes);
    rack.midi(msg.data(), static_cast<unsigned>(msg.size()));
}

// Voices of `note` in one engine: all active ones, or only those whose key is down.
inline int voices(const Rack& rack, int layer, unsigned note, bool keyDown)
{
    int n = 0;
    for (const CzVoice& v : rack.engines[layer]->core.voices)
        if (v.active && v.note == note && (!keyDown || v.gate != 0)) ++n;
    return n;
}

// The note sounds with its key down in every engine.
inline bool gatedEverywhere(const Rack& rack, unsigned note)
{
    for (int i = 0; i < 4; ++i)
        if (voices(rack, i, note, true) == 0) return false;
    return true;
}

// No engine holds the note's key any more.
inline bool releasedEverywhere(const Rack& rack, unsigned note)
{
    for (int i = 0; i < 4; ++i)
        if (voices(rack, i, note, true) != 0) return false;
    return true;
}

inline void render(Rack& rack, int frames)
{
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    rack.render(left.data(), right.data(), frames);
}

} // namespace rackfix
