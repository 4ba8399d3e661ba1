// Note tracks, transport, playback, recorder and metronome of the tone core.
#include "core/cz_bank.h"
#include "core/cz_sequencer.h"
#include "core/sequencer/hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Ticks per step at 120 BPM. The tests that count ticks rely on SetUp having chosen this tempo.
constexpr int kTicksPerStep120 = 5000;   // 600 000 / 120
// A step is 256 x 9375 = 2 400 000 clock units. At 120 BPM its 5000 ticks advance seq_phase by 480
// each, so one position of 1/256 step lasts between 19 and 20 ticks.
constexpr uint32_t kUnit = 9375;         // clock units per 1/256 step

// Drives the sequencer mostly without rendering: messages go in through cz_midi, and time passes
// by calling sequence_tick directly. Tests that call cz_init inside a loop lose the settings of
// SetUp and must set what they need again.
class Sequencer : public ::testing::Test {
protected:
    std::unique_ptr<CzState> owner = std::make_unique<CzState>();
    CzState& s = *owner;

    void SetUp() override
    {
        cz_init(&s);
        s.tempo = 120;
    }

    void midi(std::initializer_list<uint8_t> bytes)
    {
        std::vector<uint8_t> m(bytes);
        cz_midi(&s, m.data(), unsigned(m.size()));
    }

    // What the renderer does for the sequencer on each tick.
    void ticks(int n)
    {
        // running is asked before each tick, so the remaining rounds do nothing once the transport
        // has stopped.
        for (int i = 0; i < n; ++i)
            if (s.running) sequence_tick(&s);
    }

    // Runs until step_count `step` at position `pos` (1/256 step) or later.
    void advance_to(int step, unsigned pos)
    {
        while (s.step_count < step || (s.step_count == step && s.seq_phase / kUnit < pos)) sequence_tick(&s);
    }

    // Time since the start in 1/256 step: step 4, position 91 is 4 x 256 + 91 = 1115. It is an int
    // and holds up to step 2^23 - 1.
    int now() const { return s.step_count * 256 + int(s.seq_phase / kUnit); }

    // Returns the index of the event, or a negative value when it is refused. Time and duration
    // are in 1/256 step.
    int put(unsigned channel, unsigned time, unsigned duration, unsigned note, unsigned velocity = 100)
    {
        return cz_event_put(&s.channels[channel], time, duration, note, velocity);
    }

    // Gated track voice of a channel and note, or null.
    const CzVoice* track_voice(unsigned channel, unsigned note) const
    {
        for (const CzVoice& v : s.voices)
            if (v.active && v.gate && v.track && v.channel == channel && v.note == note) return &v;
        return nullptr;
    }

    std::vector<unsigned> track_notes(unsigned channel) const
    {
        std::vector<unsigned> notes;
        for (const CzVoice& v : s.voices)
            if (v.active && v.gate && v.track && v.channel == channel) notes.push_back(v.note);
        std::sort(notes.begin(), notes.end());
        return notes;
    }

    int voices_with_note(unsigned channel, unsigned note) const
    {
        int n = 0;
        for (const CzVoice& v : s.voices) n += v.active && v.gate && v.channel == channel && v.note == note;
        return n;
    }

    // Arms the recorder; notes are stored once the transport runs as well. The same message with 0
    // disarms it.
    void record_on() { midi({0xF4, 1}); }
};

// ---------------------------------------------------------------- transport

TEST_F(Sequencer, StartSoundsStepZeroAtOnceAndStepsEvery5000TicksAt120Bpm)
{
    // The first note fills step 0 up to 256 and the second starts at 256, so the end of one and
    // the start of the other fall on the same tick.
    ASSERT_EQ(put(0, 0, 256, 60), 0);
    ASSERT_EQ(put(0, 256, 256, 62), 1);
    cz_transport(&s, 1);
    EXPECT_EQ(s.running, 1);
    EXPECT_EQ(s.step_count, 0);
    EXPECT_EQ(s.step, 1);
    const CzVoice* first = track_voice(0, 60);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->event, 0);
    EXPECT_EQ(first->live, 0);
    EXPECT_EQ(first->end_time, 256u);

    ticks(kTicksPerStep120 - 1);
    EXPECT_EQ(s.step_count, 0);
    EXPECT_EQ(track_voice(0, 62), nullptr);
    EXPECT_NE(track_voice(0, 60), nullptr);

    ticks(1);
    EXPECT_EQ(s.step_count, 1);
    EXPECT_EQ(s.seq_phase, 0u);
    EXPECT_NE(track_voice(0, 62), nullptr);
    EXPECT_EQ(track_voice(0, 60), nullptr) << "a one-step note ends as the next step begins";
}

TEST_F(Sequencer, RendererDrivesTheStepClock)
{
    cz_transport(&s, 1);
    std::vector<int32_t> out(6 * 6000);
    // 5512 frames hold 4999 ticks, the next frame the 5000th.
    cz_render_samples(&s, out.data(), 5512);
    EXPECT_EQ(s.step_count, 0);
    cz_render_samples(&s, out.data(), 1);
    EXPECT_EQ(s.step_count, 1);
}

TEST_F(Sequencer, StopEndsRecordingAndResetsThePosition)
{
    record_on();
    cz_transport(&s, 1);
    advance_to(2, 40);
    midi({0x90, 60, 100});
    ASSERT_EQ(s.recorded, 1u);
    advance_to(3, 10);

    // The open recording has to be closed before the position is reset, because its length runs to
    // the moment of the stop: 256 - 40 + 10 = 226.
    midi({0xFC});
    EXPECT_EQ(s.running, 0);
    EXPECT_EQ(s.recording, 0);
    EXPECT_EQ(s.step, 0);
    EXPECT_EQ(s.step_count, -1);
    EXPECT_EQ(s.seq_phase, 0u);
    EXPECT_EQ(s.finished, 1u);
    EXPECT_EQ(s.recordings[0].active, 0);
    EXPECT_EQ(s.channels[0].events[0].duration, 256u - 40 + 10);
    EXPECT_EQ(cz_active(&s), 0);
}

