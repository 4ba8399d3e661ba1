// The effects stage fed with synthetic six-value frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/cz_effects.h"

namespace {

// Feeds the effects stage blocks of six interleaved values per frame and checks both the stereo
// output and the fields of the effects record. The fixture gives each test a freshly initialised
// state and a cleared record; a test then edits settings in the state between renders. The record
// carries clocks, glides and tails from one call to the next, so the order and the lengths of the
// renders within a test matter: four frames make one tick. Where a reference is needed, a second
// record is rendered with the same state and the two are compared.
enum Slot { DRY_L = 0, DRY_R = 1, REVERB_L = 2, REVERB_R = 3, DELAY_L = 4, DELAY_R = 5 };

// Starts as silence, so a test writes only the samples it cares about. Slots are interleaved:
// frame 5 on REVERB_L is index 6 * 5 + 2 = 32. Neither index is range-checked.
struct Frames {
    std::vector<int32_t> in;
    explicit Frames(size_t n) : in(6 * n, 0) {}
    size_t size() const { return in.size() / 6; }
    int32_t& at(size_t frame, int slot) { return in[6 * frame + slot]; }
};

class Effects : public ::testing::Test {
protected:
    std::unique_ptr<CzState> state{new CzState()};
    std::unique_ptr<CzEffects> fx{new CzEffects()};

    // Tests that change no setting depend on what cz_init leaves: the idle clock test, for
    // instance, expects a delay of 1778 samples, a level of 96 and a feedback of 55 from it.
    void SetUp() override
    {
        cz_init(state.get());
        cz_effects_clear(fx.get());
    }

    std::vector<int32_t> render(Frames& f) { return render(fx.get(), f); }

    // Takes the record as an argument so that a reference can run beside the fixture's own. Both
    // read the same state, so a setting meant for one of them may change only after the other has
    // rendered its block.
    std::vector<int32_t> render(CzEffects* effects, Frames& f)
    {
        std::vector<int32_t> out(2 * f.size());
        cz_effects_render(effects, state.get(), f.in.data(), out.data(), (uint32_t)f.size());
        return out;
    }

    // Advances the record and drops the output. The length picks where in a tick the next render
    // starts: 1001 frames are 250 ticks and one frame over.
    void silence(size_t frames)
    {
        Frames f(frames);
        render(f);
    }

    // One frame of `value` on `slot`, then silence; returns all outputs.
    std::vector<int32_t> impulse(int slot, int32_t value, size_t frames)
    {
        Frames f(frames);
        f.at(0, slot) = value;
        return render(f);
    }
};

// Sums the squares of both channels over frames from..to, in double because one squared sample can
// exceed 32 bits. The end is clipped to the output, and a result of exactly 0 means that every
// sample in the range was 0.
double energy(const std::vector<int32_t>& out, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = 2 * from; i < 2 * to && i < out.size(); ++i) sum += (double)out[i] * out[i];
    return sum;
}

// The strict comparison keeps the earliest frame on a tie, and a silent range returns from itself.
size_t loudest_frame(const std::vector<int32_t>& out, int channel, size_t from, size_t to)
{
    size_t best = from;
    for (size_t n = from; n < to; ++n)
        if (std::abs(out[2 * n + channel]) > std::abs(out[2 * best + channel])) best = n;
    return best;
}

bool all_zero(const int16_t* p, size_t n)
{
    return std::all_of(p, p + n, [](int16_t v) { return v == 0; });
}

TEST_F(Effects, ClearLeavesTheSecondTankLfoAQuarterAhead)
{
    // Fills the record with a nonzero pattern first, since the fixture's record is already cleared
    // and the zeros below would otherwise prove nothing.
    std::memset(fx.get(), 0x5A, sizeof(CzEffects));
    cz_effects_clear(fx.get());
    EXPECT_EQ(fx->tank_lfo[0], 0);
    EXPECT_EQ(fx->tank_lfo[1], 0x4000);
    EXPECT_EQ(fx->active, 0);
    EXPECT_EQ(fx->delay_time, 0u);
    EXPECT_TRUE(all_zero(fx->delay_line, CZ_FX_DELAY_LINE));
    EXPECT_TRUE(all_zero(fx->tank_a1, CZ_FX_TANK_A1));
}

