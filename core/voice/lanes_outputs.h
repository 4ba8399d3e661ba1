// The outputs of the lanes' voice sums. Included after a lane_<isa>.h header,
// which defines `Lane`.
#pragma once

#include "lanes_divide.h"
#include "lanes_pack.h"

namespace {

// The six outputs voice_mix makes of the voice sums h (after the fade); the
// sends are 0 where no lane sends.
inline void voice_outputs(const Pack& p, unsigned g, Lane h, Lane (&out)[CZ_OUTPUTS])
{
    const Lane o = div_trunc<127>(h * Lane::load(p.volume + g));
    out[0] = p.panned ? div_trunc<63>(o * Lane::load(p.left_gain + g)) : o;
    out[1] = p.panned ? div_trunc_pow2<6>(o * Lane::load(p.right_gain + g)) : o;
    for (int send = 0; send < 2; ++send) {
        if (!p.sending[send]) {
            out[2 + 2 * send] = out[3 + 2 * send] = Lane::zero();
            continue;
        }
        const Lane level = Lane::load((send ? p.send2 : p.send1) + g);
        for (int side = 0; side < 2; ++side) out[2 + 2 * send + side] = div_trunc<127>(out[side] * level);
    }
}

} // namespace
