// Whole performances through the processor, the randomizer and its undo, and
// the demo.
#include "processor_fixture.h"

#include <map>

#include "core/cz_bank.h"
#include "model/Performances.h"
#include "model/Ranges.h"
#include "tests/support/same_config.h"

using namespace zandrimo::test;
using orbek::nesko::Config;
using orbek::nesko::Layer;

namespace {

// Counts what the host hears: gestures and value changes of every parameter.
struct HostEar : juce::AudioProcessorParameter::Listener {
    // Begun and ended gestures are counted apart, so one that is left open shows up as a
    // difference between the two.
    int begins = 0, ends = 0, changes = 0;
    juce::StringArray touched;
    void parameterValueChanged(int index, float) override
    {
        ++changes;
        touched.addIfNotAlreadyThere(juce::String(index));
    }
    // The conditional yields the counter itself, not a copy, so the increment lands in the member
    // it selects.
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
};

// Compares raw bytes, so a difference in any part of the tone counts, not just in the waves.
bool sameTone(const CzPatch& a, const CzPatch& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

CzPatch factoryTone(int index)
{
    CzPatch tone;
    cz_factory(static_cast<uint32_t>(index), &tone);
    return tone;
}

// Every parameter value, by identifier.
std::map<juce::String, float> paramValues(const Processor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters()) {
        // The cast is dereferenced unchecked: this helper relies on all the processor's parameters
        // carrying an identifier.
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID*>(param)->paramID;
        // The map holds values in the parameter's own units, such as a tempo of 114, rather than
        // the host's 0 to 1 scale.
        values[id] = p.param(id);
    }
    return values;
}

} // namespace

TEST(Performances, ApplySetsEveryParameterWithGesturesAndCutsNotes)
{
    auto p = preparedProcessor();
    // Leaves an undo record behind, so that the failing undoRandom further down proves that
    // loading a performance discards it.
    p->randomize(0, true, false);
    HostEar ear;
    for (auto* param : p->getParameters()) param->addListener(&ear);
    // Cleared just before the load, so a true flag afterwards can come from nothing but
    // factoryPerformance.
    p->resetRequest = false;

    p->factoryPerformance(47);
    EXPECT_EQ(ear.begins, 136);
    EXPECT_EQ(ear.ends, 136);
    EXPECT_TRUE(p->resetRequest.load());
    EXPECT_FALSE(p->undoRandom());
    EXPECT_EQ(p->performanceName(), "Gravity Circuit");
    EXPECT_EQ(p->performanceCategory(), 4);
    EXPECT_NEAR(p->param("tempo"), 114.0f, 1e-3f);
    EXPECT_NEAR(p->param("L0_cutoff"), 2070.0f, 0.01f);
    EXPECT_NEAR(p->param("L1_transpose"), -12.0f, 1e-4f);
    EXPECT_EQ(p->param("run"), 1.0f);

    const Config s = p->snapshot();
    const Config built = orbek::nesko::makeFactoryPerformance(47);
    for (int l = 0; l < 4; ++l) {
        EXPECT_TRUE(sameTone(s.layers[l].patch, built.layers[l].patch));
        EXPECT_EQ(s.layers[l].program, built.layers[l].program);
        // The tolerance grows with the range of the setting: a range of 1000 allows an error of
        // 0.01, a range of 1 allows 0.00001.
        for (const auto& setting : orbek::nesko::layerSpecs())
            EXPECT_NEAR(orbek::nesko::field(s.layers[l], setting), orbek::nesko::field(built.layers[l], setting),
                        1e-5f * (setting.max - setting.min)) << setting.name;
    }
    // The parameters keep plain pointers to their listeners. `ear` is declared after `p` and so is
    // destroyed first, which is why it has to be taken off here.
    for (auto* param : p->getParameters()) param->removeListener(&ear);
}

TEST(Performances, InitAndOutOfRangeFactoryIndexes)
{
    Processor p;
    p.factoryPerformance(20);
    EXPECT_EQ(p.performanceName(), "Glass Carousel");
    EXPECT_NEAR(p.param("tempo"), 106.0f, 1e-3f);

    const auto before = paramValues(p);
    // The factory performances are numbered 0 to 69, so 70 is the first index past the end. Bad
    // indexes must change neither the values nor the name.
    for (int index : {70, -1, 1000}) p.factoryPerformance(index);
    EXPECT_EQ(paramValues(p), before);
    EXPECT_EQ(p.performanceName(), "Glass Carousel");

    p.initPerformance();
    EXPECT_EQ(p.performanceName(), "INIT");
    EXPECT_EQ(p.performanceCategory(), -1);
    EXPECT_EQ(p.param("run"), 0.0f);
    EXPECT_EQ(p.param("master"), 0.0f);
    const Config s = p.snapshot();
    EXPECT_EQ(s.layers[0].enabled, 1);
    for (int l = 1; l < 4; ++l) EXPECT_EQ(s.layers[l].enabled, 0);
    EXPECT_EQ(s.layers[0].motion, 0);
    // The low two bits of line_octave are the line mode. INIT has 0 there, while a wave
    // randomization sets 3.
    EXPECT_EQ(s.layers[0].patch.line_octave & 3, 0);
}

