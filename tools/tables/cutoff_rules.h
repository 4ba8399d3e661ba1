// The rule of the voice filter's cutoff frequencies and of the low-pass
// coefficients derived from them. Used by the generator (make_cutoff) and by the
// test that checks the shipped tables.
#pragma once

#include <cmath>
#include <cstdint>

namespace cutoff {

// Index 0-126 spreads 35 Hz ... 18 000 Hz evenly in pitch; 127 is the open filter.
inline uint16_t hz(int i)
{
    if (i >= 127) return 20000;
    return (uint16_t)std::lround(35.0L * std::pow(18000.0L / 35.0L, i / 126.0L));
}

// One-pole coefficient (x 1/1024) at the core's 40 kHz tick for the frequency of
// the same index; the open filter passes everything.
inline uint16_t alpha(int i)
{
    if (i >= 127) return 1024;
    const long double pi = 3.141592653589793238462643383279502884L;
    return (uint16_t)std::lround(1024.0L * (1.0L - std::exp(-2.0L * pi * hz(i) / 40000.0L)));
}

} // namespace cutoff
