// The clock of a layer's filter LFO: its phase in 0..1, stepped once per frame.
#pragma once

#include <cmath>

#include "model/Config.h"

namespace orbek::nesko {

// The LFO phase, kept in 0..1: the fraction of phase + step. A phase and step
// below 1 sum to less than 2, where dropping the integer part is exact.
inline float wrapPhase(float phase)
{
    if (phase >= 0.0f && phase < 2.0f) return phase < 1.0f ? phase : phase - 1.0f;
    return phase - std::floor(phase);
}

// The LFO's phase step per frame: targets() and the clocks of layers that slept
// through a call take the same one.
inline float lfoStep(const Layer& layer, double rate)
{
    return layer.lfoRate / static_cast<float>(rate);
}

// Whether steps of wrapPhase() from `phase` that add up to `sum` wrapped none:
// from a phase in [0, 1) steps of no less than zero only grow it, so when the
// last sum is still below 1 no sum wrapped, and wrapPhase() left each as it was.
inline bool noWrap(float phase, float step, float sum)
{
    return phase >= 0.0f && step >= 0.0f && sum < 1.0f;
}

// The LFO phase after `frames` steps of wrapPhase().
inline float clockAfter(float phase, float step, int frames)
{
    float sum = phase;
    for (int n = 0; n < frames; ++n) sum += step;
    if (noWrap(phase, step, sum)) return sum;
    for (int n = 0; n < frames; ++n) phase = wrapPhase(phase + step);
    return phase;
}

} // namespace orbek::nesko