// ---------------------------------------------------------------- idle

struct IdleCase {
    int32_t dry;
    int32_t expected;
};

TEST_F(Effects, IdlePassesDryTimes128WithSaturation)
{
    // The edges of the 32-bit range after the factor 128: 16777215 gives 2147483520 and still
    // fits, one more would be 2^31 and saturates. On the negative side -16777216 gives exactly
    // INT32_MIN, and one less saturates.
    const IdleCase cases[] = {
        { 0, 0 }, { 1, 128 }, { -1, -128 }, { 12345, 1580160 },
        { 16777215, 2147483520 }, { 16777216, INT32_MAX }, { -16777216, INT32_MIN },
        { -16777217, INT32_MIN }, { INT32_MAX, INT32_MAX }, { INT32_MIN, INT32_MIN },
    };
    struct Settings { uint16_t tempo; uint8_t rl, rt, dl, fb, div; };
    const Settings settings[] = {
        { 124, 96, 82, 96, 55, 4 }, { 30, 127, 120, 127, 110, 8 }, { 300, 0, 0, 0, 0, 0 },
    };
    for (const Settings& s : settings) {
        cz_effects_clear(fx.get());
        state->tempo = s.tempo;
        state->reverb_level = s.rl;
        state->reverb_time = s.rt;
        state->delay_level = s.dl;
        state->delay_feedback = s.fb;
        state->delay_division = s.div;
        Frames f(std::size(cases));
        for (size_t n = 0; n < f.size(); ++n) {
            f.at(n, DRY_L) = cases[n].dry;
            // The right channel gets the cases in reverse order, so swapped or mixed channels
            // would fail the comparison.
            f.at(n, DRY_R) = cases[f.size() - 1 - n].dry;
        }
        // Ten frames per pass move the tick phase on by two, so each case is met at two different
        // phases, and the stage has to stay idle through 125 ticks.
        for (int pass = 0; pass < 50; ++pass) {
            std::vector<int32_t> out = render(f);
            for (size_t n = 0; n < f.size(); ++n) {
                ASSERT_EQ(out[2 * n], cases[n].expected) << "tempo " << s.tempo << " dry " << cases[n].dry;
                ASSERT_EQ(out[2 * n + 1], cases[f.size() - 1 - n].expected);
            }
        }
        EXPECT_EQ(fx->active, 0);
        EXPECT_TRUE(all_zero(fx->delay_line, CZ_FX_DELAY_LINE));
        EXPECT_TRUE(all_zero(fx->predelay, CZ_FX_PREDELAY));
    }
}

TEST_F(Effects, IdleKeepsTheClocksRunning)
{
    // 1000 whole ticks and two frames, which stay behind as the phase. The delay LFO moves by 1 a
    // tick and the tank LFOs by 2 and 3, the second from its head start of 0x4000; each position
    // wraps at the length of its own ring.
    silence(4 * 1000 + 2);
    EXPECT_EQ(fx->phase, 2);
    EXPECT_EQ(fx->delay_time, 1778u * 256);
    EXPECT_EQ(fx->delay_write, 1000);
    EXPECT_EQ(fx->delay_lfo, 1000);
    EXPECT_EQ(fx->tank_lfo[0], 2000);
    EXPECT_EQ(fx->tank_lfo[1], 0x4000 + 3000);
    EXPECT_EQ(fx->predelay_pos, 1000 % CZ_FX_PREDELAY);
    EXPECT_EQ(fx->tank_a1_pos, 1000 % CZ_FX_TANK_A1);
    EXPECT_EQ(fx->diffuser3_pos, 1000 % CZ_FX_DIFFUSER3);
    EXPECT_EQ(fx->reverb_time_now, 91);
    EXPECT_EQ(fx->delay_level_now, 96);
    EXPECT_EQ(fx->delay_feedback_now, 55);
}

