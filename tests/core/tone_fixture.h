// Small hand-made tones for the tone core tests, written byte by byte.
#pragma once

#include "core/cz_state.h"

#include <cstring>
#include <vector>

namespace fixture {

enum Env { DCA = 20, DCW = 37, DCO = 54 };

inline uint8_t* bytes(CzPatch& p) { return reinterpret_cast<uint8_t*>(&p); }

// Sets step `step` of an envelope of line block `block` (0 or 1).
inline void step(CzPatch& p, int block, Env env, int step, uint8_t rate, uint8_t level)
{
    uint8_t* e = bytes(p) + block * 57 + env;
    e[1 + 2 * step] = rate;
    e[2 + 2 * step] = level;
}

inline void end(CzPatch& p, int block, Env env, uint8_t end) { bytes(p)[block * 57 + env] = end; }

inline void wave(CzPatch& p, int block, unsigned first, unsigned second, unsigned window, unsigned low_bits = 0)
{
    const unsigned word = (first << 13) | (second << 10) | (second != first ? 0x200 : 0) | (window << 6) | low_bits;
    bytes(p)[block * 57 + 14] = uint8_t(word >> 8);
    bytes(p)[block * 57 + 15] = uint8_t(word & 0xFF);
}

// An organ-like tone: instant attack to full level held at a sustain step, a
// medium release, DCW at a fixed depth, no pitch movement, on both blocks.
inline CzPatch organ(unsigned line_mode = 0, unsigned dcw_level = 40)
{
    CzPatch p;
    std::memset(&p, 0, sizeof p);
    p.line_octave = uint8_t(line_mode);
    for (int b = 0; b < 2; ++b) {
        wave(p, b, 0, 0, 0);
        end(p, b, DCA, 1);
        step(p, b, DCA, 0, 127, 0x80 | 127);
        step(p, b, DCA, 1, 0x80 | 70, 0);
        end(p, b, DCW, 1);
        step(p, b, DCW, 0, 127, 0x80 | uint8_t(dcw_level));
        step(p, b, DCW, 1, 0x80 | 70, 0);
        end(p, b, DCO, 0);
    }
    return p;
}

inline void install(CzState& s, const CzPatch& p, unsigned channel = 0)
{
    const uint8_t msg[2] = {uint8_t(0xC0 | channel), 0};
    cz_midi_prepared(&s, msg, 2, &p);
}

inline void midi(CzState& s, std::initializer_list<uint8_t> bytes)
{
    std::vector<uint8_t> m(bytes);
    cz_midi(&s, m.data(), unsigned(m.size()));
}

inline std::vector<int32_t> render(CzState& s, unsigned frames)
{
    std::vector<int32_t> out(frames * CZ_OUTPUTS);
    cz_render_samples(&s, out.data(), frames);
    return out;
}

} // namespace fixture