TEST_F(Sequencer, MidiClockMakesAStepEverySixClocksWhenSynchronised)
{
    s.sync = 1;
    ASSERT_EQ(put(0, 100, 80, 64), 0);   // due from clock 3 (position 128), ends at 180
    midi({0xFA});
    ASSERT_EQ(s.step_count, 0);
    // Six clocks share 256 positions, so clocks 1 to 5 stand at about 42, 85, 128, 170 and 213.
    // The note from 100 to 180 therefore sounds at clocks 3 and 4.
    for (int clock = 1; clock <= 5; ++clock) {
        midi({0xF8});
        sequence_tick(&s);
        EXPECT_EQ(s.step_count, 0);
        EXPECT_EQ(s.clock, clock);
        EXPECT_EQ(track_voice(0, 64) != nullptr, clock >= 3 && clock < 5) << "clock " << clock;
    }
    midi({0xF8});
    EXPECT_EQ(s.step_count, 1);
    EXPECT_EQ(s.clock, 0);
}

TEST_F(Sequencer, ContinueResumesWithoutResettingThePosition)
{
    cz_transport(&s, 1);
    advance_to(5, 100);
    // The flag is cleared by hand because a stop message would reset the position that continue is
    // meant to keep.
    s.running = 0;
    const uint32_t phase = s.seq_phase;
    midi({0xFB});
    EXPECT_EQ(s.running, 1);
    EXPECT_EQ(s.step_count, 5);
    EXPECT_EQ(s.seq_phase, phase);
}

// ---------------------------------------------------------------- recording

struct QuantizeCase {
    // Grid by value: 0 keeps the exact time, 1 is 1024 units (a beat), 2 is 512, 3 is 256, 4 is
    // 128, 5 is a third of 1024 and 6 a third of 512.
    unsigned quantize;
    int step;
    unsigned pos;       // 1/256 step
    unsigned length;    // loop length in steps
    unsigned expected;  // recorded time
};

TEST_F(Sequencer, QuantizeGridsPlaceTheNoteOnTheNearestLine)
{
    // o is the place within the beat, step % 4 * 256 + pos. The nearest line wins and a tie goes
    // up. On grid 5, o = 700 lies nearest to the second third, (2 * 1024 + 1) / 3 = 683; on grid
    // 6, o = 100 goes to (512 + 1) / 3 = 171. A line on the end of the loop becomes time 0.
    const QuantizeCase cases[] = {
        {0, 3, 200, 128, 3 * 256 + 200},
        {1, 1, 255, 128, 0},        // o = 511
        {1, 2, 0, 128, 1024},       // o = 512 rounds up to the next beat
        {2, 0, 255, 128, 0},
        {2, 1, 0, 128, 512},
        {3, 3, 127, 128, 768},
        {3, 3, 200, 128, 1024},     // step 4, position 0
        {3, 3, 200, 4, 0},          // rounded to the loop's end: step 0
        {4, 0, 63, 128, 0},
        {4, 0, 64, 128, 128},
        {5, 1, 44, 128, 341},       // o = 300: the first eighth triplet
        {5, 0, 100, 128, 0},
        {5, 3, 232, 128, 1024},     // o = 1000
        {5, 2, 188, 128, 683},      // o = 700: (2048 + 1) / 3
        {5, 127, 255, 128, 0},      // the last position wraps to step 0
        {6, 0, 100, 128, 171},
        {6, 0, 85, 128, 0},
        {6, 1, 150, 128, 341},      // o = 406: (1024 + 1) / 3
        {6, 1, 200, 128, 512},      // o = 456: (1536 + 1) / 3
        {1, 3, 200, 4, 0},
    };
    for (const QuantizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "quantize " << c.quantize << " step " << c.step << " pos " << c.pos
                                        << " length " << c.length);
        cz_init(&s);
        s.quantize = uint8_t(c.quantize);
        s.channels[0].length = uint8_t(c.length);
        // The clock is set by hand to reach any step and position without running up to it; step
        // must stay one ahead of step_count, wrapped at 128.
        s.running = 1;
        s.recording = 1;
        s.step_count = c.step;
        s.step = uint8_t((c.step + 1) % 128);
        s.seq_phase = c.pos * kUnit;
        record_note(&s, 0, 60, 90);
        ASSERT_EQ(s.channels[0].event_count, 1);
        const CzEvent& e = s.channels[0].events[0];
        EXPECT_EQ(e.time, c.expected);
        EXPECT_EQ(e.duration, 1);
        EXPECT_EQ(e.velocity, 90);
        EXPECT_EQ(s.channels[0].index[c.expected / 256], 0);
        const unsigned played_step = unsigned(c.step) % c.length;
        // The played bit of event 0 must be set when the note lands in the step now playing, or
        // playback could start it again. On grid 3, step 3 position 127 stays in step 3 and sets
        // it; position 200 goes to step 4 and leaves it clear.
        EXPECT_EQ(s.played[0][0] & 1, c.expected / 256 == played_step ? 1 : 0);
        // The start is kept unquantized, so the duration measures how long the key was down and
        // not the distance from the grid line.
        EXPECT_EQ(s.recordings[0].start, uint32_t(c.step * 256 + int(c.pos)));
    }
}