// An idle stretch must leave the effects exactly where a core that was active
// on silence would be, so a later send sounds the same either way.
TEST_F(Effects, IdleTimeMatchesActiveSilence)
{
    std::unique_ptr<CzEffects> busy(new CzEffects());
    cz_effects_clear(busy.get());
    // Set by hand after the clear, so this record goes through the active path without having
    // received a send.
    busy->active = 1;
    // The three extra frames end the silence in the middle of a tick, so the sends below meet a
    // phase other than 0.
    Frames quiet(4 * 777 + 3);
    render(quiet);
    render(busy.get(), quiet);

    Frames f(20000);
    f.at(5, REVERB_L) = 1 << 18;
    f.at(9, DELAY_R) = -(1 << 18);
    EXPECT_EQ(render(f), render(busy.get(), f));
}

// The clocks alone (cz_effects_idle) move them as idle renders of silence do,
// in calls of any length, while the settings they glide toward change.
TEST_F(Effects, IdleClocksMatchIdleRendersOfSilence)
{
    std::unique_ptr<CzEffects> clocks(new CzEffects());
    cz_effects_clear(clocks.get());
    std::mt19937 rng(3);
    for (int call = 0; call < 400; ++call) {
        if (call % 50 == 0) {
            state->tempo = static_cast<uint16_t>(60 + call / 2);
            state->delay_division = static_cast<uint8_t>(call / 50 % 4);
            state->reverb_time = static_cast<uint8_t>(call / 4);
            state->delay_level = static_cast<uint8_t>(call / 4);
        }
        // Lengths from 1 to 200 let calls begin and end at any phase of a tick. The whole record
        // is compared after each call, so a clock that drifts is caught at the call where it
        // happens.
        const uint32_t frames = 1 + rng() % 200;
        silence(frames);
        cz_effects_idle(clocks.get(), state.get(), frames);
        ASSERT_EQ(0, memcmp(fx.get(), clocks.get(), sizeof(CzEffects))) << "call " << call;
    }
    EXPECT_EQ(fx->active, 0);
}

// ---------------------------------------------------------------- activation

TEST_F(Effects, ASingleSendFrameActivatesAndLeavesADecayingTail)
{
    const int slots[] = { REVERB_L, REVERB_R, DELAY_L, DELAY_R };
    for (int slot : slots) {
        cz_effects_clear(fx.get());
        // Leaves the phase at 1, so the single send frame completes no tick: the stage must become
        // active on the send itself.
        silence(1001);
        ASSERT_EQ(fx->active, 0);

        Frames one(1);
        one.at(0, slot) = 20000;
        render(one);
        EXPECT_EQ(fx->active, 1) << "slot " << slot;

        std::vector<int32_t> tail = impulse(DRY_L, 0, 44100 * 12);
        double early = energy(tail, 0, 44100);
        double late = energy(tail, 44100 * 11, 44100 * 12);
        EXPECT_GT(early, 0.0) << "slot " << slot;
        EXPECT_LT(late, early * 1e-6) << "slot " << slot;
        // Once the tail has died away completely the stage rests again.
        EXPECT_EQ(fx->active, 0) << "slot " << slot;
        EXPECT_EQ(late, 0.0) << "slot " << slot;
    }
}

TEST_F(Effects, TheWholeBlockOfTheFirstSendIsProcessed)
{
    Frames f(40);
    // The send sits in the last frame of the block. A history position of 40 shows that the 39
    // silent frames before it were taken in as well, and the 5 lands at its own frame's index.
    f.at(39, DELAY_L) = 5;
    render(f);
    EXPECT_EQ(fx->active, 1);
    EXPECT_EQ(fx->history_pos, 40);
    EXPECT_EQ(fx->delay_history[39], 5);
}

