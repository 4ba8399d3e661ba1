// The lane division by constants (core/voice/lanes_divide.h) against C's
// division, for one instruction set: each test file includes the dividends
// first, then its lane header and this one under its set's target pragma, so
// only code of its own (internal to it) takes that set.
#pragma once

#include "core/voice/simd/divide.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// How many of the dividends the lanes divide otherwise than C does.
template <uint32_t n> long lane_division_errors(const int32_t* x, size_t count)
{
    long errors = 0;
    alignas(64) int32_t in[Lane::width], q[Lane::width];
    for (size_t i = 0; i + Lane::width <= count; i += Lane::width) {
        for (int k = 0; k < Lane::width; ++k) in[k] = x[i + k];
        div_trunc<n>(Lane::load(in)).store(q);
        for (int k = 0; k < Lane::width; ++k) errors += q[k] != in[k] / static_cast<int32_t>(n);
    }
    return errors;
}

} // namespace
