/*
 * Feeds MIDI messages to a core and checks the state they leave behind: which ones are dropped,
 * what controllers, bends and program changes store, and when a sounding voice follows. The
 * fixture installs its organ tone after cz_init, because cz_init fills the channel patches itself.
 * A program change takes effect here only through cz_midi_prepared, which brings the tone along
 * with the bytes.
 */
#include "core/cz_bank.h"
#include "core/cz_state.h"
#include "tone_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fixture;

namespace {

struct Midi : ::testing::Test {
    std::unique_ptr<CzState> owner{new CzState};
    CzState& s = *owner;
    void SetUp() override
    {
        cz_init(&s);
        install(s, organ());
    }
};

TEST_F(Midi, InitDefaults)
{
    CzState fresh;
    cz_init(&fresh);
    EXPECT_EQ(fresh.voice_limit, 32);
    EXPECT_EQ(fresh.tempo, 124);
    EXPECT_EQ(fresh.noise, 0x435A3131u);
    EXPECT_EQ(fresh.reverb_level, 96);
    EXPECT_EQ(fresh.reverb_time, 82);
    EXPECT_EQ(fresh.delay_level, 96);
    EXPECT_EQ(fresh.delay_feedback, 55);
    EXPECT_EQ(fresh.delay_division, 4);
    EXPECT_EQ(fresh.metronome, 1);
    for (const CzChannel& ch : fresh.channels) {
        EXPECT_EQ(ch.volume, 100);
        EXPECT_EQ(ch.pan, 64);
        EXPECT_EQ(ch.length, 128);
        // Bit 0 lets vibrato through; the bits above it hold the cutoff, and zero there means no
        // filter.
        EXPECT_EQ(ch.filter, 1);
        EXPECT_EQ(ch.bend_range, 2);
        EXPECT_EQ(ch.index[0], 0xFFFF);
        EXPECT_EQ(ch.index[127], 0xFFFF);
    }
    EXPECT_EQ(fresh.vibrato[4].enabled, 1);
    // With an empty bank the expected patch is all zero bytes.
    CzPatch tone0{};
    if (cz_bank_count > 0) {
        ASSERT_EQ(cz_bank_read(0, &tone0), 0);
    }
    EXPECT_EQ(std::memcmp(&fresh.channels[2].patch, &tone0, sizeof tone0), 0);
}

TEST_F(Midi, MalformedMessagesAreIgnored)
{
    const std::vector<std::vector<uint8_t>> ignored = {
        {0x90, 60},                 // too short
        {0x90, 60, 100, 0},         // too long
        {0x90, 0x80 | 60, 100},     // data byte with bit 7
        {0x90, 60, 0x80},
        {0x91, 60, 100},            // channel 2 while only channel 1 is accepted
        {0x95, 60, 100},            // channel 6 never
        {0x40, 60, 100},            // no status byte
        {0xA0, 60, 100},            // aftertouch has no effect
    };
    for (const auto& m : ignored) {
        cz_midi(&s, m.data(), unsigned(m.size()));
        EXPECT_EQ(cz_active(&s), 0) << int(m[0]) << " " << m.size();
    }
    // A null pointer with a length and a valid pointer with length 0 are both dropped.
    cz_midi(&s, nullptr, 3);
    const uint8_t on[3] = {0x90, 60, 100};
    cz_midi(&s, on, 0);
    EXPECT_EQ(cz_active(&s), 0);
    // The same core accepts a well-formed note-on, so the silence above comes from the messages
    // being refused.
    midi(s, {0x90, 60, 100});
    EXPECT_EQ(cz_active(&s), 1);
}

TEST_F(Midi, ChannelModesAcceptChannelsOneToFive)
{
    s.channel_mode = 2;
    install(s, organ(), 4);
    midi(s, {0x94, 60, 100});
    midi(s, {0x95, 61, 100});
    ASSERT_EQ(cz_active(&s), 1);
    EXPECT_EQ(s.voices[0].channel, 4);
}

TEST_F(Midi, PitchBendTruncatesTowardZero)
{
    // The bend is the 14-bit value less 8192, times the range, divided by 16, which gives 512
    // units to a semitone. {127, 63, 2} is -1 * 2 / 16 = 0, where rounding down would give -1; {0,
    // 96, 1} is 4096 / 16 = 256.
    const struct { uint8_t lsb, msb, range; int16_t bend; } cases[] = {
        {127, 127, 2, 1023}, {0, 0, 2, -1024}, {0, 64, 2, 0}, {1, 64, 2, 0}, {127, 63, 2, 0},
        {0, 0, 12, -6144}, {127, 127, 12, 6143}, {0, 96, 1, 256}};
    for (auto c : cases) {
        s.channels[0].bend_range = c.range;
        midi(s, {0xE0, c.lsb, c.msb});
        EXPECT_EQ(s.bend[0], c.bend) << int(c.lsb) << " " << int(c.msb) << " " << int(c.range);
    }
    midi(s, {0xE0, 0, 0, 0});
    EXPECT_EQ(s.bend[0], 256);   // wrong length: unchanged
}

TEST_F(Midi, Controllers)
{
    const uint32_t changes = s.changes[0];
    midi(s, {0xB0, 1, 0});
    EXPECT_EQ(s.vibrato[0].enabled, 0);
    EXPECT_EQ(s.channels[0].filter & 1, 0);
    midi(s, {0xB0, 1, 1});
    EXPECT_EQ(s.vibrato[0].enabled, 1);
    EXPECT_EQ(s.channels[0].filter & 1, 1);
    midi(s, {0xB0, 7, 55});
    midi(s, {0xB0, 10, 3});
    EXPECT_EQ(s.channels[0].volume, 55);
    EXPECT_EQ(s.channels[0].pan, 3);
    // The cutoff field is 127 minus the controller value, so 126 stores 1 and 0 stores 127, while
    // 127 stores 0, which means off.
    midi(s, {0xB0, 74, 126});
    EXPECT_EQ(s.channels[0].filter, (1 << 1) | 1);   // cutoff index 126, the highest
    midi(s, {0xB0, 74, 0});
    EXPECT_EQ(s.channels[0].filter, (127 << 1) | 1);
    midi(s, {0xB0, 74, 127});
    EXPECT_EQ(s.channels[0].filter, 1);              // filter off, vibrato bit kept
    midi(s, {0xB0, 0, 3});
    midi(s, {0xB0, 32, 5});
    EXPECT_EQ(s.bank[0], 3 * 128 + 5);
    // Only the high part is replaced: 3 * 128 + 5 = 389 becomes 133.
    midi(s, {0xB0, 0, 1});
    EXPECT_EQ(s.bank[0], 128 + 5);
    midi(s, {0xB0, 99, 1});                          // unknown, but still counted
    EXPECT_EQ(s.changes[0], changes + 11);
}

TEST_F(Midi, ProgramChangeNeedsATone)
{
    CzPatch tone = organ(3, 90);
    const CzPatch before = s.channels[0].patch;
    const uint32_t changes = s.changes[0];
    // Without a tone the message changes nothing, not even the change counter.
    midi(s, {0xC0, 5});
    EXPECT_EQ(std::memcmp(&s.channels[0].patch, &before, sizeof before), 0);
    EXPECT_EQ(s.channels[0].program, 0);
    EXPECT_EQ(s.changes[0], changes);

    midi(s, {0xB0, 74, 20});
    const uint8_t pc[2] = {0xC0, 5};
    cz_midi_prepared(&s, pc, 2, &tone);
    EXPECT_EQ(std::memcmp(&s.channels[0].patch, &tone, sizeof tone), 0);
    EXPECT_EQ(s.channels[0].program, 5);
    EXPECT_EQ(s.channels[0].filter, 1);              // voice filter off, vibrato kept
    EXPECT_EQ(s.changes[0], changes + 2);
}

TEST_F(Midi, ProgramNumbersBeyondTheBankAreIgnored)
{
    CzPatch tone = organ(2, 10);
    const uint32_t last = cz_bank_count + 63;      // highest program number accepted
    // Splits a program number into three seven-bit parts: 300 becomes bank bytes 0 and 2 and
    // program 44.
    auto select = [&](uint32_t program) {
        midi(s, {0xB0, 0, uint8_t(program / 128 / 128)});
        midi(s, {0xB0, 32, uint8_t(program / 128 % 128)});
        const uint8_t pc[2] = {0xC0, uint8_t(program % 128)};
        cz_midi_prepared(&s, pc, 2, &tone);
    };
    // The refused number goes first: once the tone is loaded, comparing patches could no longer
    // show a refusal.
    select(last + 1);
    EXPECT_NE(std::memcmp(&s.channels[0].patch, &tone, sizeof tone), 0);
    select(last);
    EXPECT_EQ(std::memcmp(&s.channels[0].patch, &tone, sizeof tone), 0);
    EXPECT_EQ(s.channels[0].program, last);
    const uint8_t high[2] = {0xC0, 0x80};
    cz_midi_prepared(&s, high, 2, &tone);
    EXPECT_EQ(s.channels[0].program, last);
}

TEST_F(Midi, SoundingVoicesTakeUpANewToneThroughTheToneCheck)
{
    midi(s, {0x90, 60, 100});
    render(s, 400);
    const CzPatch tone = organ(0, 90);
    const uint8_t pc[2] = {0xC0, 1};
    cz_midi_prepared(&s, pc, 2, &tone);
    // The program change reaches the channel's patch only; the voice keeps its old one until the
    // next render call takes the new one up and counts it in reconfigures.
    EXPECT_NE(std::memcmp(&s.voices[0].patch, &tone, sizeof tone), 0);
    int32_t frame[6];
    cz_render(&s, frame, 1);
    EXPECT_EQ(std::memcmp(&s.voices[0].patch, &tone, sizeof tone), 0);
    EXPECT_EQ(s.reconfigures, 1u);
}

TEST_F(Midi, RecorderSwitchNeedsTwoBytes)
{
    // These three bytes would switch the recorder on if the length were not checked.
    midi(s, {0xF4, 1, 0});
    EXPECT_EQ(s.recording, 0);
    midi(s, {0xF4, 1});
    EXPECT_EQ(s.recording, 1);
    midi(s, {0xF4, 0});
    EXPECT_EQ(s.recording, 0);
}

TEST_F(Midi, ResetAndStopSilenceEverything)
{
    // Reset, stop and start. Each round has to get two voices sounding again without reinstalling
    // the tone, so the message before it must leave the core playable.
    for (uint8_t status : {0xFF, 0xFC, 0xFA}) {
        midi(s, {0x90, 60, 100});
        midi(s, {0x90, 64, 100});
        render(s, 100);
        ASSERT_EQ(cz_active(&s), 2);
        midi(s, {status});
        EXPECT_EQ(cz_active(&s), 0) << int(status);
        // No render follows the message, so the message itself has to clear the output value.
        EXPECT_EQ(s.current[0], 0);
    }
}

} // namespace
