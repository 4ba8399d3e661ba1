// Note ownership across input channels and the sustain pedal, channel-mode
// controllers, ignored messages and the active-sensing time-out.
#include <gtest/gtest.h>

#include "tests/engine/rack_fixture.h"

namespace {

using namespace rackfix;

class RackMidi : public ::testing::Test {
protected:
    std::unique_ptr<Rack> rack = makeRack();
    // Members are initialised in declaration order, so this reference must stay below rack.
    Rack& r = *rack;
};

TEST_F(RackMidi, NoteOnReachesEveryEngineOnChannelOne)
{
    send(r, {0x95, 60, 100});   // input channel 6
    EXPECT_TRUE(gatedEverywhere(r, 60));
    EXPECT_EQ(r.held[60], 1);
    // Counts are kept per input channel with a zero-based index: status 0x95 is channel 6, index
    // 5.
    EXPECT_EQ(r.noteCount[5][60], 1);
    // One voice in each of the four engines.
    EXPECT_EQ(r.active(), 4);
}

TEST_F(RackMidi, NoteHeldOnTwoChannelsIsReleasedByTheLast)
{
    send(r, {0x90, 60, 100});
    // Two input channels now own the same key. The first note-off gives up only channel 1's share,
    // so the engines must not see a release yet.
    send(r, {0x91, 60, 100});
    send(r, {0x80, 60, 0});
    EXPECT_TRUE(r.owned(60));
    EXPECT_EQ(r.held[60], 1);
    EXPECT_TRUE(gatedEverywhere(r, 60));

    send(r, {0x91, 60, 0});   // note-on with velocity 0 is a note-off
    EXPECT_FALSE(r.owned(60));
    EXPECT_EQ(r.held[60], 0);
    EXPECT_TRUE(releasedEverywhere(r, 60));
}

TEST_F(RackMidi, DoubleNoteOnNeedsTwoNoteOffs)
{
    send(r, {0x90, 64, 90});
    send(r, {0x90, 64, 90});
    send(r, {0x80, 64, 0});
    EXPECT_EQ(r.noteCount[0][64], 1);
    EXPECT_EQ(r.held[64], 1);
    // The last argument restricts the count to gated voices. Equal counts mean that no voice of
    // this note has gone into release.
    EXPECT_EQ(voices(r, 0, 64, true), voices(r, 0, 64, false));
    send(r, {0x80, 64});   // two-byte note-off
    EXPECT_EQ(r.held[64], 0);
    EXPECT_TRUE(releasedEverywhere(r, 64));
}

TEST_F(RackMidi, StrayNoteOffChangesNothing)
{
    send(r, {0x90, 50, 90});
    send(r, {0x81, 50, 0});   // another channel never held it
    EXPECT_EQ(r.noteCount[1][50], 0);
    EXPECT_EQ(r.held[50], 1);
    EXPECT_TRUE(gatedEverywhere(r, 50));
}

TEST_F(RackMidi, PedalDelaysTheNoteOffUntilPedalUp)
{
    send(r, {0x90, 60, 100});
    send(r, {0xB0, 64, 127});
    send(r, {0x80, 60, 0});
    // The key is up but the pedal keeps the note: pedalHeld marks it for release when the pedal
    // lifts.
    EXPECT_EQ(r.pedalHeld[0][60], 1);
    EXPECT_EQ(r.held[60], 1);
    EXPECT_TRUE(gatedEverywhere(r, 60));
    send(r, {0xB0, 64, 64});   // still down
    EXPECT_EQ(r.held[60], 1);
    // Values from 64 up count as pedal down, so 63 is the first that lifts it.
    send(r, {0xB0, 64, 63});
    EXPECT_EQ(r.held[60], 0);
    EXPECT_TRUE(releasedEverywhere(r, 60));
}

TEST_F(RackMidi, PedalOnOneChannelDoesNotReleaseAKeyHeldOnAnother)
{
    send(r, {0x90, 62, 100});
    send(r, {0x91, 62, 100});
    send(r, {0xB0, 64, 127});
    send(r, {0x80, 62, 0});
    // Lifting the pedal drops channel 1's hold on the note, but channel 2 still has its key down,
    // so the voices stay gated.
    send(r, {0xB0, 64, 0});
    EXPECT_EQ(r.held[62], 1);
    EXPECT_TRUE(gatedEverywhere(r, 62));
    send(r, {0x81, 62, 0});
    EXPECT_EQ(r.held[62], 0);
    EXPECT_TRUE(releasedEverywhere(r, 62));
}

TEST_F(RackMidi, PedalIsNeverForwarded)
{
    send(r, {0x90, 60, 100});
    send(r, {0xB0, 64, 127});
    // The engines play all input channels on one channel, so a forwarded pedal would also sustain
    // notes whose own channel has no pedal down.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.engines[i]->core.sustain[0], 0);
}

TEST_F(RackMidi, AllSoundOffCutsVoicesAtOnce)
{
    send(r, {0x90, 60, 100});
    send(r, {0x90, 67, 100});
    send(r, {0xB0, 120, 0});
    for (int i = 0; i < 4; ++i) {
        // Passing false counts releasing voices as well, so zero means the voices are gone rather
        // than fading. No frames are rendered in between.
        EXPECT_EQ(voices(r, i, 60, false), 0);
        EXPECT_EQ(voices(r, i, 67, false), 0);
    }
    EXPECT_EQ(r.active(), 0);
    EXPECT_EQ(r.held[60], 0);
}

// 123 (all notes off) and the mode messages 124-127 release: the envelopes run out.
TEST_F(RackMidi, AllNotesOffAndModeMessagesRelease)
{
    for (uint8_t number : {123, 124, 125, 126, 127}) {
        SCOPED_TRACE(number);
        // Without a reset, the voice still releasing from the previous controller would add to the
        // count checked below.
        r.reset();
        send(r, {0x92, 60, 100});
        // With the pedal down a plain note-off would be held back, so the message has to lift the
        // pedal as well as release the key.
        send(r, {0xB2, 64, 127});
        send(r, {0xB2, number, 0});
        EXPECT_EQ(r.pedal[2], 0);
        EXPECT_EQ(r.held[60], 0);
        EXPECT_TRUE(releasedEverywhere(r, 60));
        // The voice still exists but is no longer gated, which sets these messages apart from 120,
        // where it vanishes at once.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(voices(r, i, 60, false), 1);
    }
}

TEST_F(RackMidi, ChannelModeMessagesOnlyTouchTheirChannel)
{
    send(r, {0x90, 60, 100});
    send(r, {0x93, 72, 100});
    // Only input channel 4 is silenced. Its notes share the engines with channel 1, so the cut has
    // to go by note ownership.
    send(r, {0xB3, 120, 0});
    EXPECT_EQ(r.held[60], 1);
    EXPECT_TRUE(gatedEverywhere(r, 60));
    EXPECT_EQ(r.held[72], 0);
}

TEST_F(RackMidi, ResetAllControllersLiftsThePedalAndCentresTheEngines)
{
    send(r, {0x90, 60, 100});
    send(r, {0xB0, 64, 127});
    send(r, {0x80, 60, 0});
    send(r, {0xE4, 0x7F, 0x7F});   // bend up, forwarded on channel 1
    // Makes sure the bend arrived; otherwise the zeros checked at the end would prove nothing.
    ASSERT_NE(r.engines[2]->core.bend[0], 0);
    // The reset comes on input channel 1 while the bend came on channel 5. It still centres the
    // bend, because both end up on the engines' channel one.
    send(r, {0xB0, 121, 0});
    EXPECT_EQ(r.pedal[0], 0);
    EXPECT_EQ(r.held[60], 0);
    EXPECT_TRUE(releasedEverywhere(r, 60));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.engines[i]->core.bend[0], 0);
}

