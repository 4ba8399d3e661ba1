// The layers' chains in chunk passes against the frame-by-frame reference: the
// same performance and MIDI give the same output and the same layer states, bit
// for bit, whatever the rate, block size and settings.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Performances.h"
#include "rack_fixture.h"

using namespace rackfix;
using orbek::nesko::Layer;

namespace {

struct Case {
    const char* name;
    double rate;
    int block;
    bool filter;
    float drive;
    float tapTime[3];   // ms, or beats when synced
    bool sync;
    float feedback;
    float cross;
    float delayMod;
};

// Taps of 1 ms at 8 kHz read inside the chunk being written (the frame-by-frame
// fallback); every other case reads behind it.
const Case cases[] = {
    {"LowPassDriven48k", 48000.0, 17, true, 0.5f, {30.0f, 75.0f, 140.0f}, false, 0.5f, 0.3f, 0.1f},
    {"SyncedSaturating44k", 44100.0, 1, true, 0.0f, {0.25f, 0.5f, 0.75f}, true, 1.08f, 0.8f, 0.0f},
    {"ShortTapsDriven96k", 96000.0, 256, true, 0.9f, {1.0f, 2.0f, 5.0f}, false, 1.08f, 0.5f, 0.3f},
    {"OneMillisecondAt8k", 8000.0, 17, true, 0.2f, {1.0f, 3.0f, 500.0f}, false, 0.9f, 0.4f, 0.2f},
    {"LongTapsAt8k", 8000.0, 256, true, 0.0f, {20.0f, 100.0f, 1000.0f}, false, 1.0f, 0.6f, 0.05f},
    {"FilterOff48k", 48000.0, 256, false, 0.7f, {10.0f, 20.0f, 3000.0f}, false, 1.0f, 0.0f, 0.0f},
};

// Busy layers: every filter type and both slopes across the layers, moving
// lanes, the case's taps with different levels and pans on each layer.
Config busy(const Case& k)
{
    Config c = performance();
    c.run = 1;
    c.master = -3.0f;
    c.tempo = 133.0f;
    for (int i = 0; i < 4; ++i) {
        Layer& l = c.layers[i];
        l.patch = sustainTone(i & 1 ? 3 : 0);
        l.filter = k.filter;
        l.type = i;
        l.slope = i < 2 ? 1 : 0;
        l.cutoff = 500.0f + 900.0f * i;
        l.resonance = 0.3f + 0.2f * i;
        l.highpass = 30.0f + 40.0f * i;
        l.drive = i == 2 ? 0.0f : k.drive;
        l.envAmount = 0.5f;
        l.lfoAmount = 0.2f;
        l.lfoRate = 3.0f;
        l.cross = k.cross;
        l.delayMod = k.delayMod;
        l.tone = 2000.0f + 3000.0f * i;
        l.pan = 0.3f * (i - 1.5f);
        l.motion = 1;
        l.reverb = 0.3f * i;   // the engines' reverb makes the two sides differ
        for (auto& lane : l.lanes)
            for (int s = 0; s < 32; ++s) lane.values[s] = (s % 3) ? 0.25f : -0.35f;
        for (int t = 0; t < 3; ++t) {
            l.delays[t].time = k.tapTime[t];
            l.delays[t].sync = k.sync;
            l.delays[t].level = 0.3f + 0.1f * t;
            l.delays[t].pan = 0.5f * (t - 1);
            l.delays[t].feedback = t == 1 ? 0.5f * k.feedback : k.feedback;
        }
    }
    return c;
}

bool sameBits(const void* a, const void* b, size_t bytes)
{
    return std::memcmp(a, b, bytes) == 0;
}

// Every signal state of each layer, bit for bit (signs of zero included).
void expectSameLayers(const Rack& passes, const Rack& frames)
{
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "layer " << i);
        const Rack::Runtime& a = passes.runtime[i];
        const Rack::Runtime& b = frames.runtime[i];
        for (int t = 0; t < 3; ++t)
            for (int side = 0; side < 2; ++side)
                ASSERT_TRUE(sameBits(a.delays[t][side].data(), b.delays[t][side].data(),
                                     a.delays[t][side].size() * sizeof(float)))
                    << "tap " << t << " side " << side;
        for (int f = 0; f < 6; ++f) {
            ASSERT_TRUE(sameBits(&a.filters[f].ic1eq, &b.filters[f].ic1eq, sizeof(double))) << "filter " << f;
            ASSERT_TRUE(sameBits(&a.filters[f].ic2eq, &b.filters[f].ic2eq, sizeof(double))) << "filter " << f;
        }
        ASSERT_TRUE(sameBits(a.toneState, b.toneState, sizeof a.toneState));
        ASSERT_TRUE(sameBits(a.dcInput, b.dcInput, sizeof a.dcInput));
        ASSERT_TRUE(sameBits(a.dcState, b.dcState, sizeof a.dcState));
        ASSERT_EQ(a.write, b.write);
        ASSERT_EQ(a.sleep.quietWrites, b.sleep.quietWrites);
        ASSERT_EQ(a.sleep.silentWrites, b.sleep.silentWrites);
        ASSERT_EQ(a.sleep.asleep, b.sleep.asleep);
        ASSERT_EQ(a.sleep.exact, b.sleep.exact);
    }
}

