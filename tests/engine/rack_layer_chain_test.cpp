// One layer's per-frame chain, driven directly with synthetic input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tests/engine/rack_fixture.h"

namespace {

using namespace rackfix;
using orbek::nesko::Layer;

constexpr double pi = 3.14159265358979323846;

struct Stereo {
    std::vector<float> left, right;
};

// Tests feed samples straight to chain() on one layer. layer() and config() hand out the rack's
// live settings, so a write through them takes effect without passing through apply().
class RackLayerChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        rack = makeRack();
        Config c = performance();
        // Full volume and silent taps leave only the dry path, so an expected level is the input
        // times the pan gain, which is sqrt(0.5) per side at centre.
        for (Layer& layer : c.layers) {
            layer.volume = 1.0f;
            for (auto& tap : layer.delays) tap.level = 0.0f;
        }
        rack->apply(c);
    }
    Config& config() { return rack->config; }
    Layer& layer() { return rack->config.layers[0]; }

    // Frames of layer 0 for an input given per frame index (the same on both sides
    // unless `right` is given).
    Stereo run(int frames, const std::function<float(int)>& left,
               const std::function<float(int)>& right = nullptr, int index = 0)
    {
        Stereo out;
        for (int n = 0; n < frames; ++n) {
            float l = left(n);
            float r = right ? right(n) : l;
            // chain() works in place: l and r go in as input and come back as the layer's output.
            rack->chain(index, l, r);
            out.left.push_back(l);
            out.right.push_back(r);
        }
        return out;
    }
    // Lets every smoothed setting reach its target.
    void settle(int index = 0, int frames = 66150)
    {
        // The default 66150 frames are 1.5 s at 44.1 kHz. The input is silence, so filters and
        // delay lines also get time to run down before a measurement.
        run(frames, [](int) { return 0.0f; }, nullptr, index);
    }
    // Samples before `from` are left out to keep the onset transient out of the level. `from` must
    // be below v.size(), since the remaining count is the divisor.
    static float rms(const std::vector<float>& v, size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < v.size(); ++i) sum += double(v[i]) * v[i];
        return static_cast<float>(std::sqrt(sum / double(v.size() - from)));
    }
    static std::function<float(int)> sine(double hz, double rate = 44100.0)
    {
        // Captured by value because the returned function outlives the parameters.
        return [=](int n) { return static_cast<float>(std::sin(2.0 * pi * hz * n / rate)); };
    }
    static std::function<float(int)> impulse()
    {
        // With the single unit sample at frame 0, the index of a later peak is the delay in
        // frames.
        return [](int n) { return n == 0 ? 1.0f : 0.0f; };
    }
    std::unique_ptr<Rack> rack;
};

TEST_F(RackLayerChain, MorphSoloAndEnableSetLayerGains)
{
    struct Case {
        float morph;
        std::vector<int> soloed, disabled;
        float gains[4];
    };
    // Layers 0 and 1 follow min(1, 2 * (1 - morph)) and layers 2 and 3 min(1, 2 * morph): at 0.75
    // that gives 0.5 and 1. Solo mutes the layers that are not soloed but overrides neither morph
    // nor enabled, so a soloed, disabled layer leaves all four silent.
    const Case cases[] = {
        {0.5f, {}, {}, {1, 1, 1, 1}},
        {1.0f, {}, {}, {0, 0, 1, 1}},
        {0.0f, {}, {}, {1, 1, 0, 0}},
        {0.75f, {}, {}, {0.5f, 0.5f, 1, 1}},
        {0.25f, {}, {}, {1, 1, 0.5f, 0.5f}},
        {0.5f, {2}, {}, {0, 0, 1, 0}},
        {0.5f, {1, 3}, {}, {0, 1, 0, 1}},
        {0.5f, {}, {0}, {0, 1, 1, 1}},
        {0.5f, {2}, {2}, {0, 0, 0, 0}},
        {1.0f, {0, 2}, {}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "morph " << c.morph << " case " << (&c - cases));
        Config p = config();
        p.morph = c.morph;
        // Each case starts from the config the previous one applied, so its solo and enabled flags
        // have to be cleared first.
        for (Layer& l : p.layers) l.solo = 0, l.enabled = 1;
        for (int i : c.soloed) p.layers[i].solo = 1;
        for (int i : c.disabled) p.layers[i].enabled = 0;
        rack->apply(p);
        for (int i = 0; i < 4; ++i) {
            // Half a second is about 33 time constants of the 15 ms gain smoother, enough to meet
            // the 1e-6 tolerance.
            const Stereo out = run(22050, [](int) { return 0.5f; }, nullptr, i);
            EXPECT_NEAR(rack->runtime[i].gain, c.gains[i], 1e-6f) << "layer " << i;
            EXPECT_NEAR(out.left.back(), std::sqrt(0.5f) * 0.5f * c.gains[i], 1e-6f) << "layer " << i;
        }
    }
}

