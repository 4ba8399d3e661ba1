// A one-pole smoother in single precision: one step, and a chunk of steps
// toward a target that holds.
#pragma once

#include <algorithm>

namespace orbek::nesko {

// Moves `value` toward `target` by `coeff` of the distance. Close to the target
// the step falls below the float spacing and the value would stall short of it
// (a 3 s delay time would stay 0.3 ms short); a step that changes nothing lands
// on the target instead.
inline float follow(float value, float target, float coeff)
{
    if (value == target) return value;   // most settings hold still most of the time
    const float next = value + (target - value) * coeff;
    return next == value ? target : next;
}

// follow() over a chunk in which no step starts at the target or stalls short
// of it, so every step keeps its sum: the sums alone, with no choice between
// sum and target in the recurrence (compiled as a conditional move, that
// choice made each step half again as long to wait on). False where some step
// would have chosen, having changed nothing but `out`.
inline bool followFree(float& value, float target, float coeff, int frames, float* out)
{
    float v = value;
    bool free = true;
    for (int n = 0; n < frames; ++n) {
        const float next = v + (target - v) * coeff;
        free = free & (v != target) & (next != v);
        if (out) out[n] = next;
        v = next;
    }
    if (free) value = v;
    return free;
}

// A smoother with a target that holds for the chunk, frame by frame into `out`
// (when given). At its target it stays there, which spares the frames their
// steps; it then says so (held), and every frame has the same value, written to
// frame 0 alone for readers that then read frame 0 alone (`first`).
inline bool glide(float& value, float target, float coeff, int frames, float* out, bool first = false)
{
    if (value == target) {
        if (out) std::fill(out, out + (first ? 1 : frames), value);
        return true;
    }
    if (followFree(value, target, coeff, frames, out)) return false;
    float v = value;   // in a register, not reloaded after each store to out
    for (int n = 0; n < frames; ++n) {
        v = follow(v, target, coeff);
        if (out) out[n] = v;
    }
    value = v;
    return false;
}

// glide() into an array whose readers read frame 0 alone while the value holds.
inline bool glideFirst(float& value, float target, float coeff, int frames, float* out)
{
    return glide(value, target, coeff, frames, out, true);
}

} // namespace orbek::nesko