TEST_F(Sequencer, LiveNoteIsRecordedOnTheGridOfTheNextStep)
{
    s.quantize = 3;
    record_on();
    cz_transport(&s, 1);
    advance_to(3, 200);
    ASSERT_EQ(s.seq_phase / kUnit, 200u);
    midi({0x90, 67, 80});
    ASSERT_EQ(s.channels[0].event_count, 1);
    EXPECT_EQ(s.channels[0].events[0].time, 4 * 256);
    EXPECT_EQ(s.channels[0].index[4], 0);
    EXPECT_EQ(s.recorded, 1u);
    EXPECT_EQ(voices_with_note(0, 67), 1) << "the live note plays at once";
}

TEST_F(Sequencer, HeldNoteGrowsAtEveryStepAndEndsWithTheExactElapsedTime)
{
    record_on();
    cz_transport(&s, 1);
    advance_to(1, 37);
    const int start = now();
    const uint32_t changes = s.changes[0];
    midi({0x90, 60, 100});
    ASSERT_EQ(s.channels[0].events[0].duration, 1);
    for (int boundary = 2; boundary <= 4; ++boundary) {
        // start is 256 + 37 = 293, so the steps give 219, 475 and 731; the release at step 4,
        // position 91 then gives 1115 - 293 = 822.
        advance_to(boundary, 0);
        EXPECT_EQ(s.channels[0].events[0].duration, boundary * 256 - start) << "at step " << boundary;
    }
    EXPECT_GE(s.changes[0], changes + 4) << "the note-on and each growth mark the channel changed";
    advance_to(4, 91);
    midi({0x80, 60, 0});
    EXPECT_EQ(s.channels[0].events[0].duration, now() - start);
    EXPECT_EQ(s.channels[0].events[0].duration, 4 * 256 + 91 - start);
    EXPECT_EQ(s.finished, 1u);
    EXPECT_EQ(s.recordings[0].active, 0);
}

TEST_F(Sequencer, RecordedDurationNeverExceedsTheLoop)
{
    s.channels[0].length = 2;
    record_on();
    cz_transport(&s, 1);
    advance_to(0, 10);
    midi({0x90, 60, 100});
    // 1283 - 10 = 1273 units have passed, but the loop of two steps holds 512, and the note-off
    // must not replace the capped value.
    advance_to(5, 3);
    EXPECT_EQ(s.channels[0].events[0].duration, 512);
    midi({0x80, 60, 0});
    EXPECT_EQ(s.channels[0].events[0].duration, 512);
}

TEST_F(Sequencer, ShortNoteRecordedInTheCurrentStepIsNotStartedAgainByPlayback)
{
    put(0, 256 + 200, 20, 72);   // makes playback look at step 1 again later
    record_on();
    cz_transport(&s, 1);
    advance_to(1, 50);
    midi({0x90, 60, 100});
    advance_to(1, 60);
    midi({0x80, 60, 0});
    ASSERT_EQ(s.recordings[0].active, 0);
    EXPECT_EQ(s.channels[0].events[1].duration, 10);
    // Looking at step 1 again for the note at 200 also meets the recorded event at position 50,
    // whose time has passed and whose recording is closed; the played mark is what holds it back.
    advance_to(1, 200);
    EXPECT_NE(track_voice(0, 72), nullptr);
    for (const CzVoice& v : s.voices) EXPECT_FALSE(v.active && v.note == 60 && !v.live) << "played back";
}

TEST_F(Sequencer, HeldNoteRecordedInTheCurrentStepIsNotStartedAgainByPlayback)
{
    s.channels[0].length = 4;
    record_on();
    cz_transport(&s, 1);
    advance_to(2, 50);
    midi({0x90, 60, 100});
    ASSERT_EQ(s.channels[0].events[0].time, 2 * 256 + 50);
    advance_to(3, 0);
    EXPECT_EQ(voices_with_note(0, 60), 1);
    EXPECT_EQ(track_voice(0, 60), nullptr);

    // Still held when the loop comes round: the recording owns the event.
    advance_to(6, 200);
    EXPECT_EQ(track_voice(0, 60), nullptr);
    midi({0x80, 60, 0});

    // Released: the next pass plays it.
    advance_to(10, 49);
    EXPECT_EQ(track_voice(0, 60), nullptr);
    advance_to(10, 50);
    EXPECT_NE(track_voice(0, 60), nullptr);
}

TEST_F(Sequencer, SustainPedalKeepsTheRecordingOpenUntilPedalUp)
{
    record_on();
    cz_transport(&s, 1);
    midi({0xB0, 64, 127});
    advance_to(0, 20);
    midi({0x90, 60, 100});
    advance_to(1, 10);
    // The key is up but the pedal holds the voice, so held drops to 0 while the recording stays
    // active. Ending here would give 256 + 10 - 20 = 246 instead of the 753 reached at pedal up.
    midi({0x80, 60, 0});
    EXPECT_EQ(s.recordings[0].active, 1);
    EXPECT_EQ(s.recordings[0].held, 0);
    advance_to(3, 0);
    EXPECT_EQ(s.channels[0].events[0].duration, 3 * 256 - 20) << "grows while the pedal holds it";
    advance_to(3, 5);
    midi({0xB0, 64, 0});
    EXPECT_EQ(s.recordings[0].active, 0);
    EXPECT_EQ(s.channels[0].events[0].duration, 3 * 256 + 5 - 20);
}