TEST_F(RackLayerChain, MutedLayerFadesOverFifteenMilliseconds)
{
    settle();
    run(4410, [](int) { return 1.0f; });
    ASSERT_EQ(rack->runtime[0].gain, 1.0f);
    Config p = config();
    // Soloing layer 1 is what mutes layer 0 here; its own volume and enabled flag stay as they
    // were.
    p.layers[1].solo = 1;
    rack->apply(p);
    // One frame moves the gain by about 1/662 of the way, to roughly 0.998. A jump to zero would
    // fail here.
    run(1, [](int) { return 1.0f; });
    EXPECT_GT(rack->runtime[0].gain, 0.99f);
    run(661, [](int) { return 1.0f; });   // 662 frames = 15 ms
    EXPECT_NEAR(rack->runtime[0].gain, std::exp(-1.0f), 2e-3f);
    run(44100 / 5, [](int) { return 1.0f; });
    EXPECT_LT(rack->runtime[0].gain, 1e-5f);
    // The write position moves one step per frame, so it equals all frames run since the start,
    // 80042, wrapped to the line length. A muted layer that skipped its delays would fall behind.
    EXPECT_EQ(rack->runtime[0].write, (66150 + 4410 + 662 + 8820) % rack->delayLength);   // delays keep running
}

TEST_F(RackLayerChain, PanIsEqualPowerAndFollowsThePanLane)
{
    layer().pan = 1.0f;
    settle();
    Stereo out = run(1, [](int) { return 0.5f; });
    EXPECT_EQ(out.left[0], 0.0f);
    EXPECT_NEAR(out.right[0], 0.5f, 1e-6f);

    layer().pan = 0.5f;
    layer().motion = 1;
    for (float& v : layer().lanes[3].values) v = -1.0f;
    layer().lanes[3].smooth = 0.0f;
    // The lane's -1 is scaled by movement 0.5 into a pan offset of -0.5.
    config().movement = 0.5f;
    // run() calls only chain(), so the lanes are advanced by hand through control() before the pan
    // smoother settles.
    for (int i = 0; i < 200; ++i) rack->control(32);
    settle();
    out = run(1, [](int) { return 0.5f; });
    EXPECT_NEAR(out.left[0], 0.5f * std::sqrt(0.5f), 1e-5f);   // pan 0.5 - 0.5 = centre
    EXPECT_NEAR(out.right[0], 0.5f * std::sqrt(0.5f), 1e-5f);
}

TEST_F(RackLayerChain, FilterOffPassesTheSignalUntouched)
{
    settle();
    const Stereo out = run(1000, sine(5000.0));
    for (int n = 0; n < 1000; ++n) ASSERT_NEAR(out.left[n], std::sqrt(0.5f) * sine(5000.0)(n), 1e-6f);
    // Exact zeros show the bypassed filters are not run at all: a sine passing through would leave
    // a residue in their integrators.
    for (const auto& f : rack->runtime[0].filters) {
        EXPECT_EQ(f.ic1eq, 0.0);
        EXPECT_EQ(f.ic2eq, 0.0);
    }
}

TEST_F(RackLayerChain, LowPassSlopesAttenuateAboveCutoff)
{
    layer().filter = 1;
    layer().cutoff = 500.0f;
    layer().resonance = 0.0f;
    float level[2];
    // The slope setting doubles as the index into level: 0 is 12 dB and 1 is 24 dB per octave.
    for (int slope : {0, 1}) {
        layer().slope = slope;
        settle();
        // The divisor is the RMS of a unit sine after centre pan, 0.5, so level holds the filter's
        // gain alone. The first 100 ms are skipped as transient.
        level[slope] = rms(run(8820, sine(4000.0)).left, 4410) / (std::sqrt(0.5f) / std::sqrt(2.0f));
    }
    // 3 octaves above the cutoff: about -36 dB at 12 dB and -72 dB at 24 dB per octave
    EXPECT_LT(level[0], 0.03f);
    EXPECT_GT(level[0], 0.005f);
    // Two 12 dB stages in series multiply their gains, so the steeper slope should be near the
    // square: (1/64) squared is about 0.00024. The factor 2 is tolerance.
    EXPECT_LT(level[1], level[0] * level[0] * 2.0f);
}

