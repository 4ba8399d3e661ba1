// A tone core and an effects stage with nothing to play take shortcuts: the core
// advances its clocks at once, the effects go back to their idle path once the
// tail has died away. Both must continue exactly as the reference renderer,
// which computes every tick.
#include "core/cz_effects.h"
#include "core/cz_state.h"
#include "core/voice/render_path.h"
#include "tone_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace fixture;

namespace {

struct Restore {
    ~Restore() { render_path_automatic(); }
};

// A core with its effects, played in calls of random length.
struct Layer {
    std::unique_ptr<CzState> core{new CzState};
    std::unique_ptr<CzEffects> fx{new CzEffects};
    std::vector<int32_t> out;
    bool rested = false;   // the effects went back to rest at some point

    Layer()
    {
        cz_init(core.get());
        core->metronome = 0;
        cz_effects_clear(fx.get());
        CzPatch tone = organ(3, 60);
        tone.vibrato_rate_step[0] = 0x40;
        tone.vibrato_depth_scale[0] = 120;
        install(*core, tone);
        core->channels[0].send1 = 100;
        core->channels[0].send2 = 60;
        core->delay_feedback = 70;
    }

    void play(unsigned frames)
    {
        std::vector<int32_t> six(frames * CZ_OUTPUTS), two(frames * 2);
        cz_render_samples(core.get(), six.data(), frames);
        cz_effects_render(fx.get(), core.get(), six.data(), two.data(), frames);
        out.insert(out.end(), two.begin(), two.end());
        rested = rested || (out.size() > 44100 && fx->active == 0);
    }
};

// Notes with long silences between them, in calls of 1 to 700 frames, rendered
// by the reference renderer or by the automatic choice.
void perform(Layer& layer, bool reference, uint32_t seed)
{
    std::mt19937 rng(seed);
    auto silence = [&](double seconds) {
        for (long left = long(seconds * 44100); left > 0;) {
            const unsigned n = 1 + rng() % 700;
            if (reference) render_path_force(RENDER_SCALAR);
            else render_path_automatic();
            layer.play(n);
            left -= n;
        }
    };
    for (int note = 0; note < 3; ++note) {
        cz_note_on(layer.core.get(), 0, 48 + 7 * note, 100);
        silence(0.5);
        cz_note_off(layer.core.get(), 0, 48 + 7 * note);
        silence(14.0);
    }
}

TEST(Rest, SilentCoreAndRestingEffectsContinueAsTheReference)
{
    Restore restore;
    Layer reference, resting;
    perform(reference, true, 7);
    perform(resting, false, 7);
    ASSERT_EQ(reference.out.size(), resting.out.size());
    EXPECT_EQ(reference.out, resting.out);
    EXPECT_EQ(std::memcmp(reference.core.get(), resting.core.get(), sizeof(CzState)), 0);
    // The stages differ only in whether they rest.
    EXPECT_FALSE(reference.rested);
    EXPECT_TRUE(resting.rested);
    resting.fx->active = reference.fx->active;
    EXPECT_EQ(std::memcmp(reference.fx.get(), resting.fx.get(), sizeof(CzEffects)), 0);
    // The notes sounded, and the tails died away to nothing before the next.
    int32_t peak = 0;
    for (int32_t v : reference.out) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 1 << 20);
}

} // namespace