TEST_F(Sequencer, RecorderIgnoresNotesUnlessRecordingAndRunning)
{
    // One note each for: neither armed nor running, armed but stopped, and running but not armed.
    // Such notes are ignored, not refused, so dropped stays 0.
    midi({0x90, 60, 100});
    record_on();
    midi({0x90, 62, 100});
    s.recording = 0;
    cz_transport(&s, 1);
    midi({0x90, 64, 100});
    EXPECT_EQ(s.channels[0].event_count, 0);
    EXPECT_EQ(s.recorded, 0u);
    EXPECT_EQ(s.dropped, 0u);
}

TEST_F(Sequencer, RecorderSwitchOffFinishesEveryRecording)
{
    s.channel_mode = 2;
    record_on();
    cz_transport(&s, 1);
    midi({0x90, 60, 100});
    midi({0x91, 62, 100});
    advance_to(1, 0);
    midi({0xF4, 0});
    EXPECT_EQ(s.recording, 0);
    EXPECT_EQ(s.finished, 2u);
    EXPECT_EQ(s.recordings[0].active + s.recordings[1].active, 0);
}

TEST_F(Sequencer, RepeatedNoteFinishesItsOpenRecording)
{
    record_on();
    cz_transport(&s, 1);
    midi({0x90, 60, 100});
    advance_to(0, 100);
    midi({0x90, 60, 110});
    EXPECT_EQ(s.finished, 1u);
    EXPECT_EQ(s.channels[0].event_count, 2);
    EXPECT_EQ(s.channels[0].events[0].duration, 100);
}

TEST_F(Sequencer, OneVoicePerChannelFinishesTheOtherNotesRecording)
{
    // With one voice for the channel, note 64 takes the voice from note 60, and the recording of
    // 60 ends with it after 30 units.
    s.channel_mode = 1;
    record_on();
    cz_transport(&s, 1);
    midi({0x90, 60, 100});
    advance_to(0, 30);
    midi({0x90, 64, 100});
    EXPECT_EQ(s.finished, 1u);
    EXPECT_EQ(s.channels[0].events[0].duration, 30);
}

TEST_F(Sequencer, RecorderCountsWhatItRefuses)
{
    s.channel_mode = 2;
    record_on();
    cz_transport(&s, 1);
    for (unsigned n = 0; n < 64; ++n) record_note(&s, n % 5, n, 100);
    EXPECT_EQ(s.recorded, 64u);
    record_note(&s, 0, 100, 100);
    EXPECT_EQ(s.dropped, 1u) << "all 64 recordings busy";
    record_finish(&s, CZ_CHANNELS, 0);
    record_note(&s, 0, 128, 100);
    record_note(&s, 0, 60, 0);
    record_note(&s, 0, 60, 128);
    EXPECT_EQ(s.dropped, 4u);

    CzChannel& full = s.channels[1];
    // The loop starts at the 13 events already recorded on this channel. Times from 300 on are all
    // new, so each put adds an event and none updates one.
    for (unsigned i = full.event_count; i < CZ_TRACK_EVENTS; ++i) ASSERT_GE(cz_event_put(&full, 300 + i, 1, 1, 1), 0);
    record_note(&s, 1, 99, 100);
    EXPECT_EQ(s.dropped, 5u) << "full track";
    EXPECT_EQ(s.recorded, 64u);
}

// ---------------------------------------------------------------- playback

struct LimitCase {
    const char* name;
    uint8_t channel_mode;
    unsigned voice_limit;
    std::vector<unsigned> times;     // event i has note 60 + i
    std::vector<unsigned> expected;  // notes started
};

TEST_F(Sequencer, WhenMoreEventsAreDueThanVoicesTheLatestStart)
{
    // The events latest in the step win, and among equal times those with the higher index. With
    // times 5, 30, 30 and 12, two voices play both notes at 30; one voice per channel plays the
    // second of them.
    const LimitCase cases[] = {
        {"two of four by position", 2, 2, {5, 30, 30, 12}, {61, 62}},
        {"equal positions: highest index", 2, 2, {0, 0, 0, 0}, {62, 63}},
        {"enough voices", 2, 8, {5, 30, 30, 12}, {60, 61, 62, 63}},
        {"one per channel", 1, 8, {5, 30, 30, 12}, {62}},
        {"one voice", 0, 1, {40, 3, 20, 7}, {60}},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        cz_init(&s);
        s.sync = 1;   // MIDI clock positions are coarse: all four fall due together
        s.channel_mode = c.channel_mode;
        cz_voice_limit_set(&s, c.voice_limit);
        for (unsigned i = 0; i < c.times.size(); ++i) ASSERT_EQ(put(0, c.times[i], 200, 60 + i), int(i));
        cz_transport(&s, 1);
        // Events at position 0 sound with the start. The others need one clock, which moves to
        // position 42 and so passes the latest time, 40; durations of 200 keep them sounding.
        if (track_notes(0).empty()) {
            sequence_clock(&s);
            sequence_tick(&s);
        }
        EXPECT_EQ(track_notes(0), c.expected);
    }
}

TEST_F(Sequencer, LoopLongEventKeepsSoundingAcrossTheLoop)
{
    struct Case {
        unsigned duration;
        bool retriggered;
    } const cases[] = {{1024, false}, {0x8000, false}, {1023, true}};
    // A duration of at least the loop, here 4 x 256 = 1024, leaves no gap between passes, so the
    // voice runs on; 1023 leaves a gap of one unit and the note starts anew.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        cz_init(&s);
        s.tempo = 120;
        s.channels[0].length = 4;
        ASSERT_EQ(put(0, 0, c.duration, 60), 0);
        cz_transport(&s, 1);
        const CzVoice* v = track_voice(0, 60);
        ASSERT_NE(v, nullptr);
        // The serial tells a continued voice from a new one that happens to sit in the same slot.
        const uint32_t serial = v->serial;
        advance_to(3, 255);
        EXPECT_EQ(track_voice(0, 60) != nullptr, !c.retriggered);
        advance_to(4, 0);
        const CzVoice* again = track_voice(0, 60);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->serial != serial, c.retriggered);
        // A continued voice has its end moved on by one loop: a duration of 1024 ends at 2048 in
        // the second pass. Without that it would stop at the first end time.
        EXPECT_EQ(again->end_time, 4u * 256 + c.duration);
        advance_to(8, 0);
        EXPECT_NE(track_voice(0, 60), nullptr);
    }
}

