// How hard a change in the sound is: the largest step between neighbouring
// samples, and the peak of what lies above the music (a steep high-pass).
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

#include "processor_fixture.h"

namespace zandrimo::test {

// Largest step between neighbouring samples of either channel, frames from..to-1.
inline float largestStep(const Played& p, size_t from, size_t to)
{
    float step = 0.0f;
    for (const auto* side : {&p.left, &p.right})
        for (size_t n = std::max<size_t>(from, 1); n < std::min(to, side->size()); ++n)
            step = std::max(step, std::abs((*side)[n] - (*side)[n - 1]));
    return step;
}

// Peak of either channel, frames from..to-1.
inline float peakOf(const Played& p, size_t from, size_t to)
{
    float peak = 0.0f;
    for (const auto* side : {&p.left, &p.right})
        for (size_t n = from; n < std::min(to, side->size()); ++n) peak = std::max(peak, std::abs((*side)[n]));
    return peak;
}

// Peak of either channel after a fourth-order high-pass at `corner` Hz, frames
// from..to-1 (the filter runs from the start, so it has settled).
inline float highPassedPeak(const Played& p, double rate, size_t from, size_t to, double corner = 12000.0)
{
    float peak = 0.0f;
    for (const auto* side : {&p.left, &p.right}) {
        auto coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass(rate, corner);
        juce::dsp::IIR::Filter<float> first(coefficients), second(coefficients);
        for (size_t n = 0; n < std::min(to, side->size()); ++n) {
            const float y = second.processSample(first.processSample((*side)[n]));
            if (n >= from) peak = std::max(peak, std::abs(y));
        }
    }
    return peak;
}

} // namespace zandrimo::test