TEST_F(Effects, BlockSizeDoesNotChangeTheOutput)
{
    Frames f(30000);
    f.at(0, REVERB_L) = 1 << 17;
    f.at(0, DELAY_R) = 1 << 17;
    for (size_t n = 0; n < f.size(); ++n) f.at(n, DRY_L) = (int32_t)(n % 313) - 156;
    std::vector<int32_t> whole = render(f);

    // Sizes 1, 3 and 441 are no multiples of four, so ticks fall at varying places in the blocks,
    // and 64 keeps them aligned. The last piece can be shorter: 441 leaves 12 of the 30000 frames.
    const uint32_t sizes[] = { 1, 3, 64, 441 };
    for (uint32_t size : sizes) {
        cz_effects_clear(fx.get());
        std::vector<int32_t> pieces(2 * f.size());
        for (size_t n = 0; n < f.size(); n += size) {
            uint32_t count = (uint32_t)std::min<size_t>(size, f.size() - n);
            cz_effects_render(fx.get(), state.get(), &f.in[6 * n], &pieces[2 * n], count);
        }
        EXPECT_EQ(pieces, whole) << "blocks of " << size;
    }
}

TEST_F(Effects, ClearReturnsToIdleAndEmptyMemories)
{
    Frames f(20000);
    f.at(0, REVERB_L) = 1 << 18;
    f.at(0, DELAY_L) = 1 << 18;
    std::vector<int32_t> first = render(f);
    silence(1234);
    cz_effects_clear(fx.get());
    EXPECT_EQ(fx->active, 0);

    Frames dry(100);
    dry.at(7, DRY_R) = 3;
    std::vector<int32_t> out = render(dry);
    // Index 15 is the right channel of frame 7, and 3 * 128 = 384. The energy of exactly 384
    // squared then proves that every other sample is 0, with nothing left of the earlier tail.
    EXPECT_EQ(out[15], 384);
    EXPECT_EQ(energy(out, 0, 100), 384.0 * 384.0);

    cz_effects_clear(fx.get());
    EXPECT_EQ(render(f), first);
}

// ---------------------------------------------------------------- levels

TEST_F(Effects, ReverbLevelZeroSilencesTheReturnWhileTheTankRuns)
{
    state->delay_level = 0;
    std::unique_ptr<CzEffects> reference(new CzEffects());
    cz_effects_clear(reference.get());

    Frames start(4 * 2000 + 1);   // ends just after a tick
    start.at(0, REVERB_L) = 1 << 18;
    start.at(0, REVERB_R) = 1 << 17;
    ASSERT_EQ(render(start), render(reference.get(), start));

    Frames steady(4000);
    for (size_t n = 0; n < steady.size(); ++n) steady.at(n, DRY_L) = 1000;
    // The reference renders before the level is changed, so it alone hears this stretch at the old
    // level. Its first frame differing from the plain dry 128000 confirms that there is a tail to
    // mute.
    std::vector<int32_t> on = render(reference.get(), steady);
    ASSERT_NE(on[0], 128000);

    state->reverb_level = 0;
    std::vector<int32_t> off = render(steady);
    for (size_t n = 0; n < steady.size(); ++n) {
        ASSERT_EQ(off[2 * n], 128000) << n;
        ASSERT_EQ(off[2 * n + 1], 0) << n;
    }
    EXPECT_EQ(0, std::memcmp(fx->tank_b1, reference->tank_b1, sizeof fx->tank_b1));
    EXPECT_EQ(0, std::memcmp(fx->tank_ap_a, reference->tank_ap_a, sizeof fx->tank_ap_a));

    // Once two ticks have refreshed both interpolation ends the outputs agree again.
    state->reverb_level = 96;
    // 12001 frames have passed, so ticks fall on frames 2 and 6 of this block. Frame 5 still
    // interpolates from an end computed at level 0; from frame 8 on both ends are fresh.
    Frames later(6000);
    std::vector<int32_t> back = render(later);
    std::vector<int32_t> ref = render(reference.get(), later);
    EXPECT_NE(back[2 * 5], ref[2 * 5]);
    EXPECT_GT(energy(ref, 8, 6000), 0.0);
    EXPECT_TRUE(std::equal(back.begin() + 2 * 8, back.end(), ref.begin() + 2 * 8));
}

