// Rack preparation, block structure, motion lanes and the engines' motion values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/engine/rack_fixture.h"

namespace {

using namespace rackfix;
using orbek::nesko::Lane;
using orbek::nesko::Layer;

// Checks the values that prepare derives from the sample rate. The asked rate is held between 8000
// and 384000 Hz, so 4000 becomes 8000, and the engines and delay lines must follow the limited
// rate, not the asked one. The expected lengths are 3.1 seconds of frames plus 4: 48000 * 3.1 + 4
// = 148804.
TEST(RackSetup, PrepareSizesDelayLinesAndClampsTheRate)
{
    struct Case { double asked, rate; int length; };
    const Case cases[] = {
        {48000.0, 48000.0, 148804},
        {4000.0, 8000.0, 24804},
        {500000.0, 384000.0, 1190404},
    };
    // One rack goes through all three cases, so its lines have to shrink from 148804 to 24804 and
    // then grow to 1190404.
    auto rack = makeRack();
    for (const Case& c : cases) {
        rack->prepare(c.asked);
        EXPECT_EQ(rack->rate, c.rate);
        EXPECT_EQ(rack->delayLength, c.length);
        EXPECT_EQ(rack->engines[3]->rate, c.rate);
        for (const auto& tap : rack->runtime[2].delays)
            for (const auto& line : tap) EXPECT_EQ(line.size(), static_cast<size_t>(c.length));
        // Per-frame coefficients of one-pole smoothers with time constants of 15 ms and 50 ms. At
        // 48 kHz the fast one is 1 - exp(-1/720), about 0.00139.
        EXPECT_NEAR(rack->fastCoeff, 1.0 - std::exp(-1.0 / (0.015 * c.rate)), 1e-9);
        EXPECT_NEAR(rack->slowCoeff, 1.0 - std::exp(-1.0 / (0.05 * c.rate)), 1e-9);
    }
}

TEST(RackSetup, ApplyPushesTheLayerIntoItsCore)
{
    auto rack = makeRack();
    Config c = performance();
    c.layers[2].patch.detune_note = 7;
    c.layers[2].reverb = 0.5f;
    c.layers[2].reverbDecay = 0.5f;
    c.space = 0.8f;
    c.tempo = 97.9f;
    c.voices = 5;
    c.master = -6.0f;
    // The reference is taken before apply and read afterwards, so apply has to write into the
    // channel in place. Its two preset values differ from the expected ones, which shows that
    // apply overwrites them.
    CzChannel& ch = rack->engines[2]->core.channels[0];
    ch.filter = 0x7F;
    ch.send2 = 40;
    rack->apply(c);
    const CzState& core = rack->engines[2]->core;
    EXPECT_EQ(std::memcmp(&ch.patch, &c.layers[2].patch, sizeof(CzPatch)), 0);
    EXPECT_EQ(ch.volume, 100);
    EXPECT_EQ(ch.pan, 64);
    // 0x7F goes in and 1 comes out: the lowest bit survives and the other bits are cleared.
    EXPECT_EQ(ch.filter, 1);   // vibrato bit kept, voice filter off
    EXPECT_EQ(ch.send1, 50);   // (int)(0.5 * 0.8 * 127)
    EXPECT_EQ(ch.send2, 0);
    // The decay setting is scaled to 0..120, so 0.5 gives 60. The tempo below loses its fraction:
    // 97.9 becomes 97, not 98.
    EXPECT_EQ(core.reverb_time, 60);
    EXPECT_EQ(core.tempo, 97);
    EXPECT_EQ(core.voice_limit, 5);
    // The master setting is in decibels: 10^(-6/20) = 0.501187. It lands in the target, which the
    // gain used for rendering then approaches frame by frame.
    EXPECT_NEAR(rack->masterTarget, 0.501187f, 1e-5f);
    EXPECT_EQ(rack->engines[0]->core.channels[0].send1, 0);
}

// Out-of-range whole settings end on the nearest bound: 0 voices become 1, 200 become 64, and a
// tempo of 0 becomes 30.
TEST(RackSetup, ApplyKeepsTheCoreInItsRanges)
{
    auto rack = makeRack();
    Config c = performance();
    c.voices = 0;
    c.tempo = 0.0f;
    rack->apply(c);
    EXPECT_EQ(rack->engines[0]->core.voice_limit, 1);
    EXPECT_EQ(rack->engines[0]->core.tempo, 30);
    c.voices = 200;
    rack->apply(c);
    EXPECT_EQ(rack->engines[0]->core.voice_limit, 64);
}

// The core's tempo, reverb send and reverb time are whole numbers: the float
// settings are limited before they are converted, and a NaN keeps what the core has.
TEST(RackSetup, ApplyLimitsSettingsBeforeTheCoreGetsThem)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float tempo, reverb, space, decay; int coreTempo, send, time; };
    // Each row gives tempo, reverb, space and decay, then the core's tempo, send and reverb time.
    // A NaN leaves the value from the good settings (97, 50 or 60), huge values stop at 300, 127
    // and 120, and negative ones at 30, 0 and 0. A decay of 0.999 gives 119.88, which is cut to
    // 119.
    const Case cases[] = {
        {nan, 0.5f, 0.8f, 0.5f, 97, 50, 60},
        {1e10f, 1e10f, 1e10f, 1e10f, 300, 127, 120},
        {-1e10f, -1e10f, 1.0f, -1e10f, 30, 0, 0},
        {97.9f, nan, 0.8f, nan, 97, 50, 60},
        {200.5f, 1e30f, 1e30f, 0.999f, 200, 127, 119},   // the send's product is infinite
        {30.0f, 1e30f, 0.0f, 0.5f, 30, 0, 60},
    };
    auto rack = makeRack();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " BPM, reverb " << c.reverb << " x space " << c.space
                                        << ", decay " << c.decay);
        // Applied before each bad set so that the core holds known values: tempo 97, send 50, time
        // 60. Without this, a NaN would keep whatever the previous case had left behind.
        Config good = performance();
        good.tempo = 97.0f;
        good.layers[1].reverb = 0.5f;
        good.space = 0.8f;
        good.layers[1].reverbDecay = 0.5f;
        rack->apply(good);
        Config bad = good;
        bad.tempo = c.tempo;
        bad.layers[1].reverb = c.reverb;
        bad.space = c.space;
        bad.layers[1].reverbDecay = c.decay;
        rack->apply(bad);
        const CzState& core = rack->engines[1]->core;
        EXPECT_EQ(int(core.tempo), c.coreTempo);
        EXPECT_EQ(int(core.channels[0].send1), c.send);
        EXPECT_EQ(int(core.reverb_time), c.time);
    }
}

