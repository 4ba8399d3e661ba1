// The host parameters and how they reach a performance.
#include "processor_fixture.h"

#include "core/cz_bank.h"
#include "model/Ranges.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace zandrimo::test;
using orbek::nesko::Config;
using orbek::nesko::layerSpecs;

// The order and the identifiers are what a host can rely on to find a parameter again, so a
// parameter inserted in the middle or renamed fails here.
TEST(Parameters, HostSeesAllInOrderWithRangesAndDefaults)
{
    Processor p;
    const auto& params = p.getParameters();
    // 8 global parameters plus 4 layers of 32, each made of 20 layer fields and 3 delay taps of 4.
    // The test stops here on a mismatch, because the checks below index up to 135.
    ASSERT_EQ(params.size(), 136);
    const char* expected[] = {"tempo", "master", "movement", "brightness", "space", "morph", "voices", "run",
                              "L0_volume", "L0_pan"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i])->paramID, expected[i]);
    auto idAt = [&](int i) { return dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i])->paramID; };
    // Index 19 is the last of the layer's 20 fields, so the delay taps start at 20. The third
    // tap's feedback is at 20 + 2 * 4 + 3 = 31, and the next layer begins at 32.
    EXPECT_EQ(idAt(8 + 19), "L0_reverbDecay");
    EXPECT_EQ(idAt(8 + 20), "L0_d0time");
    EXPECT_EQ(idAt(8 + 31), "L0_d2feedback");
    EXPECT_EQ(idAt(8 + 32), "L1_volume");
    EXPECT_EQ(idAt(135), "L3_d2feedback");
    EXPECT_EQ(Processor::id(3, "d2feedback"), "L3_d2feedback");

    struct Case { const char* id; float min, max, def; };
    const Case cases[] = {{"tempo", 30, 300, 124}, {"master", -48, 6, 0}, {"voices", 1, 64, 16},
                          {"L2_cutoff", 20, 20000, 12000}, {"L1_d1time", 0.03125f, 3000, 375},
                          {"L3_d0pan", -1, 1, -0.5f}, {"L0_d2feedback", 0, 1.08f, 0.35f}};
    for (const Case& c : cases) {
        auto* param = dynamic_cast<juce::AudioParameterFloat*>(p.parameters.getParameter(c.id));
        ASSERT_NE(param, nullptr) << c.id;
        EXPECT_EQ(param->range.start, c.min) << c.id;
        EXPECT_EQ(param->range.end, c.max) << c.id;
        // Compared with a small tolerance, because a JUCE parameter keeps its value scaled to 0..1
        // and converting back can round.
        EXPECT_FLOAT_EQ(p.param(c.id), c.def) << c.id;
        EXPECT_EQ(param->getName(100), c.id);
    }
}

TEST(Parameters, VoicesRoundAndRunSwitchesAboveHalf)
{
    Processor p;
    struct Case { float voices; int bound; float run; int running; };
    // Voices round to the nearest whole number with a half going up, so 16.5 gives 17. Run needs
    // more than a half: 0.5 stays off and 0.51 is on.
    const Case cases[] = {{1.4f, 1, 0.5f, 0}, {63.6f, 64, 0.51f, 1}, {16.5f, 17, 1.0f, 1}, {1.0f, 1, 0.0f, 0}};
    for (const Case& c : cases) {
        p.setParam("voices", c.voices);
        p.setParam("run", c.run);
        const Config s = p.snapshot();
        EXPECT_EQ(s.voices, c.bound) << c.voices;
        EXPECT_EQ(s.run, c.running) << c.run;
    }
}