// Some line of every tap holds other values on its two sides (a mix-up of the
// sides would show).
bool sidesDiffer(const Rack& rack)
{
    for (int t = 0; t < 3; ++t) {
        bool differ = false;
        for (const Rack::Runtime& r : rack.runtime) differ = differ || r.delays[t][0] != r.delays[t][1];
        if (!differ) return false;
    }
    return true;
}

class RackChain : public testing::TestWithParam<Case> {};

TEST_P(RackChain, ChunkPassesMatchTheFrameByFrameChainBitForBit)
{
    const Case& k = GetParam();
    Config c = busy(k);
    const std::unique_ptr<Rack> racks[2] = {makeRack(k.rate, c), makeRack(k.rate, c)};
    Rack& passes = *racks[0];
    Rack& frames = *racks[1];
    frames.shortcuts.frameByFrame = true;
    std::vector<float> outputs[2][2];
    long compared = 0, loud = 0;
    const auto play = [&](double seconds) {
        const int total = static_cast<int>(seconds * k.rate);
        for (int done = 0; done < total; done += k.block) {
            for (int r = 0; r < 2; ++r) {
                for (auto& side : outputs[r]) side.resize(static_cast<size_t>(k.block));
                racks[r]->render(outputs[r][0].data(), outputs[r][1].data(), k.block);
            }
            for (int side = 0; side < 2; ++side)
                for (int n = 0; n < k.block; ++n) {
                    ASSERT_TRUE(sameBits(&outputs[0][side][n], &outputs[1][side][n], sizeof(float)))
                        << "frame " << done + n << " side " << side << ": " << outputs[0][side][n] << " against "
                        << outputs[1][side][n];
                    loud += std::fabs(outputs[0][side][n]) > 1e-3f;
                }
            compared += k.block;
        }
        expectSameLayers(passes, frames);
    };
    const auto both = [&](std::initializer_list<uint8_t> bytes) {
        for (const auto& rack : racks) send(*rack, bytes);
    };
    const auto apply = [&] {
        for (const auto& rack : racks) rack->apply(c);
    };
    for (const auto& rack : racks) rack->transport(true, true);
    for (uint8_t note : {45, 52, 60, 67}) both({0x90, note, 110});
    ASSERT_NO_FATAL_FAILURE(play(0.4));
    // The filter switches (its blend glides through partly filtered frames), a
    // layer is muted, another soloed, then the solo lifts.
    c.layers[0].filter = !k.filter;
    c.layers[2].enabled = 0;
    c.layers[1].solo = 1;
    apply();
    ASSERT_NO_FATAL_FAILURE(play(0.2));
    c.layers[1].solo = 0;
    c.layers[3].drive = 0.0f;
    apply();
    for (uint8_t note : {45, 52, 60, 67}) both({0x80, note, 0});
    ASSERT_NO_FATAL_FAILURE(play(0.4));
    both({0x90, 72, 90});
    ASSERT_NO_FATAL_FAILURE(play(0.2));
    EXPECT_GT(compared, static_cast<long>(k.rate));
    EXPECT_GT(loud, compared / 4);   // the racks did sound
    EXPECT_TRUE(sidesDiffer(passes));
}

