// Layers at rest are planned straight from their held state. Against the same
// rack planning every chunk in full, and against the frame-by-frame reference,
// the output and every state of every layer stay the same bit for bit while
// layers hold still, settings move them off their rest and they settle again,
// and sleeping layers rest beside a sounding one; the same for motion lanes at
// rest.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Performances.h"
#include "rack_fixture.h"

using namespace rackfix;
using orbek::nesko::Lane;
using orbek::nesko::Layer;
using orbek::nesko::laneLevel;
using orbek::nesko::lanePan;

namespace {

template <class T>
bool same(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Every field of a layer's runtime, its kept coefficients included.
void expectSameRuntime(const Rack::Runtime& a, const Rack::Runtime& b)
{
    for (int t = 0; t < 3; ++t)
        for (int side = 0; side < 2; ++side)
            ASSERT_EQ(std::memcmp(a.delays[t][side].data(), b.delays[t][side].data(),
                                  a.delays[t][side].size() * sizeof(float)),
                      0)
                << "tap " << t << " side " << side;
#define SAME(field) EXPECT_TRUE(same(a.field, b.field)) << #field
    SAME(write); SAME(envelope); SAME(lfoPhase); SAME(stage); SAME(gate);
    for (int f = 0; f < 6; ++f) {
        SAME(filters[f].ic1eq);
        SAME(filters[f].ic2eq);
    }
    SAME(toneState); SAME(dcInput); SAME(dcState);
    SAME(tapTime); SAME(tapLevel); SAME(tapPan); SAME(tapFeedback);
    SAME(cross); SAME(delayMod); SAME(tone);
    SAME(lanePosition); SAME(laneIndex); SAME(laneDirection); SAME(laneOutput);
    SAME(filterMix); SAME(gain); SAME(pan); SAME(cutoff); SAME(resonance); SAME(highpass); SAME(drive);
    SAME(balance); SAME(space); SAME(seed);
    SAME(sleep.asleep); SAME(sleep.exact); SAME(sleep.quietWrites); SAME(sleep.silentWrites);
    SAME(kept.tunedHighpass); SAME(kept.tunedCutoff); SAME(kept.tunedResonance); SAME(kept.tunedTone);
    SAME(kept.highpassTuning.g); SAME(kept.highpassTuning.k); SAME(kept.highpassTuning.h);
    SAME(kept.filterTuning.g); SAME(kept.filterTuning.k); SAME(kept.filterTuning.h);
    SAME(kept.toneCoeff); SAME(kept.sinePhase); SAME(kept.sine);
    SAME(kept.cutoffOctaves); SAME(kept.cutoffFactor); SAME(kept.stretchOctaves); SAME(kept.stretch);
    SAME(kept.tapPanned); SAME(kept.tapGain); SAME(kept.panned); SAME(kept.panGain);
    SAME(kept.spanned); SAME(kept.tapSpan);
    SAME(kept.glideSmooth); SAME(kept.glideFrames); SAME(kept.glideCoeff);
    SAME(kept.envelopeTimes); SAME(kept.attackStep); SAME(kept.decayCoeff); SAME(kept.releaseFactor);
#undef SAME
}

struct RestCase {
    const char* name;
    double rate;
    int block;
    float tapLevel;   // of every tap on the sounding layer
};

const RestCase restCases[] = {
    {"InitSilentTaps48k", 48000.0, 256, 0.0f},
    {"SoundingTaps48k", 48000.0, 17, 0.4f},
    {"SoundingTaps44k", 44100.0, 100, 0.3f},
};

class RackRest : public testing::TestWithParam<RestCase> {};

TEST_P(RackRest, PlansAtRestMatchFullPlanningAndTheFrameByFrameChain)
{
    const RestCase& k = GetParam();
    Config c = orbek::nesko::makeInitPerformance();
    for (int t = 0; t < 3; ++t) {
        c.layers[0].delays[t].level = k.tapLevel;
        c.layers[0].delays[t].pan = 0.3f * (t - 1);
    }
    // rest planning, full planning in chunk passes, frame by frame
    const std::unique_ptr<Rack> racks[3] = {makeRack(k.rate, c), makeRack(k.rate, c), makeRack(k.rate, c)};
    racks[1]->shortcuts.skipRest = false;
    racks[2]->shortcuts.frameByFrame = true;
    for (const auto& rack : racks) rack->transport(true, true);
    std::vector<float> out[3][2];
    long loud = 0;
    const auto play = [&](double seconds) {
        for (int done = 0; done < static_cast<int>(seconds * k.rate); done += k.block) {
            for (int r = 0; r < 3; ++r) {
                for (auto& side : out[r]) side.resize(static_cast<size_t>(k.block));
                racks[r]->render(out[r][0].data(), out[r][1].data(), k.block);
            }
            for (int r = 1; r < 3; ++r)
                for (int side = 0; side < 2; ++side)
                    ASSERT_EQ(std::memcmp(out[0][side].data(), out[r][side].data(), k.block * sizeof(float)), 0)
                        << "rack " << r << " block at frame " << done << " side " << side;
            for (float v : out[0][0]) loud += std::fabs(v) > 1e-3f;
        }
        for (int r = 1; r < 3; ++r)
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(testing::Message() << "rack " << r << " layer " << i);
                ASSERT_NO_FATAL_FAILURE(expectSameRuntime(racks[0]->runtime[i], racks[r]->runtime[i]));
                if (testing::Test::HasFailure()) return;
            }
    };
    // Each step changes the performance and plays while the layers move and
    // settle, then gives how many plans were made at rest over a short tail.
    const double tail = 0.3;
    const auto step = [&](const std::function<void(Config&)>& change, double seconds) {
        change(c);
        for (const auto& rack : racks) rack->apply(c);
        play(seconds);
        const uint64_t before = racks[0]->restPlans;
        play(tail);
        return static_cast<long>(racks[0]->restPlans - before);
    };
    // Plans at rest over the tail when `layers` layers rest all through it.
    const auto resting = [&](int layers) { return layers * static_cast<long>(tail * k.rate / Rack::controlFrames); };
    const auto hold = [](Config&) {};
    for (uint8_t note : {48, 52, 55, 60}) for (const auto& rack : racks) send(*rack, {0x90, note, 100});
    // Held: the sounding layer and the three sleeping ones plan at rest.
    EXPECT_GE(step(hold, 2.0), resting(4)) << "held chord";
    struct Move {
        std::function<void(Config&)> change;
        int resting;   // layers at rest once it has settled
    };
    const Move moves[] = {
        {[](Config& p) { p.layers[0].lfoAmount = 0.3f; }, 3},   // the sine moves the cutoff
        {[](Config& p) { p.layers[0].lfoAmount = 0.0f; }, 4},
        {[](Config& p) { p.layers[0].delayMod = 0.2f; }, 3},    // and the tap times
        {[](Config& p) { p.layers[0].delayMod = 0.0f; }, 4},
        {[](Config& p) { p.layers[0].delays[0].time *= 1.7f; p.layers[0].delays[2].feedback = 0.5f; }, 4},
        {[](Config& p) { p.layers[0].delays[1].pan = -0.8f; p.layers[0].delays[1].level += 0.1f; }, 4},
        {[](Config& p) { p.layers[0].tone = 2500.0f; p.layers[0].cross = 0.4f; }, 4},
        {[](Config& p) { p.layers[0].pan = 0.5f; p.space = 0.6f; p.brightness = 1.5f; }, 4},
        {[](Config& p) { p.layers[0].filter = 1; p.layers[0].cutoff = 900.0f; }, 3},
        {[](Config& p) { p.layers[0].filter = 0; p.layers[0].drive = 0.3f; }, 4},
        {[](Config& p) { p.layers[0].envAmount = 0.5f; p.layers[0].lfoRate = 5.0f; }, 4},
        // sleeping layers: their smoothers and clocks move while they sleep
        {[](Config& p) { p.layers[2].tone = 900.0f; p.layers[3].delays[0].level = 0.5f; p.layers[1].lfoRate = 7.0f; }, 4},
        {[](Config& p) { p.layers[1].lfoAmount = 0.4f; p.layers[3].delays[1].time = 40.0f; }, 3},
        {[](Config& p) { p.layers[1].lfoAmount = 0.0f; p.morph = 0.8f; }, 4},
        // lanes in motion, then back to their rest values
        {[](Config& p) { p.layers[0].motion = 1; p.layers[1].motion = 1; p.run = 1; }, 2},
        {[](Config& p) { p.layers[0].motion = 0; p.layers[1].motion = 0; }, 4},
        // resting lanes whose glide or length changes
        {[](Config& p) { p.layers[0].lanes[lanePan].smooth = 0.9f; p.layers[1].lanes[laneLevel].smooth = 0.0f; }, 4},
        {[](Config& p) { for (Lane& lane : p.layers[1].lanes) lane.length = 1; }, 4},
    };
    int index = 0;
    for (const Move& move : moves) {
        SCOPED_TRACE(testing::Message() << "move " << index++);
        EXPECT_GE(step(move.change, 2.0), resting(move.resting));
        if (testing::Test::HasFailure()) return;
    }
    // Lanes in motion while the transport stops rest on their steps' values.
    for (const auto& rack : racks) rack->transport(false, false);
    EXPECT_GE(step([](Config& p) { p.layers[0].motion = 1; }, 2.0), resting(4)) << "stopped";
    for (const auto& rack : racks) rack->transport(true, false);
    EXPECT_GE(step([](Config& p) { p.layers[0].motion = 0; }, 2.0), resting(4)) << "running";
    // The notes end: the envelope releases, then the layer rests again.
    for (uint8_t note : {48, 52, 55, 60}) for (const auto& rack : racks) send(*rack, {0x80, note, 0});
    EXPECT_GE(step(hold, 2.0), resting(4)) << "released";
    for (const auto& rack : racks) send(*rack, {0x90, 64, 90});
    EXPECT_GE(step(hold, 2.0), resting(4)) << "played again";
    EXPECT_GT(loud, static_cast<long>(k.rate));   // the racks did sound
}

INSTANTIATE_TEST_SUITE_P(Cases, RackRest, testing::ValuesIn(restCases),
                         [](const testing::TestParamInfo<RestCase>& info) { return std::string(info.param.name); });

} // namespace