TEST_F(Sequencer, TrackVoiceEndsAtItsExactEndTime)
{
    ASSERT_EQ(put(0, 10, 100, 60), 0);   // ends at step 0, position 110
    cz_transport(&s, 1);
    EXPECT_EQ(track_voice(0, 60), nullptr);
    advance_to(0, 10);
    ASSERT_NE(track_voice(0, 60), nullptr);
    // The end at 110 is the next thing to happen, so the sequencer waits for phase 110 x 9375 = 1
    // 031 250.
    EXPECT_EQ(s.next_due, 110 * kUnit);
    advance_to(0, 109);
    EXPECT_NE(track_voice(0, 60), nullptr);
    advance_to(0, 110);
    EXPECT_EQ(track_voice(0, 60), nullptr);
    EXPECT_EQ(voices_with_note(0, 60), 0);
}

TEST_F(Sequencer, ChannelModeDecidesWhichTracksPlayAndMuteSkipsAChannel)
{
    struct Case {
        uint8_t channel_mode;
        uint8_t mute0;
        bool plays0, plays1;
    } const cases[] = {{0, 0, true, false}, {2, 0, true, true}, {1, 0, true, true}, {2, 1, false, true}};
    // Mode 0 plays the track of channel 0 alone, modes 1 and 2 play both tracks. A mute set before
    // the start keeps that channel's notes from starting.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.channel_mode) << " mute " << int(c.mute0));
        cz_init(&s);
        s.channel_mode = c.channel_mode;
        s.channels[0].mute = c.mute0;
        put(0, 0, 100, 60);
        put(1, 0, 100, 62);
        cz_transport(&s, 1);
        EXPECT_EQ(track_voice(0, 60) != nullptr, c.plays0);
        EXPECT_EQ(track_voice(1, 62) != nullptr, c.plays1);
    }
}

TEST_F(Sequencer, MutedChannelIsNotStoppedByPlayback)
{
    s.channel_mode = 2;
    put(0, 0, 20, 60);
    put(1, 0, 20, 62);
    cz_transport(&s, 1);
    ASSERT_NE(track_voice(0, 60), nullptr);
    s.channels[0].mute = 1;
    advance_to(1, 0);
    // The note was due to end at position 20. Playback passes over a muted channel, ends included,
    // so it is still sounding here.
    EXPECT_NE(track_voice(0, 60), nullptr);
    EXPECT_EQ(track_voice(1, 62), nullptr);
}

TEST_F(Sequencer, LoopOfOddLengthStaysEvenAcrossTheStepCounterWrap)
{
    s.channels[0].length = 5;
    put(0, 3 * 256, 10, 60);
    cz_transport(&s, 1);
    std::vector<int> starts;
    // step wraps at 128, which is no multiple of 5, so the loop must come from step_count: step
    // 128 is loop step 3 and starts the note, whereas the wrapped value would delay it to 131.
    // Starts at 3, 8 and so on to 138 make 28.
    for (int step = 0; step < 140; ++step) {
        advance_to(step, 0);
        if (track_voice(0, 60)) starts.push_back(step);
    }
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(starts[i], 3 + 5 * int(i));
    EXPECT_EQ(starts.size(), 28u);
}

// Past 2^23 steps the time in 1/256 step no longer fits an int, and past 2^31
// the step counter itself wraps: a track note and a recording across each limit
// keep their exact times.
TEST_F(Sequencer, TimesStayExactAcrossTheLimitsOfTheStepCounter)
{
    // Adding as unsigned makes the wrap past 2^31 well defined; signed overflow would not be.
    const auto offset = [](int32_t step, int n) { return int32_t(uint32_t(step) + uint32_t(n)); };
    // Ticks until the counter is exactly `step` and the position `pos` (also across a wrap).
    const auto reach = [&](int32_t step, unsigned pos) {
        // Tests for equality, because the order comparison in advance_to fails once the counter
        // wraps. The bound of four steps ends the loop if the target is missed.
        for (int t = 0; t < 4 * kTicksPerStep120 && !(s.step_count == step && s.seq_phase / kUnit >= pos); ++t)
            sequence_tick(&s);
        ASSERT_EQ(s.step_count, step);
        ASSERT_GE(s.seq_phase / kUnit, pos);
    };
    for (int32_t limit : {int32_t(1) << 23, INT32_MIN}) {
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        cz_init(&s);
        s.tempo = 120;
        ASSERT_EQ(put(0, 100, 300, 60), 0);   // plays from loop step 0, position 100, into loop step 1
        record_on();
        cz_transport(&s, 1);
        // The counter is moved after the start, two steps before the limit. Both limits are
        // multiples of 128, so the loop steps are 126, 127, 0 and 1.
        s.step_count = offset(limit, -2);     // loop step 126

        reach(offset(limit, -1), 200);
        midi({0x90, 64, 100});               // recorded from loop step 127, position 200
        ASSERT_EQ(s.recorded, 1u);
        reach(limit, 0);
        EXPECT_EQ(s.channels[0].events[1].duration, 56) << "the held note grows at the step";

        reach(limit, 100);
        const CzVoice* v = track_voice(0, 60);
        ASSERT_NE(v, nullptr);
        // The end time wraps as unsigned: for INT32_MIN the product is 0 and the note ends at 400,
        // for 2^23 it ends at 2^31 + 400. Either way that is position 144 of the next step.
        EXPECT_EQ(v->end_time, uint32_t(limit) * 256u + 400u);
        reach(offset(limit, 1), 143);
        EXPECT_NE(track_voice(0, 60), nullptr);
        reach(offset(limit, 1), 144);
        EXPECT_EQ(track_voice(0, 60), nullptr);

        midi({0x80, 64, 0});
        EXPECT_EQ(s.channels[0].events[1].duration, 56 + 256 + 144);
    }
}

