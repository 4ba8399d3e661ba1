// One processor for a whole fuzzing run, prepared as a host would: building
// one per input would spend the run unpacking factory tones. It and JUCE live
// until the process ends; tearing JUCE down from static destructors is not safe.
#pragma once

#include <cmath>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "plugin/Processor.h"

namespace zandrimo::fuzz {

inline orbek::nesko::Processor& processor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI;
    static auto* p = [] {
        auto* made = new orbek::nesko::Processor;
        made->setPlayConfigDetails(0, 2, 48000.0, 512);
        made->prepareToPlay(48000.0, 512);
        return made;
    }();
    (void)juce;
    return *p;
}

inline juce::MemoryBlock stateOf(orbek::nesko::Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Every sample finite and inside a bound no sane performance comes near.
inline bool sane(const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i) {
            const float v = buffer.getSample(ch, i);
            if (!std::isfinite(v) || std::abs(v) > 64.0f) return false;
        }
    return true;
}

// Writes fuzz bytes to a temporary file with the given extension.
inline juce::File fileWith(const juce::TemporaryFile& temp, const uint8_t* data, size_t size)
{
    temp.getFile().replaceWithData(data, size);
    return temp.getFile();
}

} // namespace zandrimo::fuzz
