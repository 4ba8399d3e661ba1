// The 136 host parameters: eight globals, then 32 per layer (the 20 layer
// settings, then four per delay tap), in the order hosts see them. Their names,
// ranges and defaults are the model's (model/Ranges.h).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

#include "model/Ranges.h"

namespace orbek::nesko {

// Name of a delay tap parameter without its layer prefix, e.g. "d2feedback";
// `field` indexes tapSpecs.
juce::String tapName(int tap, int field);

// Every parameter in host order.
juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout();

// The value every parameter takes from a performance, in host order: the
// globals ("voices" as a float, "run" 1 or 0), then each layer's settings and taps.
void forEachParameter(const Config& c, const std::function<void(const juce::String& id, float value)>& visit);

} // namespace orbek::nesko