TEST_F(Effects, DelayLevelZeroSilencesTheReturnWhileTheLineRuns)
{
    state->reverb_level = 0;
    std::unique_ptr<CzEffects> reference(new CzEffects());
    cz_effects_clear(reference.get());

    Frames start(4 * 1900 + 2);
    start.at(0, DELAY_L) = 1 << 18;
    render(start);
    render(reference.get(), start);

    // The start covers 1900 ticks and this block 1800 more, so a feedback repeat at about twice
    // the 1778-tick delay falls inside it. That makes the reference much louder than the dry
    // signal alone, which is -7 * 128 = -896.
    Frames steady(4 * 1800);
    for (size_t n = 0; n < steady.size(); ++n) steady.at(n, DRY_R) = -7;
    std::vector<int32_t> on = render(reference.get(), steady);
    state->delay_level = 0;
    std::vector<int32_t> off = render(steady);
    EXPECT_GT(energy(on, 0, steady.size()), energy(off, 0, steady.size()) * 2);
    for (size_t n = 0; n < steady.size(); ++n) {
        ASSERT_EQ(off[2 * n], 0) << n;
        ASSERT_EQ(off[2 * n + 1], -896) << n;
    }
    EXPECT_EQ(0, std::memcmp(fx->delay_line, reference->delay_line, sizeof fx->delay_line));

    state->delay_level = 96;
    Frames later(4 * 1800);
    std::vector<int32_t> back = render(later);
    EXPECT_GT(energy(back, 0, later.size()), 0.0);
}

// ---------------------------------------------------------------- delay time

struct TimeCase {
    uint16_t tempo;
    uint8_t division;
    uint32_t samples;
};

TEST_F(Effects, DelayTimeFollowsTempoAndDivision)
{
    // Samples are counted in ticks, 11025 a second, and each division truncates. At tempo 124 a
    // beat is 661500 / 124 = 5334, and division 4 takes a third: 1778. Long delays are capped at
    // 16383; at 65535 the beat is 10, a twelfth of it is 0, and the result is raised to 1.
    const TimeCase cases[] = {
        { 30, 8, 16383 },      // a whole beat at 30 would be 22 050
        { 300, 0, 183 },       // 2205 / 12
        { 124, 4, 1778 },
        { 120, 5, 2067 },      // 5512 * 3 / 8
        { 120, 7, 4134 },
        { 60, 6, 5512 },
        { 65535, 0, 1 },       // shorter than a sample
    };
    for (const TimeCase& c : cases) {
        cz_effects_clear(fx.get());
        state->tempo = c.tempo;
        state->delay_division = c.division;
        // One tick is enough: from the cleared time of 0 the delay jumps straight to its target
        // instead of gliding.
        silence(4);
        EXPECT_EQ(fx->delay_time, c.samples * 256) << "tempo " << c.tempo << " division " << (int)c.division;
    }
}