TEST_F(RackMidi, ControllersReachTheEnginesOnChannelOne)
{
    send(r, {0xB7, 7, 33});   // channel volume on input channel 8
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.engines[i]->core.channels[0].volume, 33);
    r.apply(r.config);        // the performance wins at the next block
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.engines[i]->core.channels[0].volume, 100);
}

TEST_F(RackMidi, ProgramChangesAndSystemExclusiveAreIgnored)
{
    // A copy taken from engine 1 but compared with all four, so the test also relies on the
    // engines starting with identical patches.
    const CzPatch before = r.engines[1]->core.channels[0].patch;
    const uint16_t program = r.engines[1]->core.channels[0].program;
    send(r, {0xC0, 5});
    send(r, {0xC3, 9});
    send(r, {0xF0, 0x44, 0x00, 0x00, 0x70, 0xF7});
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::memcmp(&r.engines[i]->core.channels[0].patch, &before, sizeof before), 0);
        EXPECT_EQ(r.engines[i]->core.channels[0].program, program);
    }
}

TEST_F(RackMidi, MalformedMessagesAreDropped)
{
    const std::vector<std::vector<uint8_t>> bad = {
        {0x90, 60},              // note-on needs three bytes
        {0x90, 60, 100, 1},
        {0x90, 0x81, 100},       // data byte with bit 7 set
        {0x90, 60, 0x90},
        {60, 100},               // running status is not accepted
        {0xB0, 7},
        {0xD0},                  // pressure without its value
        {0xE0, 0, 0x40, 0, 0},
    };
    for (const auto& msg : bad) {
        // Passes the exact byte count, since length is part of what makes most of these messages
        // invalid. Checking inside the loop ties a failure to its message.
        r.midi(msg.data(), static_cast<unsigned>(msg.size()));
        EXPECT_EQ(r.active(), 0);
        EXPECT_FALSE(r.owned(60));
    }
    // A null pointer with a non-zero length must be turned away before any byte is read.
    r.midi(nullptr, 3);
    // The volume is still 100, so the two-byte controller 7 message did not get through either.
    EXPECT_EQ(r.engines[0]->core.channels[0].volume, 100);
}