TEST(Parameters, EveryParameterReachesItsField)
{
    Processor p;
    const auto& specs = layerSpecs();
    for (int l = 0; l < 4; ++l) {
        for (size_t k = 0; k < specs.size(); ++k) {
            // The fraction of the range differs between the fields of a layer and between layers
            // for one field, so a swapped binding shows. It peaks at 0.1 + 0.02 * 19 + 0.15 * 3 =
            // 0.93, so nothing is clamped.
            const float value = specs[k].min + (specs[k].max - specs[k].min) * (0.1f + 0.02f * k + 0.15f * l);
            p.setParam(Processor::id(l, specs[k].name), value);
        }
        for (int tap = 0; tap < 3; ++tap) {
            // Only the time tells the layers apart, from 100 on the first layer's first tap to 402
            // on the last layer's last; level, pan and feedback tell the taps apart.
            p.setParam(Processor::id(l, "d" + juce::String(tap) + "time"), 100.0f * (l + 1) + tap);
            p.setParam(Processor::id(l, "d" + juce::String(tap) + "level"), 0.1f * (tap + 1));
            p.setParam(Processor::id(l, "d" + juce::String(tap) + "pan"), -0.3f * tap);
            p.setParam(Processor::id(l, "d" + juce::String(tap) + "feedback"), 1.0f + 0.02f * tap);
        }
    }
    p.setParam("tempo", 90.0f);
    p.setParam("master", -6.0f);
    p.setParam("morph", 0.25f);

    // Taken once after all the writes, so a parameter that also overwrote another's field would be
    // caught.
    const Config s = p.snapshot();
    EXPECT_NEAR(s.tempo, 90.0f, 1e-3f);
    EXPECT_NEAR(s.master, -6.0f, 1e-4f);
    EXPECT_NEAR(s.morph, 0.25f, 1e-6f);
    for (int l = 0; l < 4; ++l) {
        for (size_t k = 0; k < specs.size(); ++k) {
            // Must stay the same formula as in the writing loop above.
            const float expected = specs[k].min + (specs[k].max - specs[k].min) * (0.1f + 0.02f * k + 0.15f * l);
            // The tolerance grows with the range: cutoff, from 20 to 20000, may be off by about
            // 0.2, while a 0 to 1 field must agree to 0.00001.
            EXPECT_NEAR(orbek::nesko::field(s.layers[l], specs[k]), expected, 1e-5f * (specs[k].max - specs[k].min))
                << l << " " << specs[k].name;
        }
        for (int tap = 0; tap < 3; ++tap) {
            EXPECT_NEAR(s.layers[l].delays[tap].time, 100.0f * (l + 1) + tap, 1e-3f);
            EXPECT_NEAR(s.layers[l].delays[tap].level, 0.1f * (tap + 1), 1e-6f);
            EXPECT_NEAR(s.layers[l].delays[tap].pan, -0.3f * tap, 1e-6f);
            EXPECT_NEAR(s.layers[l].delays[tap].feedback, 1.0f + 0.02f * tap, 1e-6f);
        }
    }
}

// Parameter values are laid over the performance when a snapshot is made and are not written back.
// An edit therefore sees the stored cutoff, still at its default of 12000, not the 500 the host
// set.
TEST(Parameters, SnapshotBindsWhileTheEditedCopyKeepsItsValue)
{
    Processor p;
    p.setParam("L1_cutoff", 500.0f);
    EXPECT_NEAR(p.snapshot().layers[1].cutoff, 500.0f, 0.01f);
    float stored = 0.0f;
    p.edit([&](Config& c) { stored = c.layers[1].cutoff; });
    EXPECT_EQ(stored, 12000.0f);
}

TEST(Parameters, UnknownIdentifiersAreIgnored)
{
    Processor p;
    // Layers are numbered 0 to 3, so L4 is the first that does not exist. Reading an unknown
    // identifier gives 0.
    EXPECT_EQ(p.param("L4_cutoff"), 0.0f);
    EXPECT_EQ(p.param("nothing"), 0.0f);
    // Comparing the whole saved state shows that the ignored writes did not land on some other
    // parameter.
    juce::MemoryBlock before, after;
    p.getStateInformation(before);
    p.setParam("L4_cutoff", 100.0f);
    p.setParam("", 1.0f);
    p.getStateInformation(after);
    EXPECT_EQ(before, after);
}

