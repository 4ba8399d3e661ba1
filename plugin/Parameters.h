// The 136 host parameters: eight globals, then 32 per layer (the 20 layer
// settings, then four per delay tap), in the order hosts see them.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

#include "model/Config.h"

namespace orbek::nesko {

// One global parameter and its range.
struct GlobalSpec {
    const char* name;
    float min;
    float max;
    float def;
};

constexpr GlobalSpec globalSpecs[8] = {
    {"tempo", 30.0f, 300.0f, 124.0f},
    {"master", -48.0f, 6.0f, 0.0f},
    {"movement", 0.0f, 1.0f, 1.0f},
    {"brightness", -3.0f, 3.0f, 0.0f},
    {"space", 0.0f, 1.0f, 1.0f},
    {"morph", 0.0f, 1.0f, 0.5f},
    {"voices", 1.0f, 64.0f, 16.0f},
    {"run", 0.0f, 1.0f, 0.0f},
};

// The four parameters of each delay tap, in order: time, level, pan, feedback.
constexpr const char* tapFields[4] = {"time", "level", "pan", "feedback"};
constexpr float tapMin[4] = {0.03125f, 0.0f, -1.0f, 0.0f};
constexpr float tapMax[4] = {3000.0f, 1.0f, 1.0f, 1.08f};

// Name of a delay tap parameter without its layer prefix, e.g. "d2feedback".
juce::String tapName(int tap, int field);

// Every parameter in host order.
juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout();

// The value every parameter takes from a performance, in host order: the
// globals ("voices" as a float, "run" 1 or 0), then each layer's settings and taps.
void forEachParameter(const Config& c, const std::function<void(const juce::String& id, float value)>& visit);

} // namespace orbek::nesko