TEST_F(RackLayerChain, FilterTypesShapeTheSpectrum)
{
    layer().filter = 1;
    layer().cutoff = 1000.0f;
    layer().resonance = 0.0f;
    layer().slope = 0;
    struct Case { int type; float low, high; };   // gain at 100 Hz and at 10 kHz
    // One decade from the cutoff, a two-pole low or high pass falls to 0.01 and a band pass to
    // 0.1. Type 3 leaves both ends at full level, as a notch does.
    const Case cases[] = {{0, 1.0f, 0.01f}, {1, 0.01f, 1.0f}, {2, 0.1f, 0.1f}, {3, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        layer().type = c.type;
        const float unit = std::sqrt(0.5f) / std::sqrt(2.0f);
        settle();
        // The measured 8820 frames hold exactly 20 periods of 100 Hz, so the RMS is not skewed by
        // a partial cycle.
        const float low = rms(run(17640, sine(100.0)).left, 8820) / unit;
        settle();
        const float high = rms(run(4410, sine(10000.0)).left, 2205) / unit;
        EXPECT_NEAR(low, c.low, c.low * 0.5f);
        EXPECT_NEAR(high, c.high, c.high * 0.5f);
    }
}

TEST_F(RackLayerChain, DriveSaturatesBeforeTheFilter)
{
    layer().filter = 1;
    layer().cutoff = 20000.0f;
    layer().resonance = 0.0f;
    layer().drive = 1.0f;
    settle();
    // A square wave of amplitude 4 drives the tanh fully into saturation; without it the peak
    // would stay near 4.
    const Stereo out = run(4410, [](int n) { return n % 100 < 50 ? 4.0f : -4.0f; });
    float peak = 0.0f;
    for (float v : out.left) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak / std::sqrt(0.5f), 0.5f);   // tanh(13 x) / 3 stays within 1/3, plus filter ringing
    // The lower bound rules out passing merely because the signal was lost.
    EXPECT_GT(peak / std::sqrt(0.5f), 0.25f);
}

// The cutoff is the setting times 2^(6 * envAmount * envelope + brightness), then limited. Stages
// run 1 attack, 2 decay, 3 sustain, 4 release, and 0 at rest.
TEST_F(RackLayerChain, CutoffFollowsEnvelopeBrightnessAndLimits)
{
    layer().attack = 0.01f;
    layer().decay = 0.01f;
    layer().sustain = 0.5f;
    layer().release = 0.01f;
    layer().cutoff = 1000.0f;
    layer().envAmount = 1.0f;
    settle(0, 22050);
    EXPECT_NEAR(rack->runtime[0].cutoff, 1000.0f, 0.5f);

    send(*rack, {0x90, 60, 100});
    // The 0.01 s attack lasts 441 frames: 440 end just short of the peak, and two more carry the
    // envelope into the decay.
    settle(0, 440);
    EXPECT_EQ(rack->runtime[0].stage, 1);
    EXPECT_LT(rack->runtime[0].envelope, 1.0f);
    settle(0, 2);
    EXPECT_EQ(rack->runtime[0].stage, 2);
    settle(0, 22050);
    EXPECT_EQ(rack->runtime[0].stage, 3);
    EXPECT_EQ(rack->runtime[0].envelope, 0.5f);
    EXPECT_NEAR(rack->runtime[0].cutoff, 8000.0f, 1.0f);   // 6 x 0.5 = 3 octaves up

    send(*rack, {0x80, 60, 0});
    EXPECT_EQ(rack->runtime[0].stage, 4);
    settle(0, 1000);
    EXPECT_EQ(rack->runtime[0].stage, 0);
    EXPECT_EQ(rack->runtime[0].envelope, 0.0f);

    config().brightness = -1.0f;
    settle(0, 22050);
    // Brightness counts in octaves: 1000 Hz * 2^-1 = 500 Hz.
    EXPECT_NEAR(rack->runtime[0].cutoff, 500.0f, 0.5f);
    layer().cutoff = 20000.0f;
    config().brightness = 3.0f;
    settle(0, 22050);
    // 20000 Hz * 2^3 would be 160 kHz; the upper limit is 0.4 of the sample rate, 0.4 * 44100 =
    // 17640.
    EXPECT_NEAR(rack->runtime[0].cutoff, 17640.0f, 1.0f);
    layer().cutoff = 20.0f;
    config().brightness = -3.0f;
    settle(0, 22050);
    // 20 Hz * 2^-3 would be 2.5 Hz, so the lower limit of 20 Hz holds it.
    EXPECT_NEAR(rack->runtime[0].cutoff, 20.0f, 0.01f);
}

