#include "plugin/Parameters.h"

#include "plugin/Processor.h"

namespace orbek::nesko {

namespace {

std::unique_ptr<juce::AudioParameterFloat> floatParameter(const juce::String& name, float min, float max, float def)
{
    return std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{name, 1}, name,
                                                       juce::NormalisableRange<float>(min, max), def);
}

} // namespace

juce::String tapName(int tap, int field) { return "d" + juce::String(tap) + tapFields[field]; }

juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const GlobalSpec& g : globalSpecs) layout.add(floatParameter(g.name, g.min, g.max, g.def));

    const Layer defaults;
    for (int l = 0; l < 4; ++l) {
        for (const FloatSpec& s : layerSpecs()) layout.add(floatParameter(Processor::id(l, s.name), s.min, s.max, s.def));
        for (int tap = 0; tap < 3; ++tap) {
            const Delay& d = defaults.delays[tap];
            const float def[4] = {d.time, d.level, d.pan, d.feedback};
            for (int f = 0; f < 4; ++f)
                layout.add(floatParameter(Processor::id(l, tapName(tap, f)), tapMin[f], tapMax[f], def[f]));
        }
    }
    return layout;
}

void forEachParameter(const Config& c, const std::function<void(const juce::String& id, float value)>& visit)
{
    const float globals[8] = {c.tempo, c.master, c.movement, c.brightness, c.space, c.morph,
                              static_cast<float>(c.voices), c.run ? 1.0f : 0.0f};
    for (int g = 0; g < 8; ++g) visit(globalSpecs[g].name, globals[g]);
    for (int l = 0; l < 4; ++l) {
        const Layer& layer = c.layers[l];
        for (const FloatSpec& s : layerSpecs()) visit(Processor::id(l, s.name), field(layer, s));
        for (int tap = 0; tap < 3; ++tap) {
            const Delay& d = layer.delays[tap];
            const float values[4] = {d.time, d.level, d.pan, d.feedback};
            for (int f = 0; f < 4; ++f) visit(Processor::id(l, tapName(tap, f)), values[f]);
        }
    }
}

} // namespace orbek::nesko
