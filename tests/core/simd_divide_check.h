// The vector division by constants (core/voice/simd/divide.h) against C's
// division, for one instruction set: each test file includes the dividends
// first, then its vector header and this one under its set's target pragma, so
// only code of its own (internal to it) takes that set.
#pragma once

#include "core/voice/simd/divide.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// How many of the dividends the vectors divide otherwise than C does.
template <uint32_t n> long division_errors(const int32_t* x, size_t count)
{
    long errors = 0;
    alignas(64) int32_t in[Vector::width], q[Vector::width];
    for (size_t i = 0; i + Vector::width <= count; i += Vector::width) {
        for (int k = 0; k < Vector::width; ++k) in[k] = x[i + k];
        div_trunc<n>(Vector::load(in)).store(q);
        for (int k = 0; k < Vector::width; ++k) errors += q[k] != in[k] / static_cast<int32_t>(n);
    }
    return errors;
}

} // namespace