// Dirties one value of each kind by hand, then expects reset to restore it. Lane output 1 returns
// to 1 and the others to 0, because lane 1 is a level and a rest value of 0 would mute the layer.
TEST(RackSetup, ResetClearsNotesAndLanes)
{
    auto rack = makeRack();
    send(*rack, {0x90, 60, 100});
    rack->runtime[1].laneIndex[3] = 5;
    rack->runtime[1].laneDirection[3] = -1;
    rack->runtime[1].laneOutput[1] = 0.2f;
    rack->runtime[1].delays[0][1][7] = 0.5f;
    rack->countdown = 12;
    rack->reset();
    EXPECT_FALSE(rack->owned(60));
    EXPECT_EQ(rack->held[60], 0);
    EXPECT_EQ(rack->active(), 0);
    EXPECT_EQ(rack->runtime[1].laneIndex[3], 0);
    EXPECT_EQ(rack->runtime[1].laneDirection[3], 1);
    EXPECT_EQ(rack->runtime[1].laneOutput[1], 1.0f);
    EXPECT_EQ(rack->runtime[1].laneOutput[0], 0.0f);
    EXPECT_EQ(rack->runtime[1].delays[0][1][7], 0.0f);
    // With the countdown at 0, the next rendered frame begins with a control step.
    EXPECT_EQ(rack->countdown, 0);
}