// A note holds while the write point and the reads pass the end of the lines,
// then the lines fade through quiet and silent writes until the layers sleep. The counts
// of quiet and silent writes, the write point and sleep follow the reference
// after every block, not only where a passage ends.
TEST(RackChainFade, QuietCountsAndTheLineEndFollowTheReferenceEveryBlock)
{
    const double rate = 8000.0;
    const int block = 17;
    Case fading = cases[0];
    fading.tapTime[0] = 10.3f;   // reads between slots
    fading.tapTime[1] = 25.7f;
    fading.tapTime[2] = 60.1f;
    fading.feedback = 0.3f;
    fading.delayMod = 0.0f;
    Config c = busy(fading);
    for (Layer& l : c.layers) {
        l.motion = 0;
        for (int b = 0; b < 2; ++b)   // a release of about a second
            reinterpret_cast<uint8_t*>(&l.patch)[b * CZ_LINE_STRIDE + CZ_OFF_DCA_END + 3] = 0x80 | 75;
    }
    const std::unique_ptr<Rack> racks[2] = {makeRack(rate, c), makeRack(rate, c)};
    racks[1]->shortcuts.frameByFrame = true;
    const int length = racks[0]->delayLength;
    std::vector<float> outputs[2][2];
    bool partlyQuiet = false, partlySilent = false, quietLines = false, wrapped = false;
    const auto play = [&](double seconds) {
        for (int done = 0; done < static_cast<int>(seconds * rate); done += block) {
            const int before = racks[0]->runtime[0].write;
            for (int r = 0; r < 2; ++r) {
                for (auto& side : outputs[r]) side.resize(block);
                racks[r]->render(outputs[r][0].data(), outputs[r][1].data(), block);
            }
            for (int side = 0; side < 2; ++side)
                ASSERT_TRUE(sameBits(outputs[0][side].data(), outputs[1][side].data(), block * sizeof(float)))
                    << "block at frame " << done << " side " << side;
            for (int i = 0; i < 4; ++i) {
                const Rack::Runtime& a = racks[0]->runtime[i];
                const Rack::Runtime& b = racks[1]->runtime[i];
                ASSERT_EQ(a.write, b.write) << "layer " << i << " at frame " << done;
                ASSERT_EQ(a.sleep.quietWrites, b.sleep.quietWrites) << "layer " << i << " at frame " << done;
                ASSERT_EQ(a.sleep.silentWrites, b.sleep.silentWrites) << "layer " << i << " at frame " << done;
                ASSERT_EQ(a.sleep.asleep, b.sleep.asleep) << "layer " << i << " at frame " << done;
                partlyQuiet = partlyQuiet || (a.sleep.quietWrites > block && a.sleep.quietWrites < length);
                partlySilent = partlySilent || (a.sleep.silentWrites > block && a.sleep.silentWrites < length);
                quietLines = quietLines || a.sleep.quietWrites == length;
            }
            wrapped = wrapped || racks[0]->runtime[0].write < before;
        }
        expectSameLayers(*racks[0], *racks[1]);
    };
    for (const auto& rack : racks) rack->transport(true, true);
    for (const auto& rack : racks) send(*rack, {0x90, 57, 110});
    ASSERT_NO_FATAL_FAILURE(play(3.3));   // the writes and the reads pass the lines' end while loud
    for (const auto& rack : racks) send(*rack, {0x80, 57, 0});
    ASSERT_NO_FATAL_FAILURE(play(8.0));
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(racks[0]->runtime[i].sleep.asleep) << "layer " << i;
    for (const auto& rack : racks) send(*rack, {0x90, 64, 100});
    ASSERT_NO_FATAL_FAILURE(play(0.5));
    EXPECT_TRUE(sidesDiffer(*racks[0]));
    EXPECT_TRUE(partlyQuiet && partlySilent && quietLines && wrapped)
        << partlyQuiet << partlySilent << quietLines << wrapped;
}

// While the cutoff holds still only the LFO's clock runs; it keeps the phase
// a layer whose LFO moves its cutoff has, frame for frame.
TEST(RackChainClock, TheLfoClockRunsOnWhileTheCutoffHolds)
{
    Config c = performance();
    for (Layer& l : c.layers) l.lfoRate = 3.7f;
    Config moving = c;
    for (Layer& l : moving.layers) l.lfoAmount = 0.1f;
    const std::unique_ptr<Rack> held = makeRack(48000.0, c), swept = makeRack(48000.0, moving);
    std::vector<float> left(17), right(17);
    float settled = 0.0f;
    for (int block = 0; block < 48000 * 3 / 17; ++block) {
        if (block == 48000 / 17) settled = held->runtime[0].cutoff;
        for (Rack* rack : {held.get(), swept.get()}) rack->render(left.data(), right.data(), 17);
    }
    EXPECT_EQ(held->runtime[0].cutoff, settled);   // the cutoff held for two seconds
    EXPECT_NE(swept->runtime[0].cutoff, settled);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(held->runtime[i].lfoPhase, 0.0f);
        EXPECT_EQ(held->runtime[i].lfoPhase, swept->runtime[i].lfoPhase) << "layer " << i;
    }
}

