#include "plugin/Parameters.h"

#include <atomic>
#include <cmath>

#include "plugin/Processor.h"

namespace orbek::nesko {

namespace {

// A float parameter that never takes a value that is not a number or is
// infinite: hosts and their automation can send one (an LV2 patch:Set of NaN, a
// VST3 normalised NaN), and it would reach the sound and the saved state. Such
// a value is dropped and the parameter keeps its last good one. It holds its
// value itself, since the base's setter cannot be reached from here: read it
// through getValue() or the parameter tree's raw value, never the base's get().
class FiniteParameter final : public juce::AudioParameterFloat {
public:
    FiniteParameter(const juce::String& name, float min, float max, float def)
        : AudioParameterFloat(juce::ParameterID{name, 1}, name, juce::NormalisableRange<float>(min, max), def),
          held(def)
    {
    }

private:
    float getValue() const override { return convertTo0to1(held.load()); }
    void setValue(float normalised) override
    {
        if (std::isfinite(normalised)) held = convertFrom0to1(normalised);
    }

    std::atomic<float> held;
};

std::unique_ptr<juce::AudioParameterFloat> floatParameter(const juce::String& name, float min, float max, float def)
{
    return std::make_unique<FiniteParameter>(name, min, max, def);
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
