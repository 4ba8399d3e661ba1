// The quotient by 441 of the frame interpolation, for the SIMD renderers.
#pragma once

#include <stdint.h>

// trunc(x / 441) of frame_output (tick.h) is trunc(x * FRAME_RECIPROCAL) in
// doubles for the integers x = span * phase it divides (|x| < 2^42, exact in a
// double). The reciprocal is 1/441 rounded up, so the product never falls below
// |x| / 441 and rounds to no less than an integer quotient; above it, it stays
// below |x| / 441 + 2^-19, short of the next integer (1/441 away at the least).
#define FRAME_RECIPROCAL (1.0 / 441.0)

// 1/441 lies in [2^-9, 2^-8): its double is round(2^61 / 441) / 2^61, which
// rounds up when the remainder is above half of 441.
static_assert(((uint64_t)1 << 61) % 441 > 441 / 2, "the reciprocal of 441 must round up");
