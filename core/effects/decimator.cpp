// Low-pass and decimation by 4 of the effect sends.
#include "fx_internal.h"

// Half of a symmetric 63-tap low-pass: entry j weighs the frames j and 62 - j
// old, entry 31 the middle frame. The sum is 32 768, a gain of 4 after >> 13,
// which makes up for keeping only every fourth frame.
static const int16_t fx_antialias[32] = {
    -2, -2, 0, 6, 14, 23, 26, 18, -6, -44, -85, -114, -109, -55, 47, 179,
    300, 358, 303, 111, -200, -564, -866, -972, -761, -164, 807, 2046, 3367, 4544, 5356, 5646
};

int64_t fx_decimate(const int32_t* history, unsigned pos)
{
    int64_t s = 0;
    for (unsigned j = 0; j < 31; ++j) {
        int64_t pair = (int64_t)history[(pos - j) & 63] + history[(pos - 62 + j) & 63];
        s += fx_antialias[j] * pair;
    }
    s += fx_antialias[31] * (int64_t)history[(pos - 31) & 63];
    return s / 8192;
}