TEST_F(RackMidi, StopReleasesAndSystemResetClearsEverything)
{
    send(r, {0x90, 60, 100});
    send(r, {0xB0, 64, 127});
    // Stop carries no channel: it lifts the pedal and releases the held note, which may still fade
    // out.
    send(r, {0xFC});
    EXPECT_EQ(r.held[60], 0);
    EXPECT_EQ(r.pedal[0], 0);
    EXPECT_TRUE(releasedEverywhere(r, 60));

    send(r, {0x90, 61, 100});
    send(r, {0xFF});
    EXPECT_EQ(r.held[61], 0);
    EXPECT_EQ(r.noteCount[0][61], 0);
    // System reset leaves no voice at all, including the one for note 60 that was still releasing
    // after the stop.
    EXPECT_EQ(r.active(), 0);
}

TEST_F(RackMidi, ActiveSensingTimesOutAfterThreeHundredMilliseconds)
{
    const int limit = static_cast<int>(0.3 * r.rate);   // 13 230 frames
    send(r, {0x90, 60, 100});
    send(r, {0xFE});
    // Exactly 300 ms of silence is still tolerated; the single frame rendered next crosses the
    // limit.
    render(r, limit);
    EXPECT_EQ(r.held[60], 1);
    render(r, 1);
    EXPECT_EQ(r.held[60], 0);
    EXPECT_EQ(r.noteCount[0][60], 0);
    // The time-out also switches sensing off, so the watch does not stay armed after it has fired.
    EXPECT_EQ(r.sensing, 0);
    EXPECT_TRUE(releasedEverywhere(r, 60));
}

TEST_F(RackMidi, AnyMessageRestartsTheSensingTimer)
{
    send(r, {0x90, 60, 100});
    send(r, {0xFE});
    render(r, 10000);
    // The two renders add up to 20000 frames, beyond the 13230 limit, so the note survives only
    // because this controller message restarts the count.
    send(r, {0xB0, 1, 10});
    render(r, 10000);
    EXPECT_EQ(r.held[60], 1);
    EXPECT_EQ(r.silence, 10000u);
}

TEST_F(RackMidi, WithoutActiveSensingNothingTimesOut)
{
    send(r, {0x90, 60, 100});
    // One second is more than three times the limit, but no 0xFE has been sent to arm the timer.
    render(r, 44100);
    EXPECT_EQ(r.held[60], 1);
    EXPECT_TRUE(gatedEverywhere(r, 60));
}

TEST_F(RackMidi, GateStartsTheFilterEnvelopeOnlyFromAllKeysUp)
{
    send(r, {0x90, 60, 100});
    for (const auto& rt : r.runtime) EXPECT_EQ(rt.stage, 1);
    // Sets the sustain stage by hand, so a retrigger by the second key would show as a return to
    // 1.
    r.runtime[0].stage = 3;
    send(r, {0x91, 64, 100});   // a second key does not retrigger
    EXPECT_EQ(r.runtime[0].stage, 3);
    // One key is still down on the other channel, so the envelope stays in sustain. Only the last
    // key up moves it to stage 4 and clears the gate.
    send(r, {0x80, 60, 0});
    EXPECT_EQ(r.runtime[0].stage, 3);
    send(r, {0x81, 64, 0});
    for (const auto& rt : r.runtime) {
        EXPECT_EQ(rt.stage, 4);
        EXPECT_EQ(rt.gate, 0);
    }
}

TEST_F(RackMidi, NoteCountSaturates)
{
    // 70000 exceeds the 16-bit maximum of 65535. A count that wrapped would end at 4464 and reach
    // zero while keys were still owed their note-offs.
    for (int i = 0; i < 70000; ++i) send(r, {0x90, 10, 1});
    EXPECT_EQ(r.noteCount[0][10], 65535);
}

} // namespace
