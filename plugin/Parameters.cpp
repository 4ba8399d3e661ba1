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

juce::String tapName(int tap, int field) { return "d" + juce::String(tap) + tapSpecs[field].name; }

juce::AudioProcessorValueTreeState::ParameterLayout parameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const GlobalSpec& g : globalSpecs) layout.add(floatParameter(g.name, g.min, g.max, g.def));

    const Layer defaults;
    for (int l = 0; l < 4; ++l) {
        for (const FloatSpec& s : layerSpecs()) layout.add(floatParameter(Processor::id(l, s.name), s.min, s.max, s.def));
        for (int tap = 0; tap < 3; ++tap)
            for (int f = 0; f < 4; ++f) {
                const FieldSpec<Delay>& s = tapSpecs[f];
                layout.add(floatParameter(Processor::id(l, tapName(tap, f)), s.min, s.max, defaults.delays[tap].*s.field));
            }
    }
    return layout;
}

} // namespace orbek::nesko