TEST_F(Effects, DelayTimeGlidesToANewDivision)
{
    silence(8);
    ASSERT_EQ(fx->delay_time, 1778u * 256);
    state->delay_division = 8;   // 5334 samples
    const uint32_t target = 5334u * 256;

    uint32_t before = fx->delay_time;
    silence(4);
    // Each tick covers 1/256 of the remaining distance, rounded up, so the glide moves by at least
    // one unit and lands exactly on the target. Here the distance is 3556 * 256 units and the
    // first step 3556.
    EXPECT_EQ(fx->delay_time - before, (target - before + 255) / 256);

    int ticks = 1;
    while (fx->delay_time != target && ticks < 10000) {
        uint32_t last = fx->delay_time;
        silence(4);
        ++ticks;
        ASSERT_GT(fx->delay_time, last);
        ASSERT_LE(fx->delay_time, target);
    }
    EXPECT_EQ(fx->delay_time, target);
    EXPECT_GT(ticks, 2000);   // about 256 ticks per e-fold of a 3556-sample distance

    // And back down, with the same glide.
    state->delay_division = 0;   // 5334 / 12 = 444
    silence(4);
    EXPECT_EQ(target - fx->delay_time, (target - 444u * 256 + 255) / 256);
}

TEST_F(Effects, DelayTapsSoundAtTheirTimes)
{
    state->tempo = 300;
    state->delay_division = 0;   // 183 samples
    state->reverb_level = 0;
    std::vector<int32_t> out = impulse(DELAY_L, 1 << 18, 1200);
    // About eight ticks of filter latency come on top of the delay.
    size_t main_tap = loudest_frame(out, 0, 0, 1200);
    size_t second_tap = loudest_frame(out, 1, 0, 1200);
    // A tick is four frames, so the main tap is due on the left near frame 764 and the shorter
    // one, 110 samples, on the right near frame 472. The tolerance is three ticks.
    EXPECT_NEAR((double)main_tap, 4.0 * (183 + 8), 12.0);
    EXPECT_NEAR((double)second_tap, 4.0 * (183 - 73 + 8), 12.0);
    EXPECT_EQ(energy(out, 0, 4 * 100), 0.0);
}

// ---------------------------------------------------------------- interpolation

TEST_F(Effects, ReturnsAreInterpolatedBetweenTicks)
{
    Frames kick(4 * 500 + 1);
    kick.at(0, REVERB_L) = 1 << 18;
    kick.at(0, DELAY_R) = 1 << 18;
    render(kick);

    Frames one(1);
    one.at(0, DRY_L) = 3;
    one.at(0, DRY_R) = -2;
    std::vector<int64_t> effect[2];
    int moving = 0;
    std::vector<size_t> ticks;
    for (int n = 0; n < 4 * 4000; ++n) {
        // Must be read before the render, because a tick replaces these values. The outputs run
        // one tick behind: on a tick frame the effect equals 8 times the values the previous tick
        // had left.
        int32_t previous[2] = { fx->reverb_out[0] + fx->delay_out[0], fx->reverb_out[1] + fx->delay_out[1] };
        std::vector<int32_t> out = render(one);
        // Takes the dry part, 128 times the input, back out, so that only the effect remains; the
        // right input is -2, hence the plus.
        int64_t e[2] = { out[0] - 128 * 3, out[1] + 128 * 2 };
        for (int c = 0; c < 2; ++c) effect[c].push_back(e[c]);
        if (fx->phase == 0) {
            ticks.push_back(effect[0].size() - 1);
            ASSERT_EQ(e[0], 8 * (int64_t)previous[0]) << n;
            ASSERT_EQ(e[1], 8 * (int64_t)previous[1]) << n;
        }
    }
    ASSERT_EQ(ticks.size(), 4000u);
    ASSERT_EQ(ticks[0], 2u);

    // Effect values on frames 1-3 after a tick lie on the line to the next tick's.
    for (int c = 0; c < 2; ++c) {
        const std::vector<int64_t>& e = effect[c];
        for (size_t i = 0; i + 1 < ticks.size(); ++i) {
            size_t t = ticks[i];
            ASSERT_EQ(ticks[i + 1], t + 4);
            int64_t from = e[t], to = e[t + 4];
            // Counts the intervals where the effect really changes, so that a constant or silent
            // tail cannot satisfy the line check below.
            if (from != to) ++moving;
            for (int k = 1; k < 4; ++k)
                ASSERT_NEAR((double)e[t + k], from + (to - from) * k / 4.0, 16.0) << t;
        }
    }
    EXPECT_GT(moving, 1000);
}

