// The outputs of the packed voices' sums. Included after a vector_<isa>.h header,
// which defines `Vector`.
#pragma once

#include "divide.h"
#include "pack.h"

namespace {

// Whether output o (0-1 the sides, 2-5 the two sends' sides) can get anything:
// a send no voice uses sums to 0.
inline bool output_used(const Pack& p, int o) { return o < 2 || p.sending[(o - 2) / 2]; }

// voice_filter of a bypassed voice, for `voices`: its state follows the sum h.
inline void pass_bypassed(Pack& p, unsigned g, Vector voices, Vector h)
{
    for (int n = 0; n < 2; ++n) select(voices, shl<4>(h), Vector::load(p.filter_state[n] + g)).store(p.filter_state[n] + g);
    select(voices, Vector::splat(1024), Vector::load(p.filter_coeff + g)).store(p.filter_coeff + g);
}

// The six outputs voice_mix makes of the voice sums h (after the fade); the
// sends are 0 where no voice sends.
inline void voice_outputs(const Pack& p, unsigned g, Vector h, Vector (&out)[CZ_OUTPUTS])
{
    const Vector o = div_trunc<127>(h * Vector::load(p.volume + g));
    out[0] = p.panned ? div_trunc<63>(o * Vector::load(p.left_gain + g)) : o;
    out[1] = p.panned ? div_trunc_pow2<6>(o * Vector::load(p.right_gain + g)) : o;
    for (int send = 0; send < 2; ++send) {
        if (!p.sending[send]) {
            out[2 + 2 * send] = out[3 + 2 * send] = Vector::zero();
            continue;
        }
        const Vector level = Vector::load((send ? p.send2 : p.send1) + g);
        for (int side = 0; side < 2; ++side) out[2 + 2 * send + side] = div_trunc<127>(out[side] * level);
    }
}

} // namespace
