// Performances built by rule: the factory bank, the factory rules, INIT and the demo.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "core/cz_bank.h"
#include "core/cz_edit.h"
#include "model/Performances.h"
#include "model/Ranges.h"
#include "tests/support/same_config.h"

namespace {

using namespace orbek::nesko;
using zandrimo::test::sameConfig;

// Records a failed load as a test failure but still returns, because gtest's ASSERT macros cannot
// be used in a function that returns a value. A negative index becomes a huge unsigned number in
// the cast, so it counts as past the end of the bank.
CzPatch factoryTone(int index)
{
    CzPatch tone;
    EXPECT_EQ(cz_factory(static_cast<uint32_t>(index), &tone), 0) << index;
    return tone;
}

// Compares the patches byte for byte, so one differing bit in a tone counts as a difference.
bool samePatch(const CzPatch& a, const CzPatch& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The bank is ordered by category with ten variants each, so the index alone gives both: entry 47
// must be category 4, variant 7. An entry inserted in the middle would shift the ones after it and
// fail here.
TEST(PerformanceBank, EntryIndexGivesCategoryAndVariant)
{
    // A set drops duplicates, so its final size equals the entry count only when no two entries
    // share a name.
    std::set<std::string> names;
    for (int i = 0; i < performanceCount; ++i) {
        const PerformanceEntry& entry = performanceBank[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(entry.category, i / 10);
        EXPECT_EQ(entry.variant, i % 10);
        EXPECT_GT(std::strlen(entry.name), 0u);
        names.insert(entry.name);
        // The sign is tested before the cast, so only a non-negative tone is compared with the
        // unsigned bank size.
        for (int tone : entry.tones) EXPECT_TRUE(tone >= 0 && static_cast<uint32_t>(tone) < cz_bank_count) << tone;
        // Trims multiply the layer volumes, so these open limits catch a missing (zero) or wildly
        // wrong entry in the separate trim table.
        EXPECT_GT(performanceTrim[i], 0.4f);
        EXPECT_LT(performanceTrim[i], 3.0f);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(performanceCount));
}

TEST(PerformanceBank, Entries)
{
    // Pins one or two entries of each category. The trims are compared exactly, so a changed last
    // digit that gives another float fails.
    struct Case { int index; const char* name; int tones[4]; float trim; };
    const Case cases[] = {
        {0, "Blue Velvet", {135, 61, 42, 117}, 0.7140123f},
        {20, "Glass Carousel", {34, 126, 137, 83}, 1.1143563f},
        {27, "Lattice Runner", {137, 83, 73, 53}, 2.7041345f},
        {43, "Night Engine", {92, 189, 180, 186}, 0.4868879f},
        {47, "Gravity Circuit", {190, 180, 178, 95}, 1.191649f},
        {59, "Distant Opera", {135, 22, 32, 19}, 0.6795117f},
        {69, "Afterglow", {117, 43, 61, 27}, 1.0444795f},
    };
    for (const Case& c : cases) {
        const PerformanceEntry& entry = performanceBank[c.index];
        SCOPED_TRACE(c.index);
        EXPECT_STREQ(entry.name, c.name);
        for (int L = 0; L < 4; ++L) EXPECT_EQ(entry.tones[L], c.tones[L]);
        EXPECT_EQ(performanceTrim[c.index], c.trim);
    }
}

TEST(PerformanceBank, NamesAndCategoriesForLoaders)
{
    EXPECT_STREQ(performanceName(20), "Glass Carousel");
    EXPECT_EQ(performanceCategory(20), 2);
    EXPECT_STREQ(performanceName(69), "Afterglow");
    EXPECT_EQ(performanceCategory(69), 6);
    // -1 and 70 lie just outside the valid 0 to 69; the two extremes would expose any arithmetic
    // done on the index before it is checked. An outside index is named INIT and has category -1.
    for (int index : {-1, 70, INT_MIN, INT_MAX}) {
        EXPECT_STREQ(performanceName(index), "INIT") << index;
        EXPECT_EQ(performanceCategory(index), -1) << index;
    }
}

TEST(FactoryTone, LoadsToneAndProgramOrNothing)
{
    Layer layer;
    // A marker value: a refused load that still wrote the program number would replace the 5.
    layer.program = 5;
    const Layer before = layer;
    // The bank size itself is the first index past the end, so it must be refused while the one
    // before it, tested below, must load.
    for (int index : {-1, static_cast<int>(cz_bank_count), INT_MAX}) {
        EXPECT_FALSE(loadFactoryTone(layer, index)) << index;
        EXPECT_TRUE(samePatch(layer.patch, before.patch));
        EXPECT_EQ(layer.program, 5);
    }
    const int last = static_cast<int>(cz_bank_count) - 1;
    // Patch and program must change together: the program number names the bank tone that the
    // patch bytes came from.
    ASSERT_TRUE(loadFactoryTone(layer, last));
    EXPECT_TRUE(samePatch(layer.patch, factoryTone(last)));
    EXPECT_EQ(layer.program, last);
}

// Ties three things together for each layer: the tone number in the bank entry, the program
// number, and the patch bytes loaded directly from the factory bank. A layer that took its
// neighbour's tone would fail on the number even where the sound is similar.
TEST(FactoryPerformance, EveryEntryCarriesItsTonesIntoItsLayers)
{
    for (int i = 0; i < performanceCount; ++i) {
        const Config c = makeFactoryPerformance(i);
        for (int L = 0; L < 4; ++L) {
            const int tone = performanceBank[i].tones[L];
            SCOPED_TRACE(std::to_string(i) + " layer " + std::to_string(L));
            EXPECT_EQ(c.layers[L].program, tone);
            EXPECT_TRUE(samePatch(c.layers[L].patch, factoryTone(tone)));
            EXPECT_EQ(c.layers[L].enabled, 1);
            EXPECT_EQ(c.layers[L].motion, 1);
        }
        // Factory performances start running at 0 dB. INIT shares the master level but has run at
        // 0.
        EXPECT_EQ(c.run, 1);
        EXPECT_EQ(c.master, 0.0f);
    }
}

TEST(FactoryPerformance, OtherIndexesGiveInit)
{
    const Config init = makeInitPerformance();
    for (int index : {70, -1, 1000, INT_MIN, INT_MAX}) EXPECT_TRUE(sameConfig(makeFactoryPerformance(index), init)) << index;
    // Guards the loop above: it would pass without meaning if the last valid index also fell
    // through to INIT, or if sameConfig accepted everything.
    EXPECT_FALSE(sameConfig(makeFactoryPerformance(69), init));
}

// Building the same performance twice must give equal results. State kept between calls, a random
// source or a field left unset could make the two differ.
TEST(FactoryPerformance, BuildersArePure)
{
    for (int i : {0, 20, 47, 69}) EXPECT_TRUE(sameConfig(makeFactoryPerformance(i), makeFactoryPerformance(i))) << i;
    EXPECT_TRUE(sameConfig(makeInitPerformance(), makeInitPerformance()));
    EXPECT_TRUE(sameConfig(makeDemoPerformance(), makeDemoPerformance()));
}

// Arps: the arpeggio starts two entries later on each layer, lanes pulse in fixed lengths.
TEST(FactoryPerformance, GlassCarousel)
{
    // Sixteen pitch entries shared by the four layers, each of which reads them from a different
    // starting point.
    const float arpeggio[16] = {0, 7, 12, 7, 0, 4, 7, 12, 0, 7, 3, 10, 0, 5, 7, 12};
    const int lengths[4] = {8, 12, 16, 7};
    const float volumes[4] = {0.33f, 0.27f, 0.22f, 0.22f};
    const Config c = makeFactoryPerformance(20);
    EXPECT_EQ(c.tempo, 106.0f);
    for (int L = 0; L < 4; ++L) {
        const Layer& layer = c.layers[L];
        SCOPED_TRACE(L);
        // The volume is the layer's base value times the entry's trim: layer 0 gets 0.33 *
        // 1.1143563, about 0.3677. The product is rounded, so the comparison allows a few units in
        // the last place.
        EXPECT_FLOAT_EQ(layer.volume, volumes[L] * 1.1143563f);
        EXPECT_EQ(layer.transpose, L == 3 ? 12.0f : 0.0f);
        EXPECT_EQ(layer.cutoff, 6500.0f);
        EXPECT_EQ(layer.envAmount, 0.12f);
        EXPECT_EQ(layer.reverb, 0.14f);
        // The loops cover all the stored steps of each lane, beyond its length too, so steps that
        // come into use when a lane is lengthened are also fixed by the rule.
        for (int j = 0; j < laneCount; ++j) {
            const Lane& lane = layer.lanes[j];
            EXPECT_EQ(lane.length, lengths[L]);
            EXPECT_EQ(lane.mode, 0);
            EXPECT_EQ(lane.beats, 0.25f);
            // The pitch lane alone is left unsmoothed; the others get 0.3.
            EXPECT_EQ(lane.smooth, j == lanePitch ? 0.0f : 0.3f);
            for (int k = 0; k < steps; ++k) EXPECT_EQ(lane.durations[k], k % 4 == 3 ? 1.5f : 1.0f) << j << " " << k;
        }
        for (int k = 0; k < steps; ++k) {
            // Layer 3 starts at entry 6, which is 7, and wraps at its step 10, where (6 + 10) mod
            // 16 is 0.
            EXPECT_EQ(layer.lanes[lanePitch].values[k], arpeggio[(2 * L + k) % 16]) << k;
            // Steps 1, 4, 7 and so on are the softer ones.
            EXPECT_EQ(layer.lanes[laneLevel].values[k], k % 3 == 1 ? 0.56f : 0.96f) << k;
            EXPECT_EQ(layer.lanes[laneDelayTime].values[k], 0.0f) << k;
        }
    }
}

// Bass: an octave down on A and B, low dark filter, short dry delays.
TEST(FactoryPerformance, GravityCircuit)
{
    // The same four lengths as in Glass Carousel, rotated by the variant: p mod 4 picks from 8,
    // 12, 16, 7. Here p runs from 7 to 10, so the picks are 3, 0, 1, 2 and layer A gets 7.
    const int lengths[4] = {7, 8, 12, 16};   // p = L + 7
    const Config c = makeFactoryPerformance(47);
    EXPECT_EQ(c.tempo, 114.0f);
    for (int L = 0; L < 4; ++L) {
        const Layer& layer = c.layers[L];
        SCOPED_TRACE(L);
        EXPECT_EQ(layer.transpose, L < 2 ? -12.0f : 0.0f);
        // Entries 41 and 47 both fit 950 + 160 * variant: 1110 for variant 1 in the table of
        // category rules, and 2070 for variant 7 here.
        EXPECT_EQ(layer.cutoff, 2070.0f);
        // Fits 0.13 + 0.018 * (variant mod 4): variant 7 gives 3, so 0.184. The feedback below
        // follows the same pattern with 0.22 + 0.02 * 3 = 0.28.
        EXPECT_FLOAT_EQ(layer.resonance, 0.184f);
        EXPECT_EQ(layer.highpass, 24.0f);
        EXPECT_EQ(layer.drive, 0.06f);
        EXPECT_EQ(layer.filter, 1);
        EXPECT_EQ(layer.type, 0);
        EXPECT_EQ(layer.slope, 0);
        // Each layer gets its own rate, from 0.131 on A (p = 7) to 0.17 on D (p = 10), so the four
        // do not move in step.
        EXPECT_FLOAT_EQ(layer.lfoRate, 0.04f + 0.013f * static_cast<float>(L + 7));
        const float times[3] = {0.5f, 0.75f, 1.5f};
        // The third tap, placed in the centre, is held to 0.55 of the level of the two side taps,
        // here 0.01925.
        const float levels[3] = {0.035f, 0.035f, 0.55f * 0.035f};
        const float pans[3] = {-0.5f, 0.5f, 0.0f};
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(layer.delays[t].sync, 1);
            EXPECT_EQ(layer.delays[t].time, times[t]);
            EXPECT_FLOAT_EQ(layer.delays[t].level, levels[t]);
            EXPECT_EQ(layer.delays[t].pan, pans[t]);
            EXPECT_FLOAT_EQ(layer.delays[t].feedback, 0.28f);
        }
        EXPECT_EQ(layer.cross, 0.03f);
        EXPECT_EQ(layer.tone, 2600.0f);
        EXPECT_EQ(layer.reverb, 0.055f);
        for (const Lane& lane : layer.lanes) {
            EXPECT_EQ(lane.length, lengths[L]);
            EXPECT_EQ(lane.beats, 0.5f);
            for (float d : lane.durations) EXPECT_EQ(d, 1.0f);
        }
        for (float v : layer.lanes[lanePitch].values) EXPECT_EQ(v, 0.0f);
    }
}

// One entry of every category, worked out by hand from the category rules.
TEST(FactoryPerformance, CategoryRules)
{
    // The expected numbers are those of layer B except for tempo and transpose. tapScale and
    // tapLevel are factors from which the delay checks work out the times and levels.
    struct Case {
        int index;
        float tempo, cutoff, resonance, beats, tapScale, tapLevel, feedback, reverb, reverbDecay;
        float attackB, release, lfoAmount, delayMod;
        int modeB;
        float transpose[4];
    };
    const Case cases[] = {
        {9, 105, 4960, 0.148f, 1.0f, 1.0f, 0.085f, 0.24f, 0.21f, 0.58f, 0.52f, 2.4f, 0.025f, 0.009f, 0, {0, 0, -12, 12}},
        {12, 84, 3140, 0.166f, 2.0f, 0.5f, 0.085f, 0.26f, 0.21f, 0.58f, 0.008f, 0.7f, 0.07f, 0.003f, 2, {0, 0, -12, 12}},
        {24, 118, 7780, 0.13f, 0.25f, 1.0f, 0.085f, 0.22f, 0.14f, 0.58f, 0.008f, 0.7f, 0.025f, 0.003f, 0, {0, 0, 0, 12}},
        {38, 102, 9060, 0.13f, 0.75f, 0.5f, 0.075f, 0.22f, 0.21f, 0.58f, 0.008f, 0.7f, 0.025f, 0.003f, 0, {0, 0, 0, 12}},
        {41, 102, 1110, 0.148f, 0.5f, 1.0f, 0.035f, 0.24f, 0.055f, 0.58f, 0.008f, 0.7f, 0.025f, 0.003f, 0, {-12, -12, 0, 0}},
        {51, 81, 6820, 0.148f, 1.5f, 1.0f, 0.085f, 0.24f, 0.21f, 0.58f, 0.52f, 0.7f, 0.025f, 0.003f, 0, {0, 0, -12, 12}},
        {65, 93, 3300, 0.148f, 2.0f, 0.5f, 0.085f, 0.34f, 0.26f, 0.72f, 0.52f, 2.4f, 0.07f, 0.009f, 0, {0, 0, -12, 12}},
    };
    for (const Case& e : cases) {
        SCOPED_TRACE(e.index);
        const Config c = makeFactoryPerformance(e.index);
        EXPECT_EQ(c.tempo, e.tempo);
        const Layer& b = c.layers[1];
        EXPECT_FLOAT_EQ(b.cutoff, e.cutoff);
        EXPECT_FLOAT_EQ(b.resonance, e.resonance);
        EXPECT_EQ(b.lanes[laneCutoff].beats, e.beats);
        // Layer A keeps mode 0 even where B has another one, as entry 12 shows with mode 2 on B.
        EXPECT_EQ(b.lanes[laneCutoff].mode, e.modeB);
        EXPECT_EQ(c.layers[0].lanes[laneCutoff].mode, 0);
        // A tap scale of 0.5 halves the synced time, so the third tap moves from 1.5 to 0.75.
        EXPECT_FLOAT_EQ(b.delays[2].time, 1.5f * e.tapScale);
        EXPECT_FLOAT_EQ(b.delays[0].level, e.tapLevel);
        EXPECT_FLOAT_EQ(b.delays[2].level, 0.55f * e.tapLevel);
        EXPECT_FLOAT_EQ(b.delays[1].feedback, e.feedback);
        EXPECT_EQ(b.reverb, e.reverb);
        EXPECT_EQ(b.reverbDecay, e.reverbDecay);
        EXPECT_FLOAT_EQ(b.attack, e.attackB);
        EXPECT_EQ(b.decay, 0.4f);
        EXPECT_EQ(b.sustain, 0.5f);
        EXPECT_EQ(b.release, e.release);
        EXPECT_EQ(b.lfoAmount, e.lfoAmount);
        EXPECT_EQ(b.delayMod, e.delayMod);
        // Pan and balance depend on the layer alone and are the same for the seven entries tried
        // here.
        const float pans[4] = {-0.55f, 0.55f, -0.2f, 0.2f};
        for (int L = 0; L < 4; ++L) {
            EXPECT_EQ(c.layers[L].transpose, e.transpose[L]) << L;
            EXPECT_EQ(c.layers[L].pan, pans[L]);
            EXPECT_EQ(c.layers[L].balance, L % 2 == 0 ? -0.16f : 0.16f);
        }
    }
}

// Slowly moving lanes: lengths 8 + (p + j) mod 5 and sine patterns from x = 0.55 (o + k).
TEST(FactoryPerformance, SlowLanesOfSlowKaleidoscope)
{
    const Layer& b = makeFactoryPerformance(12).layers[1];   // variant 2: p = 3, o = 4
    // Worked from p = 3: lane 1 gives 8 + 4 = 12, then lane 2 wraps because (3 + 2) mod 5 is 0,
    // and gets 8.
    const int lengths[laneCount] = {11, 12, 8, 9, 10, 11, 12};
    for (int j = 0; j < laneCount; ++j) {
        EXPECT_EQ(b.lanes[j].length, lengths[j]) << j;
        EXPECT_EQ(b.lanes[j].smooth, j == lanePitch ? 0.0f : 0.8f) << j;
    }
    struct Step { int k; float values[6]; };   // lanes 1-6
    // Lane 1 can be checked by hand against 0.83 + 0.14 * sin(x). Step 0 has x = 0.55 * 4 = 2.2,
    // whose sine is 0.8085, giving 0.9432; step 5 has x = 4.95, with sine -0.9719, giving 0.6939.
    const Step expected[] = {
        {0, {0.9431895f, 0.1002536f, 0.2798672f, 0.1767878f, 0.0356483f, 0.0532793f}},
        {5, {0.6939336f, -0.1205160f, -0.0889837f, -0.1314105f, 0.0247325f, 0.0093914f}},
    };
    // The table leaves out lane 0, hence the j - 1. The tolerance absorbs small differences
    // between sine implementations.
    for (const Step& s : expected)
        for (int j = 1; j < laneCount; ++j) EXPECT_NEAR(b.lanes[j].values[s.k], s.values[j - 1], 1e-5f) << j << " " << s.k;
}

// Every value lies in the range a saved performance is checked against when it
// is read back, so every factory performance survives a save and reload.
void expectInRanges(const Config& c)
{
    // Both limits are tested in a form that is false for NaN, so a value that is not a number
    // fails as well as one out of range.
    EXPECT_TRUE(c.tempo >= 30.0f && c.tempo <= 300.0f);
    EXPECT_TRUE(c.master >= -48.0f && c.master <= 6.0f);
    EXPECT_TRUE(c.voices >= 1 && c.voices <= 64);
    // Indexed by lane number, so the order must follow the lanes: lane 0 spans 24 either way, lane
    // 1 cannot go below zero, and the rest swing both ways around zero.
    const float laneLow[laneCount] = {-24, 0, -1, -1, -1, -1, -1};
    const float laneHigh[laneCount] = {24, 1, 1, 1, 1, 1, 1};
    for (int L = 0; L < 4; ++L) {
        const Layer& layer = c.layers[L];
        SCOPED_TRACE(L);
        EXPECT_TRUE(cz_patch_valid(&layer.patch));
        // The limits come from the shared specs, so a field added there is checked here without a
        // change to this test.
        for (const FloatSpec& s : layerSpecs())
            EXPECT_TRUE(field(layer, s) >= s.min && field(layer, s) <= s.max) << s.name << " " << field(layer, s);
        for (const Delay& d : layer.delays) {
            EXPECT_TRUE(d.time >= 0.03125f && d.time <= 3000.0f);
            EXPECT_TRUE(d.level >= 0.0f && d.level <= 1.0f);
            EXPECT_TRUE(d.pan >= -1.0f && d.pan <= 1.0f);
            // Feedback may exceed 1, up to 1.08.
            EXPECT_TRUE(d.feedback >= 0.0f && d.feedback <= 1.08f);
        }
        for (int j = 0; j < laneCount; ++j) {
            const Lane& lane = layer.lanes[j];
            // A length of zero would leave a lane without a step to play, so the lower limit is 1.
            EXPECT_TRUE(lane.length >= 1 && lane.length <= steps) << j;
            EXPECT_TRUE(lane.mode >= 0 && lane.mode <= 3) << j;
            EXPECT_TRUE(lane.beats >= 0.03125f && lane.beats <= 8.0f) << j;
            EXPECT_TRUE(lane.smooth >= 0.0f && lane.smooth <= 1.0f) << j;
            for (int k = 0; k < steps; ++k) {
                EXPECT_TRUE(lane.values[k] >= laneLow[j] && lane.values[k] <= laneHigh[j]) << j << " " << k;
                EXPECT_TRUE(lane.durations[k] >= 0.125f && lane.durations[k] <= 8.0f) << j << " " << k;
            }
        }
    }
}

TEST(FactoryPerformance, EveryValueInItsRange)
{
    // Sampling a few entries would not do: the trim multiplies the volumes and differs per entry,
    // reaching 2.7041345 at entry 27, so one trim alone can push a volume over its limit.
    for (int i = 0; i < performanceCount; ++i) {
        SCOPED_TRACE(i);
        expectInRanges(makeFactoryPerformance(i));
    }
    expectInRanges(makeInitPerformance());
    expectInRanges(makeDemoPerformance());
}

// INIT is a default performance at master 0 dB whose layers differ from default
// layers only in their tone and in that layer A alone sounds.
TEST(InitPerformance, DefaultsApartFromToneMasterAndEnabled)
{
    const Config c = makeInitPerformance();
    // Built from defaults, so a field that INIT sets beyond the ones named here shows up as a
    // difference, including fields added later.
    Config expected;
    expected.master = 0.0f;
    for (int L = 0; L < 4; ++L) {
        // Taking the tone from layer A means this test only requires the four layers to share it;
        // PlainSawTone checks what the tone is.
        expected.layers[L].patch = c.layers[0].patch;
        expected.layers[L].enabled = L == 0;
    }
    EXPECT_TRUE(sameConfig(c, expected));
    // Unlike the factory performances, INIT neither runs nor moves its layers.
    EXPECT_EQ(c.run, 0);
    EXPECT_EQ(c.layers[0].motion, 0);
    EXPECT_STREQ(performanceName(-1), "INIT");
    EXPECT_EQ(performanceCategory(-1), -1);
}

// The tone: a saw alone on line 1, and on each line envelopes that rise at rate
// 99, move at rate 60 to a sustained step 1 and end on step 2 at rate 75.
TEST(InitPerformance, PlainSawTone)
{
    const CzPatch tone = makeInitPerformance().layers[0].patch;
    const CzPatch base = factoryTone(0);
    EXPECT_TRUE(cz_patch_valid(&tone));
    // The low two bits hold the line mode, which INIT clears; the other bits must stay as in
    // factory tone 0.
    EXPECT_EQ(tone.line_octave & 3, 0);
    EXPECT_EQ(tone.line_octave & ~3, base.line_octave & ~3);
    // The two levels are those of steps 0 and 1. The later steps have level 0.
    struct Shape { unsigned envelope; int offset; int levels[2]; };
    const Shape shapes[] = {
        {CZ_ENV_DCA, CZ_OFF_DCA_END, {99, 80}},
        {CZ_ENV_DCW, CZ_OFF_DCW_END, {65, 65}},
        {CZ_ENV_DCO, CZ_OFF_DCO_END, {0, 0}},
    };
    // Indexed by step. Steps 3 to 7 lie after the end step, but their contents are fixed too, so
    // the patch bytes are fully determined.
    const int rates[8] = {99, 60, 75, 99, 99, 99, 99, 99};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&tone);
    for (unsigned line = 0; line < 2; ++line) {
        EXPECT_EQ(cz_wave_get(&tone, line, 0), CZ_WAVE_SAW);
        EXPECT_EQ(cz_wave_get(&tone, line, 1), CZ_WAVE_NONE);
        for (const Shape& shape : shapes) {
            // Layout of an envelope: byte 0 is the end step, then each step has a rate byte at 1 +
            // 2s and a level byte at 2 + 2s. The second line's copy lies one stride further on.
            const uint8_t* e = bytes + shape.offset + line * CZ_LINE_STRIDE;
            SCOPED_TRACE(std::to_string(line) + " envelope " + std::to_string(shape.envelope));
            EXPECT_EQ(e[0], 2);
            int previous = 0;
            for (unsigned s = 0; s < 8; ++s) {
                const int level = s < 2 ? shape.levels[s] : 0;
                EXPECT_EQ(cz_env_value(&tone, line, shape.envelope, s, CZ_RATE), rates[s]) << s;
                EXPECT_EQ(cz_env_value(&tone, line, shape.envelope, s, CZ_LEVEL), level) << s;
                // The top bit of the level byte marks the sustain step and may be set on step 1
                // only.
                EXPECT_EQ((e[2 + 2 * s] & 0x80) != 0, s == 1) << "sustain mark " << s;
                // The top bit of the rate byte marks a step that falls below the one before. The
                // DCA levels 99, 80, 0 set it on steps 1 and 2; the DCW levels 65, 65, 0 set it on
                // step 2 only, since an equal level is not a fall.
                EXPECT_EQ((e[1 + 2 * s] & 0x80) != 0, level < previous) << "falling " << s;
                previous = level;
            }
        }
    }
    // Everything else is factory tone 0: the head after the line mode and the key follow bytes.
    for (int line = 0; line < 2; ++line)
        for (int i = CZ_OFF_WAVE + 2; i < CZ_OFF_DCA_END; ++i)
            EXPECT_EQ(bytes[i + line * CZ_LINE_STRIDE], reinterpret_cast<const uint8_t*>(&base)[i + line * CZ_LINE_STRIDE]) << i;
    // Byte 0 is left out because its line mode bits were changed and are checked above with a
    // mask.
    EXPECT_EQ(std::memcmp(bytes + 1, reinterpret_cast<const uint8_t*>(&base) + 1, CZ_OFF_WAVE - 1), 0);
}

TEST(DemoPerformance, LayersAndLanes)
{
    const int tones[4] = {7, 4, 12, 6};
    const float chord[4] = {0, 7, 12, 4};
    const Config c = makeDemoPerformance();
    const Config defaults;
    EXPECT_STREQ(demoPerformanceName, "Four Layer Demo");
    EXPECT_EQ(c.run, 1);
    EXPECT_EQ(c.sync, 0);
    EXPECT_EQ(c.tempo, defaults.tempo);
    for (int n = 0; n < 4; ++n) {
        const Layer& layer = c.layers[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(layer.program, tones[n]);
        EXPECT_TRUE(samePatch(layer.patch, factoryTone(tones[n])));
        EXPECT_EQ(layer.volume, 0.4f);
        EXPECT_EQ(layer.delays[0].level, 0.25f);
        EXPECT_EQ(layer.delays[1].level, 0.2f);
        EXPECT_EQ(layer.delays[2].level, 0.0f);
        EXPECT_EQ(layer.reverb, 0.22f);
        EXPECT_EQ(layer.cutoff, 12000.0f);
        EXPECT_EQ(layer.filter, 1);
        EXPECT_EQ(layer.motion, 1);
        // Pitch, timbre and pan lanes have lengths that grow with the layer, so layers with the
        // same pitch values repeat after 7, 8, 9 and 10 steps and drift apart.
        EXPECT_EQ(layer.lanes[lanePitch].length, 7 + n);
        EXPECT_EQ(layer.lanes[lanePitch].beats, 0.5f);
        EXPECT_EQ(layer.lanes[laneLevel].length, 8);
        EXPECT_EQ(layer.lanes[laneTimbre].length, 9 + n);
        EXPECT_EQ(layer.lanes[laneTimbre].beats, 0.25f);
        EXPECT_EQ(layer.lanes[lanePan].length, 11 + n);
        EXPECT_EQ(layer.lanes[lanePan].beats, 0.25f);
        for (int k = 0; k < steps; ++k) {
            EXPECT_EQ(layer.lanes[lanePitch].values[k], chord[k % 4]) << k;
            EXPECT_EQ(layer.lanes[laneLevel].values[k], k % 3 == 0 ? 0.55f : 1.0f) << k;
            EXPECT_EQ(layer.lanes[laneCutoff].values[k], 0.0f) << k;
        }
    }
    // Spot checks of the computed timbre and pan patterns on the first and last layer, with a
    // tolerance because they are not round numbers.
    EXPECT_NEAR(c.layers[0].lanes[laneTimbre].values[5], -0.1578525f, 1e-5f);
    EXPECT_NEAR(c.layers[0].lanes[lanePan].values[5], 0.3590833f, 1e-5f);
    EXPECT_NEAR(c.layers[3].lanes[laneTimbre].values[0], 0.0635040f, 1e-5f);
    EXPECT_NEAR(c.layers[3].lanes[lanePan].values[5], -0.4233242f, 1e-5f);
}

// The other tests lean on sameConfig, so this shows that it notices a single change deep in a
// lane, in a patch, in a delay and at the top level. The copy is reset between changes, so each
// must be found alone.
TEST(SameConfig, FindsAChangeAnywhere)
{
    const Config base = makeFactoryPerformance(33);
    Config c = base;
    EXPECT_TRUE(sameConfig(c, base));
    c.layers[3].lanes[laneFeedback].durations[31] = 2.0f;
    EXPECT_FALSE(sameConfig(c, base));
    c = base;
    // Flipping a bit changes the byte whatever it held, where assigning a constant might not.
    c.layers[2].patch.dco2_env[15] ^= 1;
    EXPECT_FALSE(sameConfig(c, base));
    c = base;
    c.layers[1].delays[2].sync = 0;
    EXPECT_FALSE(sameConfig(c, base));
    c = base;
    // This counts as a change because factory performances are built with run at 1.
    c.run = 0;
    EXPECT_FALSE(sameConfig(c, base));
}

} // namespace
