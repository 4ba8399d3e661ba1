// Changes by rule: random waves or effects for one layer with one level of
// undo, and the four-layer demo performance.
#include <cmath>

#include "core/cz_edit.h"
#include "plugin/Processor.h"
#include "model/Performances.h"
#include "model/Ranges.h"

namespace orbek::nesko {

namespace {

// The effect settings a randomization draws, in the order it draws them:
// value = low + span x r, or low x e^(span x r) when exponential.
struct Draw {
    const char* name;
    float low, span;
    bool exponential;
};

constexpr Draw effectDraws[12] = {
    {"cutoff", 500.0f, 3.3322048f, true},   // 500 x 28^r Hz
    {"resonance", 0.08f, 0.34f, false},
    {"drive", 0.0f, 0.15f, false},
    {"highpass", 20.0f, 80.0f, false},
    {"envAmount", -0.1f, 0.32f, false},
    {"lfoAmount", 0.0f, 0.12f, false},
    {"lfoRate", 0.05f, 1.15f, false},
    {"cross", 0.0f, 0.28f, false},
    {"tone", 1600.0f, 7400.0f, false},
    {"delayMod", 0.0f, 0.025f, false},
    {"reverb", 0.08f, 0.2f, false},
    {"reverbDecay", 0.35f, 0.35f, false},
};

// The same twelve settings in the order hosts list them, for the undo.
constexpr const char* effectSettings[12] = {"cutoff", "resonance", "highpass", "drive", "envAmount", "lfoAmount",
                                            "lfoRate", "cross", "tone", "delayMod", "reverb", "reverbDecay"};

// Times a synced tap may draw. The nextInt(6) in randomize() has to match the length of this
// array.
constexpr float beatChoices[6] = {0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f};

float drawn(const Draw& d, float r)
{
    // 6.214608 is ln 500, the low of cutoff, which is the one exponential entry; another such
    // entry would need its own logarithm here. With r = 0.5 cutoff gets 500 x e^1.666, about 2646
    // Hz.
    return d.exponential ? std::exp(6.214608f + d.span * r) : d.low + d.span * r;
}

// Taps count from 0, so tap 1 and "time" give "d1time"; id() then takes the layer.
juce::String tapParam(int tap, const char* field) { return "d" + juce::String(tap) + field; }

} // namespace

void Processor::randomize(int layer, bool waves, bool effects)
{
    if (layer < 0 || layer > 3 || (!waves && !effects)) return;
    // Taken before anything changes: it feeds the undo record, and its sync flags decide below how
    // the tap times are drawn.
    const Config before = snapshot();
    {
        const juce::ScopedLock hold(performanceLock);
        randomUndo.layer = layer;
        randomUndo.waves = waves;
        randomUndo.effects = effects;
        // The whole layer is kept, and the two flags tell undoRandom() which parts to put back. A
        // second call overwrites the record, hence the single level of undo.
        randomUndo.saved = before.layers[layer];
        randomUndo.available = true;
    }
    auto& random = juce::Random::getSystemRandom();

    if (waves) {
        edit([&](Config& c) {
            CzPatch& tone = c.layers[layer].patch;
            for (unsigned line = 0; line < 2; ++line) {
                cz_wave_set(&tone, line, 0, static_cast<unsigned>(random.nextInt(8)));
                cz_wave_set(&tone, line, 1, static_cast<unsigned>(random.nextInt(9)));
            }
            // Sets the two lowest bits and keeps the others; undoRandom() puts back just these
            // two.
            tone.line_octave |= 3;
        });
        // Balance is a host parameter, so it goes through setParam() and not through the edit; it
        // lands from -0.5 to just under 0.5.
        setParam(id(layer, "balance"), random.nextFloat() - 0.5f);
    }

    if (effects) {
        edit([&](Config& c) {
            Layer& l = c.layers[layer];
            l.filter = 1;
            // Type 0 comes up three times in four and type 2 once; 1 and 3 are not drawn.
            l.type = random.nextInt(4) == 3 ? 2 : 0;
            l.slope = random.nextInt(2);
        });
        for (const Draw& d : effectDraws) setParam(id(layer, d.name), drawn(d, random.nextFloat()));
        for (int tap = 0; tap < 3; ++tap) {
            const float time = before.layers[layer].delays[tap].sync ? beatChoices[random.nextInt(6)]
                                                                     : 80.0f + 570.0f * random.nextFloat();
            setParam(id(layer, tapParam(tap, "time")), time);
            setParam(id(layer, tapParam(tap, "feedback")), 0.12f + 0.43f * random.nextFloat());
            setParam(id(layer, tapParam(tap, "level")), 0.05f + 0.14f * random.nextFloat());
            setParam(id(layer, tapParam(tap, "pan")), -0.65f + 1.3f * random.nextFloat());
        }
    }
}

bool Processor::undoRandom()
{
    RandomUndo record;
    {
        // Copying the record and clearing its flag under one lock lets it be used once; a second
        // call returns false.
        const juce::ScopedLock hold(performanceLock);
        record = randomUndo;
        randomUndo.available = false;
    }
    if (!record.available) return false;

    const Layer& saved = record.saved;
    edit([&](Config& c) {
        Layer& l = c.layers[record.layer];
        if (record.waves) {
            std::memcpy(l.patch.dco1_wave, saved.patch.dco1_wave, sizeof saved.patch.dco1_wave);
            std::memcpy(l.patch.dco2_wave, saved.patch.dco2_wave, sizeof saved.patch.dco2_wave);
            // Only the two low bits come from the saved tone: with 0x07 now and 0x05 saved, 0x04 |
            // 0x01 gives 0x05.
            l.patch.line_octave = static_cast<uint8_t>((l.patch.line_octave & ~3) | (saved.patch.line_octave & 3));
        }
        if (record.effects) {
            l.filter = saved.filter;
            l.type = saved.type;
            l.slope = saved.slope;
            // randomize() leaves sync alone, but the saved tap times only make sense under the
            // flag they were set with, so both return together.
            for (int tap = 0; tap < 3; ++tap) l.delays[tap].sync = saved.delays[tap].sync;
        }
    });
    if (record.waves) setParam(id(record.layer, "balance"), saved.balance);
    if (record.effects) {
        for (const FloatSpec& s : layerSpecs())
            for (const char* setting : effectSettings)
                if (std::strcmp(s.name, setting) == 0) setParam(id(record.layer, s.name), field(saved, s));
        // The twelve settings are already back, so this call passes false for them and restores
        // the taps.
        setLayerParams(record.layer, saved, false, true);
    }
    return true;
}

void Processor::demo()
{
    {
        const juce::ScopedLock hold(performanceLock);
        name = demoPerformanceName;
        category = -1;
    }
    // The demo's tones, flags and lanes in one step, then its layer settings
    // through the parameters; the global parameters stay as they are.
    const Config demo = makeDemoPerformance();
    edit([&](Config& c) {
        c = Config();
        for (int n = 0; n < 4; ++n) c.layers[n] = demo.layers[n];
    });
    for (int n = 0; n < 4; ++n) setLayerParams(n, demo.layers[n], true, true);
    setParam("run", 1.0f);
    // Marked last, because the record keeps the performance as it stands at this call and
    // modified() compares against it.
    markLoaded(demoPerformanceName);
}

} // namespace orbek::nesko
