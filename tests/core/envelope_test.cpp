/*
 * Checks which step, rate and target the envelopes of a sounding line take, and how one tick moves
 * a value. The first test drives cz_envelope_tick on a bare CzEnvelope; the others edit a tone,
 * play it and read the fields of voice 0. Edits to the tone have to come before play(), which
 * installs it and then sends the note-on.
 */
#include "core/cz_state.h"
#include "tone_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fixture;

namespace {

// The falling flag, not the sign of target minus value, picks the direction, so a value already on
// the far side of the target lands on it in one tick instead of running away.
TEST(EnvelopeTick, MovesTowardTheTargetWithoutPassingIt)
{
    const struct { uint32_t value, target, rate; uint8_t falling; uint32_t next; } cases[] = {
        {0, 100, 30, 0, 30},      // rising step
        {90, 100, 30, 0, 100},    // would pass: lands on target
        {70, 100, 30, 0, 100},    // reaches exactly
        {150, 100, 30, 0, 100},   // rising but above: jumps
        {100, 0, 30, 1, 70},      // falling step
        {20, 0, 30, 1, 0},
        {50, 100, 30, 1, 100},    // falling but below: jumps
        {100, 100, 30, 1, 100},
    };
    for (auto c : cases) {
        CzEnvelope e{};
        e.value = c.value;
        e.target = c.target;
        e.rate = c.rate;
        e.falling = c.falling;
        EXPECT_EQ(cz_envelope_tick(&e), c.next) << c.value << "->" << c.target;
        EXPECT_EQ(e.value, c.next);
    }
}

struct Envelopes : ::testing::Test {
    std::unique_ptr<CzState> owner{new CzState};
    // Bound to *owner, so owner has to stay declared above it: members are initialised in
    // declaration order.
    CzState& s = *owner;
    CzPatch tone = organ();
    void SetUp() override { cz_init(&s); }
    CzLine& line(int i = 0) { return s.voices[0].lines[i]; }
    void play(uint8_t note = 60)
    {
        cz_panic(&s);
        install(s, tone);
        midi(s, {0x90, note, 100});
    }
};

TEST_F(Envelopes, RateCodes)
{
    // The low seven bits code the speed as (8 + (r & 7)) << (r / 8): 9 gives 9 << 1 = 18 and 127
    // gives 15 << 15 = 491520. Bit 7 is the falling flag and leaves the speed alone.
    const struct { uint8_t rate; uint32_t per_tick; } cases[] = {
        {0, 8}, {7, 15}, {8, 16}, {9, 18}, {127, 491520}, {0x80 | 127, 491520}};
    for (auto c : cases) {
        step(tone, 0, DCW, 0, c.rate, 0x80 | 50);
        play();
        EXPECT_EQ(line().dcw.rate, c.per_tick) << int(c.rate);
        EXPECT_EQ(line().dcw.falling, c.rate >> 7);
    }
}

TEST_F(Envelopes, SustainHoldsUntilReleaseThenTheNextStep)
{
    end(tone, 0, DCA, 3);
    step(tone, 0, DCA, 0, 127, 100);
    step(tone, 0, DCA, 1, 0x80 | 127, 0x80 | 60);   // sustain
    step(tone, 0, DCA, 2, 0x80 | 127, 30);
    step(tone, 0, DCA, 3, 100, 0);
    play();
    render(s, 2000);
    EXPECT_EQ(line().dca.step, 1);
    EXPECT_EQ(line().dca.holding, 1);
    EXPECT_EQ(line().dca.value, 60u << 18);
    // No render lies between the note-off and the checks after it, so the release itself moves the
    // steps.
    midi(s, {0x80, 60, 0});
    EXPECT_EQ(line().dca.step, 2);
    EXPECT_EQ(line().dca.holding, 0);
    EXPECT_EQ(line().dca.target, 30u << 18);
    EXPECT_EQ(line().dcw.step, line().dcw.end);
    EXPECT_EQ(line().dco.step, line().dco.end);
}

TEST_F(Envelopes, SustainOnTheEndStepIsNotHonoured)
{
    end(tone, 0, DCA, 1);
    step(tone, 0, DCA, 1, 0x80 | 20, 0x80 | 50);
    play();
    render(s, 100);
    EXPECT_EQ(line().dca.step, 0);   // the sustain at step 0 holds
    EXPECT_EQ(line().dca.holding, 1);
    midi(s, {0x80, 60, 0});
    EXPECT_EQ(line().dca.step, 1);
    EXPECT_EQ(line().dca.sustain, 0);
}

TEST_F(Envelopes, EndStepOfTheAmplitudeIsLimitedToRate102)
{
    tone.dca1_key_amount = 95;   // key follow adds to the rate
    step(tone, 0, DCA, 1, 0x80 | 120, 0);
    play(100);
    midi(s, {0x80, 100, 0});
    // The coded 120 plus key follow is cut to 102: (8 + 6) << 12 = 57344 per tick.
    EXPECT_EQ(line().dca.rate, (8u + (102 & 7)) << (102 / 8));
    EXPECT_EQ(line().dca.target, 0u);
    EXPECT_EQ(line().dca.falling, 1);
}

TEST_F(Envelopes, AllEndBytesZeroStartOnTheEndStep)
{
    end(tone, 0, DCA, 0);
    end(tone, 0, DCW, 0);
    end(tone, 0, DCO, 0);
    play();
    EXPECT_EQ(line().dca.target, 0u);
    EXPECT_EQ(line().dcw.target, 7u << 19);
    EXPECT_EQ(line().dco.target, 0u);
    // The voice ends by itself once its amplitude has run out.
    render(s, 100);
    EXPECT_EQ(cz_active(&s), 0);
}

TEST_F(Envelopes, PitchLevelsFineBelow64AndCoarseFrom64)
{
    end(tone, 0, DCO, 1);
    // 1 << 20 is one semitone, so levels below 64 count sixteenths of a semitone and those from 64
    // count steps of two: 65 gives 2 semitones, 127 gives 126.
    const struct { uint8_t level; uint32_t target; } cases[] = {
        {0, 0}, {1, 1u << 16}, {63, 63u << 16}, {64, 0}, {65, 1u << 21}, {127, 63u << 21}};
    for (auto c : cases) {
        step(tone, 0, DCO, 0, 127, c.level);
        play(40);
        EXPECT_EQ(line().dco.target, c.target) << int(c.level);
    }
}

TEST_F(Envelopes, HighNotesLimitThePitchLevel)
{
    end(tone, 0, DCO, 1);
    step(tone, 0, DCO, 0, 127, 127);
    play(43);   // base pitch 43 * 512 - 3584 = 18432: limited
    EXPECT_EQ(line().pitch, 18432);
    EXPECT_EQ(line().dco.target, uint32_t(102 - 64) << 21);
    play(120);  // 113 semitones: entry 77
    EXPECT_EQ(line().dco.target, 0u);
}

TEST_F(Envelopes, WaveKeyFollowAndTheResonanceFloor)
{
    step(tone, 0, DCW, 0, 127, 40);
    tone.dcw1_key_amount = 255;
    play(100);  // curve index 93 - 29 limited to 60: 127 -> key 126
    // The key of 126 outweighs the level of 40, so the target stops at 0 rather than wrapping
    // below it.
    EXPECT_EQ(line().dcw_key, 255 * 127 / 256);
    EXPECT_EQ(line().dcw.target, 0u);
    wave(tone, 0, 6, 6, 1);
    play(100);
    EXPECT_EQ(line().dcw.target, 7u << 19);
}

TEST_F(Envelopes, AmplitudeKeyFollowRaisesTheRate)
{
    step(tone, 0, DCA, 0, 10, 0x80 | 127);
    tone.dca1_key_amount = 95;
    play(60);   // base pitch 53 semitones: curve entry 24
    const unsigned key = 95u * cz_key_curve[53 - 29] / 256;
    // With a key of 0 the checks below would pass even if key follow had no effect.
    ASSERT_GT(key, 0u);
    EXPECT_EQ(line().dca_key, key);
    EXPECT_EQ(line().dca.rate, (8u + ((10 + key) & 7)) << ((10 + key) / 8));
}

} // namespace