// ---------------------------------------------------------------- reverb

// Frames after the impulse until the output stays below -60 dB of its loudest
// quarter second, measured in quarter seconds.
size_t reverb_length(const std::vector<int32_t>& out)
{
    // The output must hold at least one full window; a partial one at the end is ignored. An
    // energy ratio of 1e-6 is the -60 dB, and a silent output counts as length 1.
    const size_t window = 44100 / 4;
    std::vector<double> e;
    for (size_t n = 0; n + window <= out.size() / 2; n += window) e.push_back(energy(out, n, n + window));
    double peak = *std::max_element(e.begin(), e.end());
    size_t last = 0;
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] > peak * 1e-6) last = i;
    return last + 1;
}

TEST_F(Effects, ReverbDecaysAndLastsLongerWithMoreTime)
{
    state->delay_level = 0;
    const uint8_t times[] = { 0, 40, 82, 120 };
    size_t previous = 0;
    for (uint8_t time : times) {
        cz_effects_clear(fx.get());
        state->reverb_time = time;
        silence(4 * 1000);   // lets the tank gain settle
        std::vector<int32_t> out = impulse(REVERB_L, 1 << 18, 44100 * 30);
        size_t length = reverb_length(out);
        EXPECT_GT(length, previous) << "reverb time " << (int)time;
        // The output is 120 windows long, so this demands that at least the last second lies below
        // -60 dB: the decay was measured to its end and not cut off by the buffer.
        EXPECT_LT(length, 30u * 4 - 4) << "reverb time " << (int)time;
        previous = length;

        // Both sides sound, differently.
        EXPECT_GT(energy(out, 0, 44100), 0.0);
        int differing = 0;
        for (size_t n = 0; n < 44100; ++n) differing += out[2 * n] != out[2 * n + 1];
        EXPECT_GT(differing, 30000);
    }
}

TEST_F(Effects, LoudInputStaysBounded)
{
    state->delay_feedback = 110;
    state->reverb_time = 120;
    Frames loud(44100);
    // A full-scale square wave, 50 frames each way, on all six slots at once, with the delay
    // feedback and the reverb time turned up.
    for (size_t n = 0; n < loud.size(); ++n)
        for (int s = 0; s < 6; ++s) loud.at(n, s) = (n / 50) % 2 ? INT32_MAX : INT32_MIN;
    render(loud);
    int16_t peak = 0;
    for (int16_t v : fx->delay_line) peak = std::max<int16_t>(peak, (int16_t)std::abs(v));
    // The lower bound shows that the line was really driven hard, without which the ceiling check
    // would say little.
    EXPECT_GT(peak, 16384);
    EXPECT_LE(peak, 30719);   // the soft knee's ceiling
    std::vector<int32_t> tail = impulse(DRY_L, 0, 44100 * 20);
    EXPECT_LT(energy(tail, 44100 * 19, 44100 * 20), energy(tail, 0, 44100) * 1e-4);
}

// Settings outside their ranges must not make the loops grow or read past the tables.
TEST_F(Effects, OutOfRangeSettingsStayStable)
{
    state->tempo = 0;
    state->delay_division = 200;
    state->delay_feedback = 255;
    state->reverb_time = 255;
    silence(4);
    EXPECT_EQ(fx->delay_time, 16383u * 256);
    std::vector<int32_t> out = impulse(DELAY_L, 1 << 18, 44100 * 40);
    // Continues on the same record, so its last second holds whatever is left of the delay's tail
    // as well as the reverb's; the limit below therefore bounds both loops.
    std::vector<int32_t> rev = impulse(REVERB_R, 1 << 18, 44100 * 40);
    EXPECT_LT(energy(rev, 44100 * 39, 44100 * 40), energy(out, 0, 44100 * 4) * 1e-4);
}

}  // namespace
