// The performance model: defaults, plain copies and the per-layer float table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/cz_bank.h"
#include "model/Ranges.h"
#include "model/Config.h"
#include "model/Fields.h"

namespace {

using namespace orbek::nesko;

// A Layer made with no arguments already holds every default, and the lane loop runs over all
// laneCount lanes and all steps, not just the 8 steps in use. Floats are compared exactly, so a
// default has to be the very literal written here.
TEST(Config, DefaultLayer)
{
    const Layer layer;
    EXPECT_EQ(layer.program, 0);
    EXPECT_EQ(layer.enabled, 1);
    EXPECT_EQ(layer.solo, 0);
    EXPECT_EQ(layer.filter, 0);
    EXPECT_EQ(layer.type, 0);
    EXPECT_EQ(layer.slope, 1);
    EXPECT_EQ(layer.motion, 0);
    for (int j = 0; j < laneCount; ++j) {
        const Lane& lane = layer.lanes[j];
        EXPECT_EQ(lane.length, 8);
        EXPECT_EQ(lane.mode, 0);
        EXPECT_EQ(lane.beats, 0.25f);
        EXPECT_EQ(lane.smooth, 0.3f);
        for (int k = 0; k < steps; ++k) {
            // Only the lane at index laneLevel starts at 1; the others start at 0, also in the
            // steps past the default length of 8.
            EXPECT_EQ(lane.values[k], j == laneLevel ? 1.0f : 0.0f) << j << " " << k;
            EXPECT_EQ(lane.durations[k], 1.0f);
        }
    }
}

// The taps start spread out, 250 ms at pan -0.5, 375 at 0.5 and 500 at 0, while level, feedback
// and sync are the same for all three.
TEST(Config, DelayTapsDifferOnlyInTimeAndPan)
{
    const Layer layer;
    const float times[3] = {250.0f, 375.0f, 500.0f};
    const float pans[3] = {-0.5f, 0.5f, 0.0f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(layer.delays[k].time, times[k]);
        EXPECT_EQ(layer.delays[k].pan, pans[k]);
        EXPECT_EQ(layer.delays[k].level, 0.0f);
        EXPECT_EQ(layer.delays[k].feedback, 0.35f);
        EXPECT_EQ(layer.delays[k].sync, 0);
    }
}

// The default tone is factory tone 0 when the bank delivers it, else a silent zeroed tone.
TEST(Config, DefaultToneIsFactoryToneZero)
{
    CzPatch expected;
    // Every byte is cleared, since the memcmp below compares the whole object and not field by
    // field.
    std::memset(&expected, 0, sizeof expected);
    CzPatch tone;
    // A result of 0 means the tone was delivered; only then is it copied, so the uninitialised
    // local is never read after a failure.
    if (cz_factory(0, &tone) == 0) expected = tone;
    const Layer layer;
    EXPECT_EQ(std::memcmp(&layer.patch, &expected, sizeof expected), 0);
}

TEST(Config, DefaultGlobals)
{
    const Config c;
    EXPECT_EQ(c.tempo, 124.0f);
    EXPECT_EQ(c.master, -12.0f);
    EXPECT_EQ(c.movement, 1.0f);
    EXPECT_EQ(c.brightness, 0.0f);
    EXPECT_EQ(c.space, 1.0f);
    EXPECT_EQ(c.morph, 0.5f);
    EXPECT_EQ(c.sync, 0);
    EXPECT_EQ(c.voices, 16);
    EXPECT_EQ(c.run, 0);
    // Each layer is measured against layer 0, which shows that they start alike but not with which
    // values. Those are pinned by the tests above on a Layer standing alone.
    for (const Layer& layer : c.layers) {
        EXPECT_EQ(std::memcmp(&layer.patch, &c.layers[0].patch, sizeof layer.patch), 0);
        EXPECT_EQ(std::memcmp(layer.lanes, c.layers[0].lanes, sizeof layer.lanes), 0);
        EXPECT_EQ(layer.volume, 0.7f);
    }
}

// Copying with memcpy is only valid while Config stays trivially copyable. A member that owns
// memory, such as a string or vector, would break this: both copies would point at the same
// storage.
TEST(Config, ByteCopyIsEqualAndIndependent)
{
    Config a;
    a.layers[2].lanes[5].values[31] = 0.75f;
    a.layers[1].patch.detune_fine = 9;
    a.voices = 3;
    Config b;
    std::memcpy(static_cast<void*>(&b), &a, sizeof a);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // The copy writes to the same two fields that were set in the source. With shared storage the
    // source would now read -1 and 1 instead of 0.75 and 9.
    b.layers[2].lanes[5].values[31] = -1.0f;
    b.layers[1].patch.detune_fine = 1;
    EXPECT_EQ(a.layers[2].lanes[5].values[31], 0.75f);
    EXPECT_EQ(a.layers[1].patch.detune_fine, 9);
    Config c = a;   // the ordinary copy is the same byte copy
    EXPECT_EQ(std::memcmp(&a, &c, sizeof a), 0);
}

// Any stored length is brought into 1 to 32: -3 and 0 give 1, 8 stays 8, and 40 gives 32. A lane
// therefore has at least one step.
TEST(Config, LaneLengthInUse)
{
    const int cases[][2] = {{-3, 1}, {0, 1}, {1, 1}, {8, 8}, {32, 32}, {40, 32}};
    for (const auto& c : cases) EXPECT_EQ(laneLength(c[0]), c[1]) << c[0];
}

TEST(LayerSpecs, NamesAreTheParameterOrder)
{
    const char* names[] = {"volume", "pan", "balance", "transpose", "cutoff", "resonance", "highpass",
                           "drive", "envAmount", "lfoAmount", "lfoRate", "attack", "decay", "sustain",
                           "release", "cross", "tone", "delayMod", "reverb", "reverbDecay"};
    const FloatSpecs& specs = layerSpecs();
    // Fatal on purpose: with a shorter table the loop below would index past its end.
    ASSERT_EQ(specs.size(), 20u);
    for (size_t i = 0; i < specs.size(); ++i) EXPECT_EQ(std::string(specs[i].name), names[i]);
    // Repeated calls return the same table, so a reference to it or to one of its entries can be
    // kept.
    EXPECT_EQ(&layerSpecs(), &specs);
}

// Each float setting addresses its own field, and its default is that field's default.
TEST(LayerSpecs, OffsetsAddressTheNamedFields)
{
    // The member pointer gives a second way to the field, independent of the stored offset. Rows
    // are matched to layerSpecs() by position, so they have to keep its order.
    struct Field { const char* name; float Layer::*member; };
    const Field fields[] = {
        {"volume", &Layer::volume}, {"pan", &Layer::pan}, {"balance", &Layer::balance},
        {"transpose", &Layer::transpose}, {"cutoff", &Layer::cutoff}, {"resonance", &Layer::resonance},
        {"highpass", &Layer::highpass}, {"drive", &Layer::drive}, {"envAmount", &Layer::envAmount},
        {"lfoAmount", &Layer::lfoAmount}, {"lfoRate", &Layer::lfoRate}, {"attack", &Layer::attack},
        {"decay", &Layer::decay}, {"sustain", &Layer::sustain}, {"release", &Layer::release},
        {"cross", &Layer::cross}, {"tone", &Layer::tone}, {"delayMod", &Layer::delayMod},
        {"reverb", &Layer::reverb}, {"reverbDecay", &Layer::reverbDecay},
    };
    const Layer defaults;
    std::set<size_t> offsets;
    for (size_t i = 0; i < 20; ++i) {
        const FloatSpec& setting = layerSpecs()[i];
        SCOPED_TRACE(setting.name);
        Layer layer;
        // Written through the offset and read back through the member pointer, so a wrong offset
        // shows up. The value is exact in a float and far outside most ranges, for example
        // volume's 0 to 1, which also shows that field() does not clamp.
        field(layer, setting) = 1234.5f;
        EXPECT_EQ(layer.*(fields[i].member), 1234.5f);
        // The default exists twice, in the table and in a fresh Layer; changing one without the
        // other fails here.
        EXPECT_EQ(setting.def, defaults.*(fields[i].member));
        EXPECT_LE(setting.min, setting.def);
        EXPECT_GE(setting.max, setting.def);
        EXPECT_LT(setting.min, setting.max);
        offsets.insert(setting.offset);
    }
    // The set drops duplicates, so two settings sharing one field would leave fewer than 20
    // offsets.
    EXPECT_EQ(offsets.size(), 20u);
}

TEST(LayerSpecs, Ranges)
{
    // The name only labels a failure; limits are compared by position, so a new setting needs its
    // row at the same index here.
    struct Range { const char* name; float min, max; };
    const Range ranges[] = {
        {"volume", 0, 1}, {"pan", -1, 1}, {"balance", -1, 1}, {"transpose", -24, 24},
        {"cutoff", 20, 20000}, {"resonance", 0, 1}, {"highpass", 20, 10000}, {"drive", 0, 1},
        {"envAmount", -1, 1}, {"lfoAmount", 0, 1}, {"lfoRate", 0.01f, 20}, {"attack", 0.001f, 10},
        {"decay", 0.001f, 10}, {"sustain", 0, 1}, {"release", 0.001f, 20}, {"cross", 0, 1},
        {"tone", 100, 18000}, {"delayMod", 0, 0.3f}, {"reverb", 0, 1}, {"reverbDecay", 0, 1},
    };
    for (size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(ranges[i].name);
        EXPECT_EQ(layerSpecs()[i].min, ranges[i].min);
        EXPECT_EQ(layerSpecs()[i].max, ranges[i].max);
    }
}

// Any single field changed makes another performance; a copy is the same.
TEST(Config, SamePerformanceSeesEveryField)
{
    const Config base;
    EXPECT_TRUE(samePerformance(base, Config(base)));
    // Each entry changes one field and has to pick a value other than the default, or the copy
    // would still be equal. The patch byte is flipped with XOR instead, which differs whatever the
    // factory tone holds there.
    const std::pair<const char*, void (*)(Config&)> changes[] = {
        {"patch byte", [](Config& c) { reinterpret_cast<uint8_t*>(&c.layers[2].patch)[127] ^= 1; }},
        {"program", [](Config& c) { c.layers[1].program = 7; }},
        {"solo", [](Config& c) { c.layers[3].solo = 1; }},
        {"cutoff", [](Config& c) { c.layers[0].cutoff = 500.0f; }},
        {"reverbDecay", [](Config& c) { c.layers[3].reverbDecay = 0.1f; }},
        {"delay sync", [](Config& c) { c.layers[1].delays[2].sync = 1; }},
        {"delay feedback", [](Config& c) { c.layers[0].delays[1].feedback = 0.9f; }},
        {"lane smooth", [](Config& c) { c.layers[2].lanes[6].smooth = 0.0f; }},
        {"last step duration", [](Config& c) { c.layers[3].lanes[6].durations[steps - 1] = 2.0f; }},
        {"motion", [](Config& c) { c.layers[0].motion = 1; }},
        {"tempo", [](Config& c) { c.tempo = 90.0f; }},
        {"sync", [](Config& c) { c.sync = 1; }},
        {"voices", [](Config& c) { c.voices = 3; }},
        {"run", [](Config& c) { c.run = 1; }},
    };
    for (const auto& [what, change] : changes) {
        // Starting again from base leaves a single difference each time, so a field the comparison
        // misses cannot hide behind an earlier change.
        Config other = base;
        change(other);
        EXPECT_FALSE(samePerformance(base, other)) << what;
    }
    // Only layer 2 is touched, so sameLayer must tell it apart while layer 1 of the same two
    // performances still compares equal.
    Config other = base;
    other.layers[2].lanes[0].values[5] = 3.0f;
    EXPECT_FALSE(sameLayer(base.layers[2], other.layers[2]));
    EXPECT_TRUE(sameLayer(base.layers[1], other.layers[1]));
}

} // namespace