TEST(Parameters, FactoryLoadsOnlyValidLayerAndToneIndexes)
{
    auto p = preparedProcessor();
    playBlock(*p, 16);   // takes the initial performance, lowering the changed flag
    ASSERT_FALSE(ProcessorInspector::changed(*p));

    // Each pair breaks one limit only, layer or tone, from above or below, so no check can hide
    // behind another.
    const std::pair<int, int> refused[] = {{4, 0}, {-1, 0}, {0, -1}, {0, static_cast<int>(cz_bank_count)}};
    for (auto [layer, index] : refused) {
        p->factory(layer, index);
        EXPECT_FALSE(ProcessorInspector::changed(*p)) << layer << " " << index;
    }
    // Taken after the refused calls and before the valid one, as the reference for the layers that
    // must stay as they are.
    const Config before = p->snapshot();

    p->factory(2, 117);
    EXPECT_TRUE(ProcessorInspector::changed(*p));
    const Config after = p->snapshot();
    CzPatch tone;
    ASSERT_EQ(cz_factory(117, &tone), 0);
    EXPECT_EQ(std::memcmp(&after.layers[2].patch, &tone, sizeof tone), 0);
    EXPECT_EQ(after.layers[2].program, 117);
    for (int l : {0, 1, 3}) EXPECT_EQ(std::memcmp(&after.layers[l].patch, &before.layers[l].patch, sizeof tone), 0);
}

TEST(Parameters, EditWithoutAChangeFunctionThrowsAndChangesNothing)
{
    Processor p;
    p.edit([](Config& c) { c.sync = 1; });
    // The empty braces make an empty std::function, and calling one throws std::bad_function_call.
    EXPECT_THROW(p.edit({}), std::bad_function_call);
    EXPECT_EQ(p.snapshot().sync, 1);
    // The lock is free again: another thread can take it.
    std::thread other([&] { p.edit([](Config& c) { c.sync = 0; }); });
    // A lock left held by the throw would make this wait for ever. The edit runs on another thread
    // because a re-entrant lock would let the thread that already holds it in again.
    other.join();
    EXPECT_EQ(p.snapshot().sync, 0);
}

// A host may hand a parameter a value that is not a number or is infinite (an
// LV2 patch:Set, a VST3 normalised value, broken automation). The parameter
// keeps its last good value, and so do the edited and the audio performance:
// a NaN "voices" once bound to one voice and cut notes for good.
TEST(Parameters, NonFiniteHostValuesAreNeverTaken)
{
    // Pairs each parameter with a function that reads the field it is bound to, so that the same
    // check works for the snapshot and for the audio copy.
    struct Case { const char* id; float good; std::function<float(const Config&)> bound; };
    const Case cases[] = {
        {"L0_volume", 0.42f, [](const Config& c) { return c.layers[0].volume; }},
        {"voices", 24.0f, [](const Config& c) { return static_cast<float>(c.voices); }},
        {"run", 1.0f, [](const Config& c) { return static_cast<float>(c.run); }},
        {"tempo", 133.0f, [](const Config& c) { return c.tempo; }},
        {"master", -7.0f, [](const Config& c) { return c.master; }},
        {"L2_d1time", 812.0f, [](const Config& c) { return c.layers[2].delays[1].time; }},
        {"L3_cutoff", 900.0f, [](const Config& c) { return c.layers[3].cutoff; }},
    };
    // Infinity needs its own cases: clamping would turn it into an end of the range, which is
    // finite but still not the last good value.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY};
    for (const Case& c : cases) {
        auto p = preparedProcessor();
        p->setParam(c.id, c.good);
        // Playing a block lets the audio side take the good value first, so there is something to
        // fall back on.
        playBlock(*p, 64);
        auto* param = p->parameters.getParameter(c.id);
        for (const float value : bad) {
            // As the LV2 wrapper hands it over, then as the VST3 wrapper does.
            param->setValueNotifyingHost(value);
            param->setValue(value);
            param->sendValueChangedMessageToListeners(value);
            // Gives the audio side a chance to take the bad value before the checks look at its
            // copy.
            playBlock(*p, 64);
            EXPECT_NEAR(p->param(c.id), c.good, 1e-3f) << c.id << " " << value;
            EXPECT_TRUE(std::isfinite(param->getValue())) << c.id;
            EXPECT_NEAR(c.bound(p->snapshot()), c.good, 1e-3f) << c.id << " " << value;
            EXPECT_NEAR(c.bound(ProcessorInspector::audio(*p)), c.good, 1e-3f) << c.id << " " << value;
        }
        // A good value afterwards is taken as ever.
        p->setParam(c.id, c.good * 0.5f);
        // Halving keeps the values listed inside their ranges, for example tempo 66.5 and voices
        // 12, so a mismatch cannot come from clamping.
        EXPECT_NEAR(p->param(c.id), c.good * 0.5f, 1e-3f) << c.id;
    }
}