// With a lane clock running, every control step moves the lane by 32 frames'
// worth of beats, so the position counts the control steps.
class RackBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        Config c = performance();
        c.tempo = 120.0f;
        c.layers[0].motion = 1;
        // A plain step lasts 6000 frames at this tempo, so a duration of 8 holds step 0 for 48000
        // frames, longer than any test of this fixture renders.
        c.layers[0].lanes[0].durations[0] = 8.0f;   // never leaves step 0 here
        rack = makeRack(48000.0, c);
        rack->transport(true, false);
    }
    // Beats per control step: 120 * 32 / 2880000, about 0.00133. The tests divide time into
    // multiples of this to count the steps taken.
    double perStep() const { return 120.0 * 32 / (48000.0 * 60.0); }
    std::unique_ptr<Rack> rack;
};

// After 100 frames the last step was at 96, so 28 frames remain until the next. Rendering exactly
// those 28 reaches frame 128 without taking its step: a step runs when its first frame is
// rendered, not when the countdown ends.
TEST_F(RackBlocks, ControlStepsAtFrames0_32_64_96AfterReset)
{
    render(*rack, 100);
    EXPECT_DOUBLE_EQ(rack->runtime[0].lanePosition[0], 4 * perStep());
    EXPECT_EQ(rack->countdown, 28);
    render(*rack, 28);
    EXPECT_DOUBLE_EQ(rack->runtime[0].lanePosition[0], 4 * perStep());
    render(*rack, 1);
    EXPECT_DOUBLE_EQ(rack->runtime[0].lanePosition[0], 5 * perStep());
}

// Fourteen blocks of 7 cross the steps at 32, 64 and 96 in mid-block and must still give four
// steps, with 32 - 2 = 30 frames left. A frame count of zero or below must return without touching
// the null buffers or the countdown.
TEST_F(RackBlocks, BlockSplitsDoNotMoveTheControlSteps)
{
    for (int i = 0; i < 14; ++i) render(*rack, 7);   // 98 frames
    rack->render(nullptr, nullptr, 0);
    rack->render(nullptr, nullptr, -5);
    EXPECT_DOUBLE_EQ(rack->runtime[0].lanePosition[0], 4 * perStep());
    EXPECT_EQ(rack->countdown, 30);
}

TEST_F(RackBlocks, LargeBlocksRenderInChunks)
{
    // Filled with 9 so that a frame left unwritten, or mixed into instead of overwritten, shows
    // up. 10000 frames leave a remainder of 16, hence a countdown of 16.
    std::vector<float> left(10000, 9.0f), right(10000, 9.0f);
    rack->render(left.data(), right.data(), 10000);
    EXPECT_EQ(rack->countdown, 32 - 10000 % 32);
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 0.0f) << i;   // silence is written, not added
        ASSERT_EQ(right[i], 0.0f) << i;
    }
}

// Ten control steps pass here, but the lane clock must not move while the transport is stopped.
TEST_F(RackBlocks, StoppedTransportHoldsTheLanes)
{
    rack->transport(false, false);
    render(*rack, 320);
    EXPECT_EQ(rack->runtime[0].lanePosition[0], 0.0);
}

// The second transport argument asks for the restart. Lane 0 has really moved after 64 frames,
// while lane 2 is given a later step and a backward direction by hand, so position, index and
// direction are all seen to return.
TEST_F(RackBlocks, RestartSendsLanesBackToTheirStart)
{
    render(*rack, 64);
    rack->runtime[0].laneIndex[2] = 3;
    rack->runtime[0].laneDirection[2] = -1;
    rack->transport(true, true);
    EXPECT_EQ(rack->running, 1);
    EXPECT_EQ(rack->runtime[0].lanePosition[0], 0.0);
    EXPECT_EQ(rack->runtime[0].laneIndex[2], 0);
    EXPECT_EQ(rack->runtime[0].laneDirection[2], 1);
}

