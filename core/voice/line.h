// The phase-distortion line generator: a cosine read through a bent phase (the
// DCW depth moves the bend), shaped by a window and scaled by the DCA. Inline so
// the renderer's inner loop needs no call per line.
#pragma once

#include "internal.h"

static CZ_INLINE unsigned cosine_index(unsigned code, unsigned pos, unsigned d)
{
    const unsigned w = 1024 - d;               // split point, 1-1024
    const unsigned p10 = pos & 1023;
    const unsigned half = pos >> 10;
    // Both sides of each split are computed and one is selected, so the phase
    // position does not steer branches in the inner loop.
    const bool first = pos < w;
    switch (code) {
    case 0: return (first ? 0 : 1024) + cz_div((first ? pos : pos - w) * 1024, first ? w : d + 1024);
    case 1: {
        const unsigned k = cz_div(p10 * 1024, w);
        return (p10 < w ? k : 1023) + 1024 * half;
    }
    case 2: {
        const unsigned k = cz_div(pos * 1024, w);
        return pos < 2 * w ? k : 2047;
    }
    case 3: return 0;
    case 4: return cz_div((first ? pos : pos - w) * 2048, first ? w : d + 1024);
    case 5: {
        const unsigned k = 1024 + cz_div(p10 * 1024, w);
        return pos < 1024 ? pos : pos >= 2048 - d ? 2047 : k;
    }
    case 6: return (pos + ((pos * d) >> 6)) & 2047;
    default: {
        const unsigned k = cz_div(p10 * 1024, w);
        return p10 < w ? k : 2047;
    }
    }
}

static CZ_INLINE unsigned window_depth(unsigned window, unsigned pos)
{
    const unsigned p10 = pos & 1023;
    const bool second = pos >= 1024;
    switch (window) {
    case 0: return 0;
    case 1: return pos;
    case 2: return second ? 2 * p10 : 2046 - 2 * p10;
    case 3: return second ? 2 * p10 : 0;
    case 4: return second ? 2047 : 2 * pos;
    default: return 2046 - 2 * p10;
    }
}

static CZ_INLINE int16_t line_sample(const CzLine* line, int16_t prev)
{
    const unsigned pos = (line->phase >> 20) & 2047;
    const unsigned code = line->wave[line->phase >> 31] & 7;
    int32_t d = (int32_t)(line->dcw.value >> 16) + line->motion_dcw;
    d = d < 0 ? 0 : d > 1023 ? 1023 : d;
    if (d > line->dcw_limit) d = line->dcw_limit;

    const int32_t t = cz_cosine[cosine_index(code, pos, (unsigned)d)];
    const int32_t v = line->window ? (t * (int32_t)(2048 - window_depth(line->window & 7, pos))) >> 11 : t;
    const uint32_t index = line->dca.value >> 16;
    const int32_t m = cz_volume[index > 511 ? 511 : index];
    int32_t s = ((v * m) >> 12) - (m >> 1);
    if (line->ring) s = s * prev / 4096;
    if (line->subtract) s -= prev;
    return (int16_t)s;
}
