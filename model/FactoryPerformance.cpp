// The factory performances, computed from their bank entries by the rules of
// their categories. All arithmetic is in floats so every build gets the same values.
#include "model/Performances.h"

#include <cmath>

#include "core/cz_bank.h"

namespace orbek::nesko {

namespace {

// What shapes one layer of one factory performance.
struct Rule {
    int d;        // category
    int c;        // variant
    int layer;    // 0-3
    int p;        // layer + variant: walks the LFO rates and lane lengths
    int o;        // variant + 2 x layer: where the layer's lane patterns start
    // Scales the volumes of all four layers alike, so it sets how loud the performance is without
    // shifting the balance between its layers.
    float trim;

    // True if the category is one of up to three. An argument left out stays -1, which matches no
    // bank entry because their categories start at 0.
    bool in(int a, int b = -1, int e = -1) const { return d == a || d == b || d == e; }
};

// The variant runs from 0 to 9 in the bank, so arps span 106 to 133 beats per minute, bass 100 to
// 118 and the other categories 78 to 105.
float tempoFor(const PerformanceEntry& entry)
{
    const float c = static_cast<float>(entry.variant);
    if (entry.category == categoryArps) return 106.0f + 3.0f * c;
    if (entry.category == categoryBass) return 100.0f + 2.0f * c;
    return 78.0f + 3.0f * c;
}

// Arps, keys and strings share the default, the brightest range: 6500 Hz at variant 0 up to 9380
// Hz at variant 9. Bass stays between 950 and 2390 Hz.
float cutoffFor(const Rule& r)
{
    const float c = static_cast<float>(r.c);
    switch (r.d) {
    case categoryPads: return 2800.0f + 240.0f * c;
    case categoryEvolving: return 2400.0f + 370.0f * c;
    case categoryBass: return 950.0f + 160.0f * c;
    case categoryAtmospheres: return 1900.0f + 280.0f * c;
    default: return 6500.0f + 320.0f * c;
    }
}

float transposeFor(const Rule& r)
{
    if (r.d == categoryBass) return r.layer < 2 ? -12.0f : 0.0f;
    if (r.in(categoryArps, categoryKeys)) return r.layer == 3 ? 12.0f : 0.0f;
    return r.layer == 2 ? -12.0f : (r.layer == 3 ? 12.0f : 0.0f);
}

void level(Layer& layer, const Rule& r)
{
    static const float volumes[4] = {0.33f, 0.27f, 0.22f, 0.22f};
    static const float pans[4] = {-0.55f, 0.55f, -0.2f, 0.2f};
    // With the largest trim in the bank, about 2.704, layer 0 reaches 0.33 x 2.704 = 0.89. A new
    // trim above about 3.03 would take it past 1.
    layer.volume = volumes[r.layer] * r.trim;
    layer.pan = pans[r.layer];
    layer.balance = r.layer % 2 == 0 ? -0.16f : 0.16f;
    layer.transpose = transposeFor(r);
}

void filter(Layer& layer, const Rule& r)
{
    const bool bass = r.d == categoryBass;
    layer.filter = 1;
    layer.type = 0;
    layer.slope = 0;
    layer.cutoff = cutoffFor(r);
    layer.resonance = 0.13f + 0.018f * static_cast<float>(r.c % 4);
    layer.highpass = bass ? 24.0f : 55.0f;
    layer.drive = bass ? 0.06f : 0.015f;
    layer.envAmount = r.in(categoryArps, categoryBass) ? 0.12f : 0.025f;
    layer.lfoAmount = r.in(categoryEvolving, categoryAtmospheres) ? 0.07f : 0.025f;
    layer.lfoRate = 0.04f + 0.013f * static_cast<float>(r.p);
    // Slow categories also stagger their layers, with attacks of 0.4, 0.52, 0.64 and 0.76 seconds.
    // Strings fade in this way too but keep the short release below.
    const bool slow = r.in(categoryPads, categoryStrings, categoryAtmospheres);
    layer.attack = slow ? 0.4f + 0.12f * static_cast<float>(r.layer) : 0.008f;
    layer.release = r.in(categoryPads, categoryAtmospheres) ? 2.4f : 0.7f;
}

void delays(Layer& layer, const Rule& r)
{
    // Variants 2, 5 and 8 halve the tap times, giving 0.25, 0.375 and 0.75 beats instead of 0.5,
    // 0.75 and 1.5.
    const float b = r.c % 3 == 2 ? 0.5f : 1.0f;
    const float v = r.d == categoryBass ? 0.035f : (r.d == categoryKeys ? 0.075f : 0.085f);
    const float f = r.d == categoryAtmospheres ? 0.34f : 0.22f + 0.02f * static_cast<float>(r.c % 4);
    const float times[3] = {0.5f, 0.75f, 1.5f};
    const float levels[3] = {v, v, 0.55f * v};
    for (int t = 0; t < 3; ++t) {
        Delay& tap = layer.delays[t];
        // Must be set for the times below to count as beats; without it 0.5 would mean half a
        // millisecond. The tap pans keep the values the Layer constructor gave them.
        tap.sync = 1;
        tap.time = times[t] * b;
        tap.level = levels[t];
        tap.feedback = f;
    }
    const bool bass = r.d == categoryBass;
    layer.cross = bass ? 0.03f : 0.09f;
    layer.tone = bass ? 2600.0f : 4800.0f;
    layer.delayMod = r.in(categoryPads, categoryAtmospheres) ? 0.009f : 0.003f;
    layer.reverb = bass ? 0.055f : (r.d == categoryArps ? 0.14f : (r.d == categoryAtmospheres ? 0.26f : 0.21f));
    layer.reverbDecay = r.d == categoryAtmospheres ? 0.72f : 0.58f;
}

// The arpeggio of the arp category, in semitones.
constexpr float arpeggio[16] = {0, 7, 12, 7, 0, 4, 7, 12, 0, 7, 3, 10, 0, 5, 7, 12};

// Value of step k of lanes 1-6, with x = 0.55 (o + k).
float stepValue(int lane, const Rule& r, int k)
{
    // Since o grows by 2 per layer, each layer runs two steps ahead of the one before: step 0 of
    // layer 1 equals step 2 of layer 0.
    const float x = 0.55f * static_cast<float>(r.o + k);
    switch (lane) {
    case laneLevel:
        if (r.in(categoryArps, categoryBass)) return k % 3 == 1 ? 0.56f : 0.96f;
        return 0.83f + 0.14f * std::sin(x);
    case laneTimbre: return (0.1f + 0.012f * static_cast<float>(r.c)) * std::sin(x);
    case lanePan: return 0.28f * std::sin(0.7f * x);
    case laneCutoff: return 0.18f * std::sin(0.8f * x);
    case laneDelayTime: return r.in(categoryEvolving, categoryAtmospheres) ? 0.04f * std::sin(0.5f * x) : 0.0f;
    // Only laneFeedback arrives here, because lane() fills the pitch lane itself.
    default: return 0.055f * std::sin(0.6f * x);
    }
}

void lane(Lane& lane, int j, const Rule& r)
{
    static const int pulses[4] = {8, 12, 16, 7};
    const bool pulsed = r.in(categoryArps, categoryBass);
    // Pulsed categories give all lanes of a layer one length, and the four layers four different
    // ones: variant 1 gets 12, 16, 7 and 8. Elsewhere the length also varies by lane, from 8 to
    // 12: p = 3 and j = 4 give 8 + 7 % 5 = 10.
    lane.length = pulsed ? pulses[r.p % 4] : 8 + (r.p + j) % 5;
    lane.mode = r.d == categoryEvolving && r.layer % 2 == 1 ? 2 : 0;
    lane.beats = r.d == categoryArps ? 0.25f
               : r.d == categoryKeys ? 0.75f
               : r.d == categoryBass ? 0.5f
               : 1.0f + 0.5f * static_cast<float>(r.c % 3);
    // Zero leaves the pitch lane a glide constant of only 0.001 seconds, so arpeggio notes jump
    // instead of sliding.
    lane.smooth = j == lanePitch ? 0.0f : (pulsed ? 0.3f : 0.8f);
    // Fills the whole capacity, not just the length, so a lane that is lengthened later continues
    // its pattern.
    for (int k = 0; k < steps; ++k) {
        // Every fourth arp step lasts 1.5 x 0.25 = 0.375 beats, so an eight-step loop takes 2.25
        // beats rather than 2.
        const bool swung = r.d == categoryArps && k % 4 == 3;
        lane.durations[k] = swung ? 1.5f : 1.0f;
        if (j != lanePitch)
            lane.values[k] = stepValue(j, r, k);
        else
            lane.values[k] = r.d == categoryArps ? arpeggio[(r.o + k) % 16] : 0.0f;
    }
}

} // namespace

// Returns false and leaves the layer untouched if the index is outside the bank or the tone does
// not unpack. The patch and program number change together, so the number keeps naming the tone
// loaded here.
bool loadFactoryTone(Layer& layer, int index)
{
    if (index < 0 || static_cast<uint32_t>(index) >= cz_bank_count) return false;
    CzPatch tone;
    if (cz_factory(static_cast<uint32_t>(index), &tone) != 0) return false;
    layer.patch = tone;
    layer.program = index;
    return true;
}

Config makeFactoryPerformance(int index)
{
    if (index < 0 || index >= performanceCount) return makeInitPerformance();
    const PerformanceEntry& entry = performanceBank[index];
    Config config;
    config.tempo = tempoFor(entry);
    config.master = 0.0f;
    config.run = 1;
    for (int i = 0; i < 4; ++i) {
        // For variant 3 and layer 2 this gives p = 5 and o = 7. The helpers below write separate
        // fields, so their order does not matter.
        const Rule r{entry.category, entry.variant, i, i + entry.variant, entry.variant + 2 * i, performanceTrim[index]};
        Layer& layer = config.layers[i];
        loadFactoryTone(layer, entry.tones[i]);
        level(layer, r);
        filter(layer, r);
        delays(layer, r);
        layer.motion = 1;
        for (int j = 0; j < laneCount; ++j) lane(layer.lanes[j], j, r);
    }
    return config;
}

} // namespace orbek::nesko