TEST_F(RackBlocks, MasterGainFollowsItsTargetSmoothly)
{
    Config c = rack->config;
    c.master = 0.0f;
    rack->apply(c);
    // Read after apply, so this also shows that apply does not jump to the target: if it did, one
    // more frame could not raise the gain. That first frame may add less than 0.01, and a quarter
    // of a second must bring it within 1e-4 of 0 dB.
    const float start = rack->masterGain;
    render(*rack, 1);
    EXPECT_GT(rack->masterGain, start);
    EXPECT_LT(rack->masterGain, start + 0.01f);
    render(*rack, 48000 / 4);
    EXPECT_NEAR(rack->masterGain, 1.0f, 1e-4f);
}

// Lanes stepped one step at a time: at 120 bpm and 48 kHz a step of a quarter
// beat lasts exactly 6000 frames.
class RackLanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        Config c = performance();
        c.tempo = 120.0f;
        c.layers[1].motion = 1;
        rack = makeRack(48000.0, c);
        rack->transport(true, false);
    }
    // Sets up lane 4 directly in the rack's config, without apply, and notes its step after each
    // quarter beat. The first entry is therefore the step after one advance, not the starting
    // step. The walk goes on from wherever the lane stands, so callers reset first when they need
    // to begin at step 0.
    std::vector<int> walk(int length, int mode, int count)
    {
        Lane& lane = rack->config.layers[1].lanes[4];
        lane.length = length;
        lane.mode = mode;
        std::vector<int> seen;
        for (int i = 0; i < count; ++i) {
            rack->control(6000);
            seen.push_back(rack->laneStep[1][4]);
        }
        return seen;
    }
    std::unique_ptr<Rack> rack;
};

// Motion switched off: every lane keeps the step it stopped on while its value
// glides to its rest value (1 for level, 0 for the others) and stays there; a
// lane shortened under its step wraps onto one of its steps.
TEST_F(RackLanes, StoppedLanesKeepTheirStepsAndRest)
{
    Layer& layer = rack->config.layers[1];
    for (Lane& lane : layer.lanes) {
        lane.length = 4;
        lane.smooth = 0.0f;
        for (int s = 0; s < 4; ++s) lane.values[s] = 0.25f * (s + 1);
    }
    // Two periods bring each lane to step 2, whose value 0.75 differs from both rest values, so
    // the outputs have somewhere to glide from.
    for (int i = 0; i < 2; ++i) rack->control(6000);
    for (int j = 0; j < orbek::nesko::laneCount; ++j) ASSERT_EQ(rack->laneStep[1][j], 2) << "lane " << j;
    layer.motion = 0;
    for (int i = 0; i < 50; ++i) {
        rack->control(6000);
        for (int j = 0; j < orbek::nesko::laneCount; ++j) ASSERT_EQ(rack->laneStep[1][j], 2) << "lane " << j;
    }
    // Compared exactly: the glide has to land on the rest value, not just come close to it.
    for (int j = 0; j < orbek::nesko::laneCount; ++j)
        EXPECT_EQ(rack->runtime[1].laneOutput[j], j == orbek::nesko::laneLevel ? 1.0f : 0.0f) << "lane " << j;
    // Step 2 wraps to 2 mod 2 = 0 and stays there, while lane 3, still four steps long, keeps step
    // 2.
    layer.lanes[4].length = 2;
    for (int i = 0; i < 3; ++i) {
        rack->control(6000);
        EXPECT_EQ(rack->laneStep[1][4], 0);
        EXPECT_EQ(rack->laneStep[1][3], 2);
    }
}