// Layers whose settings hold still: once their smoothers reach their targets the
// passes plan each value once for the whole chunk. The INIT performance (filter
// off, silent taps), taps that sound, a filter that is on, and in between the
// settings move and settle again while notes start and end.
struct SteadyCase {
    const char* name;
    float tapLevel;
    float cross;
    bool filter;
    int block;
};

const SteadyCase steadyCases[] = {
    {"InitPerformance", 0.0f, 0.0f, false, 256},
    {"SoundingTaps", 0.45f, 0.3f, false, 17},
    {"FilterOn", 0.3f, 0.0f, true, 64},
};

class RackChainSteady : public testing::TestWithParam<SteadyCase> {};

TEST_P(RackChainSteady, HeldSettingsMatchTheFrameByFrameChainBitForBit)
{
    const SteadyCase& k = GetParam();
    const double rate = 48000.0;
    Config c = orbek::nesko::makeInitPerformance();
    for (Layer& l : c.layers) {
        l.filter = k.filter;
        l.cross = k.cross;
        for (int t = 0; t < 3; ++t) l.delays[t].level = t == 1 ? 0.0f : k.tapLevel;
    }
    c.layers[1].enabled = 1;
    c.layers[1].pan = 0.4f;
    const std::unique_ptr<Rack> racks[2] = {makeRack(rate, c), makeRack(rate, c)};
    racks[1]->shortcuts.frameByFrame = true;
    std::vector<float> outputs[2][2];
    long loud = 0, compared = 0;
    const auto play = [&](double seconds) {
        for (int done = 0; done < static_cast<int>(seconds * rate); done += k.block) {
            for (int r = 0; r < 2; ++r) {
                for (auto& side : outputs[r]) side.resize(static_cast<size_t>(k.block));
                racks[r]->render(outputs[r][0].data(), outputs[r][1].data(), k.block);
            }
            for (int side = 0; side < 2; ++side) {
                ASSERT_TRUE(sameBits(outputs[0][side].data(), outputs[1][side].data(), k.block * sizeof(float)))
                    << "block at frame " << compared + done << " side " << side;
                for (float v : outputs[0][side]) loud += std::fabs(v) > 1e-3f;
            }
        }
        compared += static_cast<long>(seconds * rate);
        expectSameLayers(*racks[0], *racks[1]);
    };
    const auto apply = [&] {
        for (const auto& rack : racks) rack->apply(c);
    };
    for (uint8_t note : {48, 55, 64}) for (const auto& rack : racks) send(*rack, {0x90, note, 100});
    ASSERT_NO_FATAL_FAILURE(play(0.5));
    // Each held value in turn moves and settles again.
    c.layers[0].delays[0].level += 0.2f;
    c.layers[0].delays[2].pan = -0.3f;
    apply();
    ASSERT_NO_FATAL_FAILURE(play(0.3));
    c.layers[0].delays[1].feedback = 0.6f;
    c.layers[0].tone = 3000.0f;
    c.layers[1].cross = 0.5f;
    apply();
    ASSERT_NO_FATAL_FAILURE(play(0.3));
    c.layers[0].pan = -0.6f;
    c.layers[1].volume = 0.4f;
    c.space = 0.5f;
    apply();
    ASSERT_NO_FATAL_FAILURE(play(0.3));
    for (uint8_t note : {48, 55, 64}) for (const auto& rack : racks) send(*rack, {0x80, note, 0});
    ASSERT_NO_FATAL_FAILURE(play(0.5));
    for (const auto& rack : racks) send(*rack, {0x90, 60, 90});
    ASSERT_NO_FATAL_FAILURE(play(0.3));
    EXPECT_GT(loud, compared / 4);   // the racks did sound
}

INSTANTIATE_TEST_SUITE_P(Cases, RackChainSteady, testing::ValuesIn(steadyCases),
                         [](const testing::TestParamInfo<SteadyCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Cases, RackChain, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
