// One step of a one-pole smoother in single precision.
#pragma once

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

} // namespace orbek::nesko