TEST_F(RackLanes, ModesVisitTheirSteps)
{
    struct Case { int length, mode; std::vector<int> steps; };
    // Mode 0 runs forward, mode 1 backward from step 0 to the last step, and mode 2 back and forth
    // without repeating the end steps: length 3 gives 1, 2, 1, 0.
    const Case cases[] = {
        {4, 0, {1, 2, 3, 0, 1}},
        {4, 1, {3, 2, 1, 0, 3}},
        {4, 2, {1, 2, 3, 2, 1, 0, 1, 2}},
        {3, 2, {1, 2, 1, 0, 1}},
        {2, 2, {1, 0, 1, 0}},
        {1, 2, {0, 0, 0}},
        {1, 1, {0, 0}},
        {0, 0, {0, 0, 0}},   // a length below 1 runs one step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length << " mode " << c.mode);
        // Puts the lane back on step 0 moving forward; otherwise a case would inherit the step and
        // direction of the one before. The transport has to keep running through the reset, or the
        // walk would not advance.
        rack->reset();
        EXPECT_EQ(walk(c.length, c.mode, static_cast<int>(c.steps.size())), c.steps);
    }
}

TEST_F(RackLanes, LengthAboveCapacityRunsThirtyTwoSteps)
{
    const std::vector<int> seen = walk(40, 0, 40);
    // The 31st advance reaches step 31 and the 32nd wraps to 0, although the length asks for 40.
    EXPECT_EQ(seen[30], 31);
    EXPECT_EQ(seen[31], 0);
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 31);
}

TEST_F(RackLanes, RandomModeStaysInTheLoopAndRepeatsAfterReset)
{
    const std::vector<int> first = walk(5, 3, 64);
    for (int s : first) {
        EXPECT_GE(s, 0);
        EXPECT_LT(s, 5);
    }
    std::vector<int> hits(5, 0);
    for (int s : first) ++hits[static_cast<size_t>(s)];
    for (int h : hits) EXPECT_GT(h, 0);
    // Reset must also restore the state behind the random choices, or the second walk would differ
    // from the first.
    rack->reset();
    EXPECT_EQ(walk(5, 3, 64), first);
}

TEST_F(RackLanes, DurationsStretchSteps)
{
    Lane& lane = rack->config.layers[1].lanes[4];
    lane.durations[1] = 2.0f;
    lane.durations[2] = 0.5f;
    // In periods, step 0 ends at 1, step 1 at 3, step 2 at 3.5 and step 3 at 4.5. Reading the lane
    // at 1, 2, 3, 4, 5 and 6 gives 1, 1, 2, 3, 0, 1, so time left over from a short step counts
    // towards the next.
    EXPECT_EQ(walk(4, 0, 6), (std::vector<int>{1, 1, 2, 3, 0, 1}));
    // two short steps fit into one period, so the clock passes both in one call
    rack->reset();
    lane.durations[1] = 0.5f;
    lane.durations[2] = 0.5f;
    EXPECT_EQ(walk(4, 0, 2), (std::vector<int>{1, 3}));
}

TEST_F(RackLanes, ShrinkingALaneWrapsItsIndex)
{
    walk(8, 0, 6);   // at step 6
    EXPECT_EQ(walk(4, 0, 1), std::vector<int>{3});   // 6 mod 4 = 2, then one step
}

TEST_F(RackLanes, OutputsGlideToTheirTargets)
{
    Config& c = rack->config;
    Lane& pitch = c.layers[1].lanes[0];
    for (float& v : pitch.values) v = 12.0f;
    pitch.smooth = 0.0f;
    Lane& timbre = c.layers[1].lanes[2];
    for (float& v : timbre.values) v = -0.5f;
    timbre.smooth = 0.0f;
    c.movement = 0.5f;
    c.layers[1].transpose = 3.0f;
    c.layers[1].balance = -0.8f;
    c.layers[0].lanes[0].values[0] = 12.0f;   // layer 0 has motion off
    // Stopping the transport freezes the steps but not the glides: outputs still move to the value
    // of the current step.
    rack->transport(false, false);
    for (int i = 0; i < 1500; ++i) rack->control(32);   // one second
    // Movement scales the lane before the layer's own setting is added: 3 + 12 * 0.5 = 9 for pitch
    // and -0.5 * 0.5 = -0.25 for timbre.
    EXPECT_NEAR(rack->engines[1]->motionPitch, 9.0f, 1e-4f);
    EXPECT_NEAR(rack->engines[1]->motionTimbre, -0.25f, 1e-5f);
    EXPECT_NEAR(rack->engines[1]->lineBalance, -0.8f, 1e-4f);
    EXPECT_EQ(rack->engines[0]->motionPitch, 0.0f);
    EXPECT_EQ(rack->runtime[0].laneOutput[1], 1.0f);
}