// Where the first echo of an impulse lands, for tap 1 alone.
class RackDelay : public RackLayerChain {
protected:
    int echoAt(float time, bool sync, float tempo)
    {
        layer().delays[0].level = 1.0f;
        layer().delays[0].pan = 0.0f;
        layer().delays[0].feedback = 0.0f;
        layer().delays[0].time = time;
        layer().delays[0].sync = sync;
        config().tempo = tempo;
        // The tap time is smoothed too, so it must arrive before the impulse is sent or the echo
        // would land at an in-between delay.
        settle(0, 88200);
        // Long enough to contain the longest allowed echo, at frame 132300.
        const Stereo out = run(140000, impulse());
        // The search starts at frame 1 because frame 0 carries the dry impulse, which could
        // outweigh the echo.
        return static_cast<int>(std::max_element(out.left.begin() + 1, out.left.end(),
                                                 [](float a, float b) { return std::fabs(a) < std::fabs(b); })
                                - out.left.begin());
    }
};

TEST_F(RackDelay, TapTimesAreLimitedToOneMillisecondAndThreeSeconds)
{
    struct Case { float time; int frames; };
    // One millisecond is 44.1 frames, found at 44. echoAt() writes the time directly to the live
    // config, so the limits must hold without the help of apply().
    const Case cases[] = {{0.0f, 44}, {0.5f, 44}, {1.0f, 44}, {250.0f, 11025}, {3000.0f, 132300}, {9000.0f, 132300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(echoAt(c.time, false, 124.0f), c.frames);
    }
}

TEST_F(RackDelay, SyncedTapTimesAreInBeats)
{
    struct Case { float beats, tempo; int frames; };
    // Frames are beats * 60 / tempo * 44100: 0.25 beats at 300 is 0.05 s, or 2205 frames.
    const Case cases[] = {{1.0f, 120.0f, 22050}, {0.5f, 60.0f, 22050}, {2.0f, 240.0f, 22050}, {0.25f, 300.0f, 2205}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.beats << " beats at " << c.tempo);
        EXPECT_EQ(echoAt(c.beats, true, c.tempo), c.frames);
    }
}

TEST_F(RackDelay, FeedbackAboveOneSaturatesInsteadOfGrowing)
{
    layer().delays[0].level = 1.0f;
    layer().delays[0].time = 10.0f;
    // Each 10 ms pass multiplies the echo by 1.08. Over 10 s that is about 1000 passes, a growth
    // near 10^33 if nothing limited the loop.
    layer().delays[0].feedback = 1.08f;
    settle();
    const Stereo out = run(10 * 44100, impulse());
    for (float v : out.left) ASSERT_TRUE(std::isfinite(v));
    for (const auto& tap : rack->runtime[0].delays)
        for (const auto& line : tap)
            for (float v : line) ASSERT_LE(std::fabs(v), 1.0f);
    EXPECT_GT(rms(out.left, out.left.size() - 22050), 0.05f);   // still ringing after 10 s

    Config p = config();
    p.layers[0].delays[0].feedback = 0.5f;
    rack->apply(p);
    // Empties the lines that are still ringing, so the decay measured next belongs to the new
    // impulse alone.
    rack->reset();
    settle();
    const Stereo decayed = run(44100, impulse());
    EXPECT_LT(rms(decayed.left, 22050), 1e-6f);
}

TEST_F(RackDelay, CrossFeedCarriesOneSideIntoTheOther)
{
    for (auto& tap : layer().delays) {
        tap.level = 1.0f;
        tap.feedback = 0.9f;
    }
    layer().delays[1].time = 40.0f;
    settle();
    // Only the left side gets the impulse, so whatever appears on the right has crossed over
    // inside the layer.
    Stereo out = run(44100, impulse(), [](int) { return 0.0f; });
    EXPECT_EQ(rms(out.right, 0), 0.0f);   // without cross feed the sides stay apart

    layer().cross = 1.0f;
    settle();
    out = run(44100, impulse(), [](int) { return 0.0f; });
    EXPECT_GT(rms(out.right, 0), 1e-3f);
}

} // namespace