// With no state from the host, a new instance plays INIT, named so, exactly
// as an instance that loaded INIT plays it: not four full-level layers of one
// tone, whose chord clipped.
TEST(Performances, ANewInstancePlaysInit)
{
    auto fresh = preparedProcessor();
    EXPECT_EQ(fresh->performanceName(), "INIT");
    EXPECT_EQ(fresh->performanceCategory(), -1);
    EXPECT_TRUE(sameConfig(fresh->snapshot(), orbek::nesko::makeInitPerformance()));

    auto loaded = preparedProcessor();
    // Loading another performance first makes the comparison strict: INIT has to overwrite
    // whatever that performance changed.
    loaded->factoryPerformance(5);
    loaded->initPerformance();
    // The block that carries the notes is not kept; the result is the 100 blocks after it, 25600
    // frames or about 0.53 s at 48 kHz. The reset that `loaded` still has pending is consumed in
    // that first block and must not swallow its notes.
    const auto chord = [](Processor& p) {
        playBlock(p, 256, {noteOn(48), noteOn(52), noteOn(55), noteOn(59), noteOn(60), noteOn(64), noteOn(67), noteOn(71)});
        return playFor(p, 100);
    };
    const Played a = chord(*fresh), b = chord(*loaded);
    // Exact equality, sample by sample: both instances must be in the same state, not merely sound
    // alike.
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(a.peak(), 0.01f);
    EXPECT_LT(a.peak(), 1.0f);
}

