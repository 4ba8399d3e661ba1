// The phase-distortion line generator: a cosine read through a bent phase (the
// DCW depth moves the bend), shaped by a window and scaled by the DCA.
#include "internal.h"

// Maps the 11-bit cycle position to a cosine table index of 0-2047, bent by d. Callers must keep d
// within 0-1023, so that w stays at least 1 and can divide.
static unsigned cosine_index(unsigned code, unsigned pos, unsigned d)
{
    const unsigned w = 1024 - d;               // split point, 1-1024
    const unsigned p10 = pos & 1023;
    const unsigned half = pos >> 10;
    switch (code) {
    // With d = 512 the first half of the cosine is read in 512 steps and the second in 1536; with
    // d = 0 the phase is unbent.
    case 0: return pos < w ? cz_div(pos * 1024, w) : 1024 + cz_div((pos - w) * 1024, d + 1024);
    case 1: return (p10 < w ? cz_div(p10 * 1024, w) : 1023) + 1024 * half;
    case 2: return pos < 2 * w ? cz_div(pos * 1024, w) : 2047;
    case 3: return 0;
    case 4: return pos < w ? cz_div(pos * 2048, w) : cz_div((pos - w) * 2048, d + 1024);
    case 5: return pos < 1024 ? pos : pos >= 2048 - d ? 2047 : 1024 + cz_div(p10 * 1024, w);
    // 2048 - d equals 1024 + w, so the index holds at 2047 once p10 reaches w.
    case 6: return (pos + ((pos * d) >> 6)) & 2047;
    default: return p10 < w ? cz_div(p10 * 1024, w) : 2047;
    }
}

// Returns the attenuation, at most 2047, so the caller's gain of 2048 minus it never reaches zero.
static unsigned window_depth(unsigned window, unsigned pos)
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

extern "C" int16_t cz_line_sample(const CzLine* line, int16_t prev)
{
    const unsigned pos = (line->phase >> 20) & 2047;
    // The top phase bit alternates the two waveforms from cycle to cycle.
    const unsigned code = line->wave[line->phase >> 31] & 7;
    int32_t d = (int32_t)(line->dcw.value >> 16) + line->motion_dcw;
    d = d < 0 ? 0 : d > 1023 ? 1023 : d;
    if (d > line->dcw_limit) d = line->dcw_limit;

    const int32_t t = cz_cosine[cosine_index(code, pos, (unsigned)d)];
    const int32_t v = (t * (int32_t)(2048 - window_depth(line->window & 7, pos))) >> 11;
    const uint32_t index = line->dca.value >> 16;
    const int32_t m = cz_volume[index > 511 ? 511 : index];
    // Taking off m / 2 makes v = 2048 the zero line at any volume.
    int32_t s = ((v * m) >> 12) - (m >> 1);
    if (line->ring) s = s * prev / 4096;
    if (line->subtract) s -= prev;
    return (int16_t)s;
}
