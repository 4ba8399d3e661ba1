/*
 * Drives the voice allocator through MIDI messages and direct note calls, then reads the state's
 * voice slots to see which slot a note took and whether it is held, releasing or gone. Several
 * tests render some frames in between, because stealing depends on how loud a voice has become and
 * on its last contribution to the mix. Each test starts from a freshly initialised state with the
 * organ tone on channel 0.
 */
#include "core/cz_state.h"
#include "tone_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fixture;

namespace {

// The state lives on the heap and s refers to it. The owner has to be declared first, since
// members are initialised in that order.
struct Voices : ::testing::Test {
    std::unique_ptr<CzState> owner{new CzState};
    CzState& s = *owner;
    void SetUp() override
    {
        cz_init(&s);
        install(s, organ());
    }
    // Matches on the live flag too, because the same note can sound twice, once from MIDI and once
    // from a direct call. Returns -1 when no active voice fits.
    int slot_of(unsigned note, unsigned live) const
    {
        for (int i = 0; i < CZ_VOICES; ++i)
            if (s.voices[i].active && s.voices[i].note == note && s.voices[i].live == live) return i;
        return -1;
    }
};

TEST_F(Voices, NoteOnWithVelocityZeroReleases)
{
    midi(s, {0x90, 60, 100});
    ASSERT_EQ(s.voices[0].gate, 1);
    midi(s, {0x90, 60, 0});
    EXPECT_EQ(s.voices[0].gate, 0);
    EXPECT_EQ(s.voices[0].active, 1);   // still sounding its release
}

TEST_F(Voices, RetriggerReusesTheSlotButLiveAndDirectNotesAreApart)
{
    midi(s, {0x90, 60, 100});
    render(s, 50);
    midi(s, {0x90, 60, 100});
    EXPECT_EQ(cz_active(&s), 1);
    // The serial counts note starts: the second one went to the same slot.
    EXPECT_EQ(s.voices[0].serial, 2u);
    cz_note_on(&s, 0, 60, 100);
    EXPECT_EQ(cz_active(&s), 2);
    EXPECT_EQ(slot_of(60, 1), 0);
    EXPECT_EQ(slot_of(60, 0), 1);

    // A live note off leaves the directly started note alone; cz_note_off takes both.
    midi(s, {0x80, 60, 0});
    EXPECT_EQ(s.voices[0].gate, 0);
    EXPECT_EQ(s.voices[1].gate, 1);
    // The live note has to be held again, or the direct release below would prove nothing about
    // it.
    midi(s, {0x90, 60, 100});
    cz_note_off(&s, 0, 60);
    EXPECT_EQ(s.voices[0].gate, 0);
    EXPECT_EQ(s.voices[1].gate, 0);
}

TEST_F(Voices, OneVoiceOnlyStealsWithAFadeThroughTheResidual)
{
    cz_voice_limit_set(&s, 1);
    midi(s, {0x90, 60, 100});
    render(s, 200);
    // Copied before the steal, which overwrites the slot. What the old voice last added to the mix
    // must move into the residual.
    int32_t last[CZ_OUTPUTS];
    std::memcpy(last, s.voices[0].contribution, sizeof last);
    ASSERT_NE(last[0], 0);
    const int32_t residual_before = s.residual[0];
    midi(s, {0x90, 67, 100});
    EXPECT_EQ(cz_active(&s), 1);
    EXPECT_EQ(s.voices[0].note, 67);
    EXPECT_EQ(s.steals, 1u);
    EXPECT_EQ(s.voices[0].fade, 128);
    EXPECT_EQ(s.residual[0], residual_before + last[0]);

    // The old sound decays and the new one fades in over 128 ticks: no jump
    // larger than a normal waveform step right at the hand-over.
    const auto out = render(s, 160);
    EXPECT_EQ(s.voices[0].fade, 0);
    int32_t biggest = 0;
    // Frames are interleaved with six outputs each, so f * 6 is the first output of frame f.
    for (size_t f = 1; f < 160; ++f) biggest = std::max(biggest, std::abs(out[f * 6] - out[(f - 1) * 6]));
    EXPECT_LT(biggest, 1500);
}

TEST_F(Voices, StealTakesTheQuietestReleasedVoiceThenTheOldest)
{
    cz_voice_limit_set(&s, 3);
    midi(s, {0x90, 60, 100});
    midi(s, {0x90, 62, 100});
    midi(s, {0x90, 64, 100});
    render(s, 300);
    midi(s, {0x80, 62, 0});
    render(s, 4000);   // 62 is fading in its release
    midi(s, {0x90, 65, 100});
    EXPECT_EQ(s.voices[1].note, 65);
    EXPECT_EQ(s.steals, 1u);
    // Nothing released any more: the oldest voice (60) goes.
    midi(s, {0x90, 67, 100});
    EXPECT_EQ(s.voices[0].note, 67);
    // Slots 1 and 0 now hold the newer notes 65 and 67, which leaves 64 in slot 2 as the oldest.
    midi(s, {0x90, 69, 100});
    EXPECT_EQ(s.voices[2].note, 69);
    EXPECT_EQ(s.steals, 3u);
}

TEST_F(Voices, SustainPedalHoldsReleasedKeys)
{
    // 64 is the lowest value that counts as pedal down and 63 the highest that counts as up. Gate
    // 2 marks a key that is up but held by the pedal.
    midi(s, {0xB0, 64, 64});
    midi(s, {0x90, 60, 100});
    midi(s, {0x80, 60, 0});
    EXPECT_EQ(s.voices[0].gate, 2);
    midi(s, {0xB0, 64, 63});
    EXPECT_EQ(s.sustain[0], 0);
    EXPECT_EQ(s.voices[0].gate, 0);
}

TEST_F(Voices, ChannelModeOneKeepsOneVoicePerChannel)
{
    s.channel_mode = 1;
    midi(s, {0x90, 60, 100});
    midi(s, {0x90, 64, 100});
    EXPECT_EQ(cz_active(&s), 1);
    EXPECT_EQ(s.voices[0].note, 64);
    midi(s, {0x91, 67, 100});
    EXPECT_EQ(cz_active(&s), 2);
}

TEST_F(Voices, VoiceLimit)
{
    // Requests are clamped to 1-64. The last case leaves the limit at 64, so the ten notes below
    // all get a voice.
    const struct { unsigned asked; int limit; } cases[] = {{0, 1}, {1, 1}, {32, 32}, {64, 64}, {100, 64}};
    for (auto c : cases) EXPECT_EQ(cz_voice_limit_set(&s, c.asked), c.limit) << c.asked;

    for (uint8_t n = 40; n < 50; ++n) midi(s, {0x90, n, 100});
    render(s, 100);
    // Summed before the cut: voices 4 to 9 are dropped, and their last contributions must land in
    // the residual so the output does not jump.
    int32_t expected = s.residual[1];
    for (int i = 4; i < 10; ++i) expected += s.voices[i].contribution[1];
    EXPECT_EQ(cz_voice_limit_set(&s, 4), 4);
    EXPECT_EQ(cz_active(&s), 4);
    EXPECT_EQ(s.residual[1], expected);
    // New notes stay below the limit.
    midi(s, {0x90, 80, 100});
    EXPECT_EQ(cz_active(&s), 4);
}

TEST_F(Voices, AllSoundOffCutsAndAllNotesOffReleases)
{
    midi(s, {0x90, 60, 100});
    midi(s, {0x90, 64, 100});
    midi(s, {0xB0, 123, 0});
    EXPECT_EQ(cz_active(&s), 2);
    EXPECT_EQ(s.voices[0].gate, 0);
    EXPECT_EQ(s.voices[1].gate, 0);
    midi(s, {0xB0, 120, 0});
    EXPECT_EQ(cz_active(&s), 0);
}

TEST_F(Voices, PanicClearsVoicesPedalsAndMixButKeepsSettings)
{
    midi(s, {0xB0, 64, 127});
    // The lowest wheel position, 8192 below centre, is kept as -1024. Unlike the pedal, it
    // survives the panic.
    midi(s, {0xE0, 0, 0});
    midi(s, {0x90, 60, 100});
    render(s, 100);
    cz_panic(&s);
    EXPECT_EQ(cz_active(&s), 0);
    EXPECT_EQ(s.sustain[0], 0);
    EXPECT_EQ(s.current[0], 0);
    EXPECT_EQ(s.previous[0], 0);
    EXPECT_EQ(s.residual[0], 0);
    EXPECT_EQ(s.bend[0], -1024);
    const auto out = render(s, 10);
    for (int32_t v : out) EXPECT_EQ(v, 0);
}

TEST_F(Voices, InvalidNoteStartsAreIgnored)
{
    // Each call spoils one argument and leaves the other two at values that start a note.
    cz_note_on(&s, 5, 60, 100);
    cz_note_on(&s, 0, 128, 100);
    cz_note_on(&s, 0, 60, 128);
    EXPECT_EQ(cz_active(&s), 0);
}

} // namespace
