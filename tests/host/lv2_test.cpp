// The built LV2 bundle played the way LV2 hosts play it: through lilv, with
// the features JUCE's wrapper requires, MIDI in the event port, parameters as
// patch messages and the state through the state interface.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "tests/host/instrument.h"
#include "tools/lv2_host/lv2_host.h"
#include "tests/host/measure.h"

namespace zandrimo::test {
namespace {

constexpr int maxBlock = 512;

std::unique_ptr<Lv2Host> instrument(double rate)
{
    return std::make_unique<Lv2Host>(ZANDRIMO_LV2_BUNDLE, ZANDRIMO_LV2_URI, rate, maxBlock);
}

std::map<std::string, Lv2Parameter> byLabel(const std::vector<Lv2Parameter>& parameters)
{
    std::map<std::string, Lv2Parameter> result;
    for (const auto& p : parameters) result[p.label] = p;
    return result;
}

TEST(Lv2Instrument, LoadsAsAStereoInstrumentWithoutAudioInput)
{
    auto host = instrument(48000);
    EXPECT_EQ(host->name(), "Zandrimo TQ");
    EXPECT_EQ(host->audioInputs(), 0);
    EXPECT_EQ(host->audioOutputs(), 2);
}

// The latency port carries the resampler's delay after each block: none at
// the tone core's own 44 100 Hz, otherwise the same span of time at any rate.
TEST(Lv2Instrument, ReportsTheResamplerLatency)
{
    const auto latency = [](double rate) {
        auto host = instrument(rate);
        host->play({}, maxBlock, maxBlock);
        return host->latency();
    };
    EXPECT_EQ(latency(44100), 0.0f);
    const float at48 = latency(48000);
    EXPECT_GT(at48, 0.0f);
    EXPECT_LT(at48, 480.0f);   // under 10 ms
    EXPECT_NEAR(latency(96000), 2 * at48, 1.0f);
}

// Hosts store automation under these names: the whole set, one parameter each,
// with the ranges and defaults the instrument declares.
TEST(Lv2Instrument, Declares136ParametersByTheirIdentifiers)
{
    const auto parameters = instrument(48000)->parameters();
    ASSERT_EQ(parameters.size(), 136u);

    const auto ids = instrumentParameterIds();
    const std::set<std::string> expected(ids.begin(), ids.end());
    const auto declared = byLabel(parameters);
    std::set<std::string> labels;
    for (const auto& [label, p] : declared) labels.insert(label);
    EXPECT_EQ(labels, expected);

    struct Range {
        const char* id;
        float minimum, maximum, fallback;
    };
    for (const Range& r : {Range{"tempo", 30, 300, 124}, Range{"master", -48, 6, 0}, Range{"voices", 1, 64, 16},
                           Range{"L0_volume", 0, 1, 0.7f}, Range{"L2_cutoff", 20, 20000, 12000},
                           Range{"L1_d1pan", -1, 1, 0.5f}, Range{"L3_d2feedback", 0, 1.08f, 0.35f}}) {
        SCOPED_TRACE(r.id);
        ASSERT_EQ(declared.count(r.id), 1u);
        const Lv2Parameter& p = declared.at(r.id);
        EXPECT_FLOAT_EQ(p.minimum, r.minimum);
        EXPECT_FLOAT_EQ(p.maximum, r.maximum);
        EXPECT_FLOAT_EQ(p.fallback, r.fallback);
    }
}

struct Playing {
    double rate;
    int block;
};

class Lv2Chord : public ::testing::TestWithParam<Playing> {};

// A loud chord at default settings sounds on both sides, stays finite and
// stays inside full scale, through its release as well.
TEST_P(Lv2Chord, SoundsCleanlyAtDefaultSettings)
{
    const auto [rate, block] = GetParam();
    auto host = instrument(rate);
    const long hold = static_cast<long>(rate);   // one second
    const Stereo out = host->play(loudChord(hold), 2 * hold, block);

    for (const auto* side : {&out.left, &out.right}) {
        const Level held = measure(*side, static_cast<size_t>(hold / 4), static_cast<size_t>(hold));
        const Level all = measure(*side, 0, side->size());
        EXPECT_TRUE(all.finite);
        EXPECT_GT(held.rms, 0.01);
        EXPECT_LE(all.peak, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Lv2Chord,
                         ::testing::Values(Playing{44100, 256}, Playing{48000, 512}, Playing{96000, 64}),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param.rate)) + "Hz_" + std::to_string(info.param.block); });

// A session saved with a changed performance and reopened in a new instance
// plays exactly what the original played; an instance left at its defaults
// plays something else, so the change really travelled in the state.
TEST(Lv2State, RestoredInstanceRendersLikeTheOriginal)
{
    constexpr double rate = 48000;
    const long frames = 24000;
    const MidiScript script = loudChord(frames / 2);

    auto original = instrument(rate);
    const auto declared = byLabel(original->parameters());
    for (const auto& [id, value] : std::map<std::string, float>{{"L0_transpose", 7}, {"L0_pan", -0.8f},
                                                                 {"brightness", -2}, {"master", -4},
                                                                 {"L0_d0level", 0.4f}, {"L0_d0time", 90}}) {
        ASSERT_EQ(declared.count(id), 1u) << id;
        original->setParameter(declared.at(id).uri, value);
    }
    const Stereo played = original->play(script, frames, 256);
    const std::string session = original->saveState();

    auto reopened = instrument(rate);
    reopened->restoreState(session);
    const Stereo replayed = reopened->play(script, frames, 256);
    ASSERT_EQ(replayed.left.size(), played.left.size());
    EXPECT_EQ(largestDifference(replayed.left, played.left), 0.0f);
    EXPECT_EQ(largestDifference(replayed.right, played.right), 0.0f);

    const Stereo untouched = instrument(rate)->play(script, frames, 256);
    EXPECT_GT(largestDifference(untouched.left, played.left), 0.01f);
    EXPECT_GT(measure(played.left, 0, frames).rms, 0.01);
}

} // namespace
} // namespace zandrimo::test