TEST(Randomizer, NothingHappensForABadLayerOrNoAspect)
{
    Processor p;
    juce::Random::getSystemRandom().setSeed(7);
    // Makes the record that the calls below must leave in place. They ask for no aspect, or for a
    // layer outside 0 to 3.
    p.randomize(1, true, false);
    const auto params = paramValues(p);
    juce::MemoryBlock before, after;
    p.getStateInformation(before);
    p.randomize(2, false, false);
    p.randomize(4, true, true);
    p.randomize(-1, true, true);
    p.getStateInformation(after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(paramValues(p), params);
    EXPECT_TRUE(p.undoRandom());   // the earlier record is still there
    // An undo uses up its record, so a second one finds nothing and returns false.
    EXPECT_FALSE(p.undoRandom());
}

TEST(Randomizer, WavesUndoRestoresWaveWordsLineModeAndBalanceOnly)
{
    Processor p;
    p.factory(2, 500);
    p.setParam("L2_balance", 0.3f);
    const Config before = p.snapshot();

    // Each pass ends with an undo, so the next seed starts from the same waves and balance again,
    // and `before` stays the right reference for all 20.
    for (int seed = 1; seed <= 20; ++seed) {
        juce::Random::getSystemRandom().setSeed(seed);
        p.randomize(2, true, false);
        const Config random = p.snapshot();
        EXPECT_EQ(random.layers[2].patch.line_octave & 3, 3);
        EXPECT_GE(random.layers[2].balance, -0.5f);
        EXPECT_LT(random.layers[2].balance, 0.5f);
        // A change made after the randomization survives the undo.
        p.setParam("L2_volume", 0.1f + 0.01f * seed);
        ASSERT_TRUE(p.undoRandom());
        EXPECT_FALSE(p.undoRandom());
        const Config undone = p.snapshot();
        EXPECT_TRUE(sameTone(undone.layers[2].patch, before.layers[2].patch)) << seed;
        EXPECT_NEAR(undone.layers[2].balance, 0.3f, 1e-6f);
        // The volume set between randomization and undo has to survive: with seed 7 it is 0.17.
        // The undo therefore writes back just what the randomizer touched, not a whole snapshot.
        EXPECT_NEAR(undone.layers[2].volume, 0.1f + 0.01f * seed, 1e-6f);
    }
}

TEST(Randomizer, EffectsStayInRangeAndUndoOneLevel)
{
    Processor p;
    // With sync on, the time of delay 2 is drawn from the beat values below, while delays 0 and 1
    // stay unsynced and use the range 80 to 650.
    p.edit([](Config& c) { c.layers[1].delays[2].sync = 1; });
    // Neither 2.0 nor the 1234 of the next line is a value the randomizer can draw, so a delay it
    // left alone would fail the checks.
    p.setParam("L1_d2time", 2.0f);
    p.setParam("L1_d0time", 1234.0f);
    const auto original = paramValues(p);
    const Config before = p.snapshot();

    const float beats[] = {0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f};
    for (int seed = 1; seed <= 30; ++seed) {
        juce::Random::getSystemRandom().setSeed(seed);
        p.randomize(1, false, true);
        const Config s = p.snapshot();
        const Layer& l = s.layers[1];
        EXPECT_EQ(l.filter, 1);
        EXPECT_TRUE(l.type == 0 || l.type == 2);
        EXPECT_GE(l.cutoff, 499.9f);
        EXPECT_LE(l.cutoff, 14000.1f);
        // The drawn value has been through a float parameter, so it is matched to the list within
        // a small tolerance instead of exactly.
        EXPECT_NE(std::find_if(std::begin(beats), std::end(beats),
                               [&](float b) { return std::abs(b - l.delays[2].time) < 1e-4f; }),
                  std::end(beats)) << l.delays[2].time;
        for (int tap : {0, 1}) {
            EXPECT_GE(l.delays[tap].time, 79.9f);
            EXPECT_LE(l.delays[tap].time, 650.1f);
        }
        EXPECT_GE(l.reverbDecay, 0.35f - 1e-6f);
        EXPECT_LE(l.reverbDecay, 0.7f + 1e-6f);
    }
    // One level only: the undo goes back to the state after the 29th randomization.
    ASSERT_TRUE(p.undoRandom());
    // Thirty randomizations leave one record, because a new one replaces the last.
    EXPECT_FALSE(p.undoRandom());
    EXPECT_NE(paramValues(p), original);

    // From a fresh state, one randomization and its undo restore every value.
    Processor q;
    q.edit([](Config& c) { c.layers[1].delays[2].sync = 1; });
    q.setParam("L1_d2time", 2.0f);
    const auto fresh = paramValues(q);
    q.randomize(1, true, true);
    EXPECT_NE(paramValues(q), fresh);
    ASSERT_TRUE(q.undoRandom());
    const auto restored = paramValues(q);
    // The tolerance is relative for large values and absolute for small ones: 14000 may be off by
    // 1.4, while 0.5 may be off by 0.0001.
    for (const auto& [id, value] : fresh) EXPECT_NEAR(restored.at(id), value, 1e-4f * std::max(1.0f, std::abs(value))) << id;
    const Config s = q.snapshot();
    // `before` was taken from `p` ahead of its first randomization. It serves for `q` too, since
    // both were then fresh instances whose filter, slope and tone had not been edited.
    EXPECT_EQ(s.layers[1].filter, before.layers[1].filter);
    EXPECT_EQ(s.layers[1].type, before.layers[1].type);
    EXPECT_EQ(s.layers[1].slope, before.layers[1].slope);
    EXPECT_TRUE(sameTone(s.layers[1].patch, before.layers[1].patch));
}

TEST(Demo, BuildsTheFourLayerDemoAndKeepsTheUndo)
{
    Processor p;
    p.setParam("tempo", 99.0f);
    p.edit([](Config& c) { c.sync = 1; });
    p.setParam("L0_balance", 0.25f);
    // Records the balance of 0.25 and the waves of the starting tone, which the undo at the end
    // brings back.
    p.randomize(0, true, false);
    p.resetRequest = false;

    p.demo();
    EXPECT_EQ(p.performanceName(), "Four Layer Demo");
    EXPECT_EQ(p.performanceCategory(), -1);
    EXPECT_EQ(p.param("run"), 1.0f);
    EXPECT_NEAR(p.param("tempo"), 99.0f, 1e-3f);
    // Unlike loading a factory performance, the demo asks for no reset. It also keeps the tempo
    // but switches host sync off.
    EXPECT_FALSE(p.resetRequest.load());
    Config s = p.snapshot();
    EXPECT_EQ(s.sync, 0);
    EXPECT_TRUE(sameTone(s.layers[0].patch, factoryTone(7)));
    EXPECT_TRUE(sameTone(s.layers[3].patch, factoryTone(6)));
    EXPECT_EQ(s.layers[0].lanes[0].length, 7);
    EXPECT_EQ(s.layers[3].lanes[3].length, 14);
    EXPECT_NEAR(s.layers[2].volume, 0.4f, 1e-6f);
    EXPECT_NEAR(s.layers[1].delays[0].level, 0.25f, 1e-6f);

    // The undo still applies, to the demo's layer A, with the saved values.
    ASSERT_TRUE(p.undoRandom());
    s = p.snapshot();
    EXPECT_NEAR(s.layers[0].balance, 0.25f, 1e-6f);
    // Layer A of the new instance held factory tone 0 when it was randomized, so that tone
    // supplies the expected waves.
    const CzPatch original = factoryTone(0);
    // Just the wave bytes are compared, because the rest of the tone belongs to the demo, as does
    // the lane length below.
    EXPECT_EQ(std::memcmp(s.layers[0].patch.dco1_wave, original.dco1_wave, 2), 0);
    EXPECT_EQ(s.layers[0].lanes[0].length, 7);
}