// No valid project has a loop longer than the 128 steps of a track, but playback
// must not read past the step index of one that does: the steps past the track
// are empty, and the loop keeps its length.
TEST_F(Sequencer, LoopLongerThanTheTrackPlaysItsExtraStepsEmpty)
{
    for (unsigned channel : {0u, 4u}) {
        SCOPED_TRACE(testing::Message() << "channel " << channel);
        cz_init(&s);
        s.tempo = 120;
        s.channel_mode = 2;
        s.channels[channel].length = 200;
        ASSERT_EQ(put(channel, 0, 10, 60), 0);
        ASSERT_EQ(put(channel, 127 * 256, 10, 62), 1);
        ASSERT_EQ(cz_project_valid(&s), 0);
        cz_transport(&s, 1);
        std::vector<int> starts;
        for (int step = 0; step < 420; ++step) {
            advance_to(step, 5);
            const std::vector<unsigned> notes = track_notes(channel);
            // Packs step and note into one number: 127062 is note 62 at step 127. With a loop of
            // 200 the notes return at steps 200 and 327.
            if (!notes.empty()) starts.push_back(step * 1000 + int(notes[0]));
        }
        EXPECT_EQ(starts, (std::vector<int>{60, 127062, 200060, 327062, 400060}));
    }
}

// ---------------------------------------------------------------- metronome

TEST_F(Sequencer, MetronomeClicksOnBeatsWithAnAccentOnTheBar)
{
    // Setting 1 clicks while recording, setting 2 without recording too, and setting 0 stays
    // silent even while recording.
    struct Case {
        uint8_t metronome;
        uint8_t recording;
        bool clicks;
    } const cases[] = {{1, 1, true}, {1, 0, false}, {2, 0, true}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "metronome " << int(c.metronome) << " recording " << int(c.recording));
        cz_init(&s);
        s.tempo = 120;
        s.metronome = c.metronome;
        s.recording = c.recording;
        cz_transport(&s, 1);
        for (int step = 0; step <= 16; ++step) {
            advance_to(step, 0);
            const bool beat = step % 4 == 0;
            EXPECT_EQ(s.click_left, c.clicks && beat ? 600 : 0) << "step " << step;
            if (c.clicks && beat) {
                EXPECT_EQ(s.click_accent, step % 16 == 0 ? 1 : 0) << "step " << step;
                EXPECT_EQ(s.click_phase, 0u);
            }
            // Cleared by hand: no rendering happens here to play the click out, and a leftover
            // count would look like a click on the next step.
            s.click_left = 0;
        }
    }
}

TEST_F(Sequencer, MetronomeClickSoundsThroughTheRenderer)
{
    s.metronome = 2;
    cz_transport(&s, 1);
    std::vector<int32_t> out(6 * 800);
    cz_render_samples(&s, out.data(), 800);
    int32_t peak = 0;
    for (size_t f = 0; f < 800; ++f) peak = std::max(peak, std::abs(out[f * 6]));
    EXPECT_GT(peak, 0);
    EXPECT_EQ(s.click_left, 0);
}

// ---------------------------------------------------------------- track store

TEST_F(Sequencer, EventPutRejectsOutOfRangeArguments)
{
    // Allowed are times below 0x8000, which is 128 steps of 256, durations from 1 to 0x8000, notes
    // up to 127 and velocities from 1 to 127. A refused call must leave the count as it was.
    struct Case {
        unsigned time, duration, note, velocity;
        bool ok;
    } const cases[] = {
        {0, 1, 0, 1, true},          {0x7FFF, 0x8000, 127, 127, true},
        {0x8000, 1, 60, 100, false}, {0, 0, 60, 100, false},
        {0, 0x8001, 60, 100, false}, {0, 10, 128, 100, false},
        {0, 10, 60, 0, false},       {0, 10, 60, 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " " << c.duration << " " << c.note << " " << c.velocity);
        const int before = s.channels[0].event_count;
        const int r = put(0, c.time, c.duration, c.note, c.velocity);
        EXPECT_EQ(r >= 0, c.ok);
        EXPECT_EQ(s.channels[0].event_count, before + (c.ok ? 1 : 0));
    }
    EXPECT_EQ(cz_event_put(nullptr, 0, 1, 60, 100), -1);
}

TEST_F(Sequencer, FullTrackRefusesThe641stEventButStillUpdates)
{
    CzChannel& track = s.channels[2];
    // A spacing of 51 gives distinct times up to 639 x 51 = 32589, still inside the track, so each
    // put adds an event.
    for (unsigned i = 0; i < CZ_TRACK_EVENTS; ++i) ASSERT_EQ(cz_event_put(&track, i * 51, 10, i % 128, 100), int(i));
    EXPECT_EQ(track.event_count, CZ_TRACK_EVENTS);
    EXPECT_EQ(cz_track_valid(&track), 1);
    EXPECT_EQ(cz_event_put(&track, 5, 10, 61, 100), -1);
    // Time 357 with note 7 is event 7 already; an update needs no free entry.
    EXPECT_EQ(cz_event_put(&track, 51 * 7, 300, 7, 33), 7);
    EXPECT_EQ(track.events[7].duration, 300);
    EXPECT_EQ(track.events[7].velocity, 33);
    EXPECT_EQ(track.event_count, CZ_TRACK_EVENTS);
}