TEST_F(RackLanes, GlideTimeFollowsSmooth)
{
    Lane& level = rack->config.layers[1].lanes[1];
    for (float& v : level.values) v = 0.0f;
    level.smooth = 1.0f;   // time constant 0.501 s
    rack->transport(false, false);
    for (int i = 0; i < 751; ++i) rack->control(32);   // 24 032 frames = 0.50067 s
    // The level starts from its rest value 1 and decays towards 0, so after almost one time
    // constant about 0.368 is left.
    EXPECT_NEAR(rack->runtime[1].laneOutput[1], std::exp(-24032.0 / (0.501 * 48000.0)), 1e-4);
}

TEST_F(RackLanes, MotionOffGivesNeutralOutputs)
{
    Config& c = rack->config;
    for (auto& lane : c.layers[1].lanes) {
        for (float& v : lane.values) v = 0.7f;
        lane.smooth = 0.0f;
    }
    c.layers[1].motion = 0;
    for (int i = 0; i < 200; ++i) rack->control(32);
    for (int j = 0; j < 7; ++j) EXPECT_NEAR(rack->runtime[1].laneOutput[j], j == 1 ? 1.0f : 0.0f, 1e-6f) << j;
}

} // namespace

namespace {

// Returns the largest absolute sample of both channels. Rendering moves the rack on, so some calls
// below drop the result and serve just to let time pass.
float peak(Rack& rack, int frames)
{
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    rack.render(left.data(), right.data(), frames);
    float p = 0.0f;
    for (int n = 0; n < frames; ++n) p = std::max({p, std::fabs(left[n]), std::fabs(right[n])});
    return p;
}

TEST(RackSound, HeldNoteSoundsThroughEnabledLayersOnly)
{
    Config c = performance();
    c.master = 0.0f;
    for (Layer& l : c.layers) l.enabled = 0;
    auto rack = makeRack(48000.0, c);
    send(*rack, {0x90, 69, 100});
    EXPECT_EQ(peak(*rack, 4800), 0.0f);   // every layer muted: silence, though the voices run
    EXPECT_EQ(rack->active(), 4);

    c.layers[3].enabled = 1;
    rack->apply(c);
    // No new note is sent: the layer must be heard from the note it was already holding while
    // muted.
    const float one = peak(*rack, 9600);
    EXPECT_GT(one, 0.005f);
    c.layers[1].enabled = 1;
    rack->apply(c);
    peak(*rack, 9600);
    EXPECT_GT(peak(*rack, 4800), one * 1.5f);   // two identical layers add up
}

TEST(RackSound, MasterLevelScalesTheSum)
{
    Config c = performance();
    c.master = 0.0f;
    auto loud = makeRack(44100.0, c);
    c.master = -12.0f;
    auto quiet = makeRack(44100.0, c);
    // Both gains start equal at 1. The quiet rack then has half a second to settle at 10^(-12/20),
    // about 0.251, before the two outputs are compared sample by sample.
    quiet->masterGain = loud->masterGain = 1.0f;
    for (Rack* r : {loud.get(), quiet.get()}) send(*r, {0x90, 57, 100});
    peak(*loud, 22050);
    peak(*quiet, 22050);
    std::vector<float> a(1000), b(1000), ra(1000), rb(1000);
    loud->render(a.data(), ra.data(), 1000);
    quiet->render(b.data(), rb.data(), 1000);
    for (int n = 0; n < 1000; ++n) ASSERT_NEAR(b[n], a[n] * std::pow(10.0f, -12.0f / 20.0f), 1e-5f) << n;
}

} // namespace