namespace {

// A core whose note has been released long enough to have fallen silent.
CzState restedCore()
{
    Layer layer;
    cz_note_on(layer.core.get(), 0, 55, 100);
    layer.play(20000);
    cz_note_off(layer.core.get(), 0, 55);
    for (int second = 0; second < 14; ++second) layer.play(44100);
    return *layer.core;
}

// cz_skip_silent() against cz_render_samples() of the same core: the same
// clocks (vibrato steps included) when the core is silent, and nothing done
// when anything could sound.
TEST(Rest, SkippingASilentCoreMovesTheClocksAsRenderingIt)
{
    Restore restore;
    const CzState rested = restedCore();

    EXPECT_EQ(cz_silent(&rested), 1);
    CzState skipped = rested, rendered = rested;
    std::mt19937 rng(3);
    std::vector<int32_t> six(CZ_OUTPUTS * 2000);
    int skips = 0;
    for (int call = 0; call < 400; ++call) {
        const unsigned n = rng() % 2000;
        skips += cz_skip_silent(&skipped, n);
        cz_render_samples(&rendered, six.data(), n);
        ASSERT_EQ(std::memcmp(&skipped, &rendered, sizeof skipped), 0) << "call " << call;
    }
    EXPECT_EQ(skips, 400);
    EXPECT_NE(std::memcmp(&skipped, &rested, sizeof skipped), 0);

    // Each of these may sound: the core is left for the renderer.
    const std::vector<void (*)(CzState&)> wakes = {
        [](CzState& s) { s.voices[s.voice_limit - 1].active = 1; },
        [](CzState& s) { s.click_left = 1; },
        [](CzState& s) { s.residual[3] = -1; },
        [](CzState& s) { s.previous[0] = 1; },
        [](CzState& s) { s.current[5] = 1; },
        [](CzState& s) { s.running = 1; },
        [](CzState& s) {
            s.arp.mode = 1;
            s.arp.count = 1;
        },
    };
    for (size_t k = 0; k < wakes.size(); ++k) {
        CzState awake = rested;
        wakes[k](awake);
        const CzState before = awake;
        EXPECT_EQ(cz_silent(&awake), 0) << "case " << k;
        EXPECT_EQ(cz_skip_silent(&awake, 300), 0) << "case " << k;
        EXPECT_EQ(std::memcmp(&awake, &before, sizeof awake), 0) << "case " << k;
    }
    CzState forced = rested;
    render_path_force(RENDER_SCALAR);
    EXPECT_EQ(cz_skip_silent(&forced, 300), 0);
    EXPECT_EQ(std::memcmp(&forced, &rested, sizeof forced), 0);
}

// An arpeggio that follows MIDI clock starts nothing between clocks: its core
// stays silent, and skipping it matches rendering it.
TEST(Rest, AnArpeggioOnMidiClockLeavesTheCoreSilent)
{
    Restore restore;
    CzState synced = restedCore();
    synced.arp.mode = 1;
    synced.arp.count = 1;
    synced.sync = 1;
    EXPECT_EQ(cz_silent(&synced), 1);

    CzState skipped = synced, rendered = synced;
    std::vector<int32_t> six(CZ_OUTPUTS * 1000);
    for (int call = 0; call < 50; ++call) {
        ASSERT_EQ(cz_skip_silent(&skipped, 1000), 1) << "call " << call;
        cz_render_samples(&rendered, six.data(), 1000);
        ASSERT_EQ(std::memcmp(&skipped, &rendered, sizeof skipped), 0) << "call " << call;
    }
    synced.sync = 0;
    EXPECT_EQ(cz_silent(&synced), 0) << "on the core's own clock";
}

// cz_skip_found_silent() on a core found silent moves the clocks as
// cz_skip_silent() does, and leaves the core to the forced reference renderer.
TEST(Rest, SkippingACoreFoundSilentMatchesLookingAgain)
{
    Restore restore;
    const CzState rested = restedCore();

    CzState found = rested, looked = rested;
    std::mt19937 rng(5);
    for (int call = 0; call < 400; ++call) {
        const unsigned n = rng() % 2000;
        ASSERT_EQ(cz_skip_found_silent(&found, n), 1) << "call " << call;
        ASSERT_EQ(cz_skip_silent(&looked, n), 1) << "call " << call;
        ASSERT_EQ(std::memcmp(&found, &looked, sizeof found), 0) << "call " << call;
    }
    EXPECT_NE(std::memcmp(&found, &rested, sizeof found), 0);

    CzState forced = rested;
    render_path_force(RENDER_SCALAR);
    EXPECT_EQ(cz_skip_found_silent(&forced, 300), 0);
    EXPECT_EQ(std::memcmp(&forced, &rested, sizeof forced), 0);
}

} // namespace