TEST_F(Sequencer, NewEventsAreLinkedInFrontOfTheirStep)
{
    CzChannel& track = s.channels[0];
    ASSERT_EQ(cz_event_put(&track, 3 * 256 + 10, 5, 60, 100), 0);
    ASSERT_EQ(cz_event_put(&track, 3 * 256 + 200, 5, 62, 100), 1);
    ASSERT_EQ(cz_event_put(&track, 3 * 256 + 10, 9, 60, 90), 0) << "same time and note: updated";
    ASSERT_EQ(cz_event_put(&track, 3 * 256 + 10, 5, 64, 100), 2) << "same time, other note: added";
    // The chain runs from newest to oldest, 2, 1, 0, and not by time; an update keeps its place.
    // 0xFFFF marks both the end of a chain and a step without events.
    EXPECT_EQ(track.index[3], 2);
    EXPECT_EQ(track.events[2].next, 1);
    EXPECT_EQ(track.events[1].next, 0);
    EXPECT_EQ(track.events[0].next, 0xFFFF);
    EXPECT_EQ(track.index[2], 0xFFFF);
    EXPECT_EQ(track.index[4], 0xFFFF);
}

TEST_F(Sequencer, ClearTrackEmptiesTheChosenChannelsAndCutsTheirVoices)
{
    s.channel_mode = 2;
    put(0, 0, 1000, 60);
    put(1, 0, 1000, 62);
    record_on();
    cz_transport(&s, 1);
    midi({0x90, 70, 100});
    midi({0x91, 72, 100});
    s.dropped = 9;
    const uint32_t finished = s.finished, changes0 = s.changes[0], changes1 = s.changes[1];

    cz_clear_track(&s, 0);
    EXPECT_EQ(s.dropped, 0u);
    EXPECT_EQ(s.finished, finished) << "recordings are dropped, not finished";
    EXPECT_EQ(s.changes[0], changes0 + 1);
    EXPECT_EQ(s.changes[1], changes1);
    EXPECT_EQ(s.channels[0].event_count, 0);
    for (uint16_t first : s.channels[0].index) EXPECT_EQ(first, 0xFFFF);
    EXPECT_EQ(s.channels[0].events[0].time + s.channels[0].events[0].note + s.channels[0].events[1].duration, 0);
    for (const CzVoice& v : s.voices) {
        if (v.channel == 0) {
            EXPECT_EQ(v.active + v.gate, 0);
        }
    }
    for (const CzRecording& r : s.recordings) {
        if (r.channel == 0) {
            EXPECT_EQ(r.active, 0);
        }
    }
    EXPECT_NE(track_voice(1, 62), nullptr);
    EXPECT_EQ(s.channels[1].event_count, 2);

    // 5 is one past the last channel and clears them all.
    cz_clear_track(&s, 5);
    EXPECT_EQ(s.channels[1].event_count, 0);
    EXPECT_EQ(cz_active(&s), 0);
    for (const CzRecording& r : s.recordings) EXPECT_EQ(r.active, 0);
}

// ---------------------------------------------------------------- validation

TEST_F(Sequencer, ProjectValidationBounds)
{
    struct Case {
        const char* name;
        // Each case changes one field of a fresh project, so the result depends on that field
        // alone. Pairs give the last accepted value and the first refused one, such as tempo 300
        // and 301.
        void (*change)(CzState&);
        bool valid;
    } const cases[] = {
        {"defaults", [](CzState&) {}, true},
        {"tempo 29", [](CzState& s) { s.tempo = 29; }, false},
        {"tempo 30", [](CzState& s) { s.tempo = 30; }, true},
        {"tempo 300", [](CzState& s) { s.tempo = 300; }, true},
        {"tempo 301", [](CzState& s) { s.tempo = 301; }, false},
        {"sync 2", [](CzState& s) { s.sync = 2; }, false},
        {"reverb level 127", [](CzState& s) { s.reverb_level = 127; }, true},
        {"reverb level 128", [](CzState& s) { s.reverb_level = 128; }, false},
        {"delay level 128", [](CzState& s) { s.delay_level = 128; }, false},
        {"reverb time 120", [](CzState& s) { s.reverb_time = 120; }, true},
        {"reverb time 121", [](CzState& s) { s.reverb_time = 121; }, false},
        {"delay feedback 110", [](CzState& s) { s.delay_feedback = 110; }, true},
        {"delay feedback 111", [](CzState& s) { s.delay_feedback = 111; }, false},
        {"delay division 8", [](CzState& s) { s.delay_division = 8; }, true},
        {"delay division 9", [](CzState& s) { s.delay_division = 9; }, false},
        {"quantize 6", [](CzState& s) { s.quantize = 6; }, true},
        {"quantize 7", [](CzState& s) { s.quantize = 7; }, false},
        {"channel mode 2", [](CzState& s) { s.channel_mode = 2; }, true},
        {"channel mode 3", [](CzState& s) { s.channel_mode = 3; }, false},
        {"volume 128", [](CzState& s) { s.channels[4].volume = 128; }, false},
        {"pan 128", [](CzState& s) { s.channels[4].pan = 128; }, false},
        {"send 1 128", [](CzState& s) { s.channels[3].send1 = 128; }, false},
        {"send 2 127", [](CzState& s) { s.channels[3].send2 = 127; }, true},
        {"send 2 128", [](CzState& s) { s.channels[3].send2 = 128; }, false},
        {"length 0", [](CzState& s) { s.channels[1].length = 0; }, false},
        {"length 1", [](CzState& s) { s.channels[1].length = 1; }, true},
        {"length 129", [](CzState& s) { s.channels[1].length = 129; }, false},
        {"mute 1", [](CzState& s) { s.channels[2].mute = 1; }, true},
        {"mute 2", [](CzState& s) { s.channels[2].mute = 2; }, false},
        {"bend range 12", [](CzState& s) { s.channels[2].bend_range = 12; }, true},
        {"bend range 13", [](CzState& s) { s.channels[2].bend_range = 13; }, false},
        {"last program", [](CzState& s) { s.channels[0].program = uint16_t(cz_bank_count + 63); }, true},
        {"program past the bank", [](CzState& s) { s.channels[0].program = uint16_t(cz_bank_count + 64); }, false},
        {"end step 7", [](CzState& s) { s.channels[0].patch.dco2_end = 7; }, true},
        {"end step 8", [](CzState& s) { s.channels[0].patch.dco2_end = 8; }, false},
        {"event count 641", [](CzState& s) { s.channels[0].event_count = 641; }, false},
    };
    for (const Case& c : cases) {
        cz_init(&s);
        c.change(s);
        EXPECT_EQ(cz_project_valid(&s), c.valid ? 1 : 0) << c.name;
    }
    EXPECT_EQ(cz_project_valid(nullptr), 0);
    EXPECT_EQ(cz_track_valid(nullptr), 0);
}

class DamagedTrack : public Sequencer {
protected:
    CzChannel& track = s.channels[0];

    void SetUp() override
    {
        Sequencer::SetUp();
        // New events go in front, so the chain of step 0 is 2, 1, 0, and step 1 holds entry 3
        // alone. The damage in the tests below counts on these indices.
        ASSERT_EQ(put(0, 10, 50, 60), 0);
        ASSERT_EQ(put(0, 20, 50, 62), 1);
        ASSERT_EQ(put(0, 30, 50, 64), 2);
        ASSERT_EQ(put(0, 300, 50, 65), 3);
        ASSERT_EQ(cz_track_valid(&track), 1);
    }

    // Playback over the damaged step must end and never read past the store.
    void play_through()
    {
        cz_transport(&s, 1);
        // Runs through both steps that hold events; a walk that does not end would hang here.
        advance_to(2, 0);
        EXPECT_TRUE(s.running);
    }
};

TEST_F(DamagedTrack, ChainEntryBeyondTheEventCount)
{
    // Entries 2 and 3 still lie inside the store but no longer count, so both steps now start at
    // an entry that must be refused.
    track.event_count = 2;   // step 0's chain starts at entry 2
    EXPECT_EQ(cz_track_valid(&track), 0);
    EXPECT_EQ(cz_event_put(&track, 40, 5, 70, 100), -1);
    play_through();
    EXPECT_EQ(track_notes(0).size(), 0u);
}

TEST_F(DamagedTrack, CycleInAChain)
{
    // Every index in this chain is in range, so range checks cannot stop the walk; it has to be
    // bounded by the number of entries it visits.
    track.events[0].next = 2;   // 2 -> 1 -> 0 -> 2 ...
    EXPECT_EQ(cz_track_valid(&track), 0);
    EXPECT_EQ(cz_event_put(&track, 40, 5, 70, 100), -1);
    play_through();
    EXPECT_EQ(s.channels[0].event_count, 4);
}

TEST_F(DamagedTrack, SelfLinkedEntry)
{
    track.events[2].next = 2;
    EXPECT_EQ(cz_track_valid(&track), 0);
    EXPECT_EQ(cz_event_put(&track, 40, 5, 70, 100), -1);
    play_through();
}

TEST_F(DamagedTrack, InconsistentEntries)
{
    struct Case {
        const char* name;
        void (*damage)(CzChannel&);
    } const cases[] = {
        {"event in another step", [](CzChannel& t) { t.events[1].time = 256 + 20; }},
        {"duration 0", [](CzChannel& t) { t.events[1].duration = 0; }},
        {"duration 0x8001", [](CzChannel& t) { t.events[1].duration = 0x8001; }},
        {"note 128", [](CzChannel& t) { t.events[0].note = 128; }},
        {"velocity 0", [](CzChannel& t) { t.events[0].velocity = 0; }},
        {"velocity 128", [](CzChannel& t) { t.events[3].velocity = 128; }},
        {"entry missing from the chains", [](CzChannel& t) { t.index[1] = 0xFFFF; }},
        {"entry in two chains", [](CzChannel& t) { t.index[1] = 0; }},
        {"count beyond the store", [](CzChannel& t) { t.event_count = 700; }},
    };
    for (const Case& c : cases) {
        // Damage goes into a copy, so cases do not add up. An entry in two chains, for example, is
        // met once from step 0 and again from step 1, while entry 3 is not reached at all.
        CzChannel copy = track;
        c.damage(copy);
        EXPECT_EQ(cz_track_valid(&copy), 0) << c.name;
    }
}

TEST_F(DamagedTrack, CountBeyondTheStoreDoesNotOverrunPlayback)
{
    track.event_count = 0xFFFF;
    // 0xFFFE is below the false count of 0xFFFF and is not the end mark, so a check against
    // event_count alone would let it through; the size of the store has to limit it too.
    track.index[1] = 0xFFFE;
    play_through();
    EXPECT_EQ(cz_event_put(&track, 256 + 1, 5, 70, 100), -1);
}

} // namespace
