// The arpeggiator: patterns, clocking in both modes, hold, gate and reconfiguration.
#include "core/cz_sequencer.h"
#include "core/sequencer/hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The arguments follow the field order of CzArpConfig. The defaults equal what cz_init leaves in
// the arpeggiator, so config(0) asks for its starting state and a test spells out just the fields
// it varies.
CzArpConfig config(uint8_t mode, uint8_t division = 1, uint8_t octaves = 1, uint8_t gate = 60, uint8_t hold = 0,
                   uint8_t channel = 0)
{
    return CzArpConfig{mode, division, octaves, gate, hold, channel};
}

class Arp : public ::testing::Test {
protected:
    // owner must stay declared before s: members are initialised in declaration order, and the
    // reference binds to what owner points at.
    std::unique_ptr<CzState> owner = std::make_unique<CzState>();
    CzState& s = *owner;

    void SetUp() override
    {
        cz_init(&s);
        // Set after cz_init so that the init cannot overwrite it. The tick counts in the internal
        // clock test hold for 120 BPM only.
        s.tempo = 120;
        s.channel_mode = 2;
    }

    void midi(std::initializer_list<uint8_t> bytes)
    {
        std::vector<uint8_t> m(bytes);
        cz_midi(&s, m.data(), unsigned(m.size()));
    }

    void configure(const CzArpConfig& c) { cz_arp_configure(&s, &c); }
    void press(unsigned key, unsigned channel = 0) { midi({uint8_t(0x90 | channel), uint8_t(key), 100}); }
    void lift(unsigned key, unsigned channel = 0) { midi({uint8_t(0x80 | channel), uint8_t(key), 0}); }

    // Notes played over MIDI clocks (synchronised mode), until `n` are played.
    std::vector<unsigned> clocked(size_t n)
    {
        // Sends one clock at a time and takes a change of the played counter as a new note, so a
        // note that repeats the last pitch is still seen. It returns on the very clock that starts
        // note n, which leaves that note sounding for the caller to check. At six clocks a note,
        // with the first one pending, n notes take 1 + 6 * (n - 1) clocks. The guard turns a
        // stalled arpeggiator into a short list and a failed comparison instead of an endless
        // loop.
        std::vector<unsigned> notes;
        uint32_t played = s.arp.played;
        for (int guard = 0; guard < 10000 && notes.size() < n; ++guard) {
            midi({0xF8});
            if (s.arp.played != played) {
                played = s.arp.played;
                notes.push_back(s.arp.note);
            }
        }
        return notes;
    }

    const CzVoice* live_voice(unsigned channel, unsigned note) const
    {
        // A match says that the voice exists, not that its note is still held: a released voice
        // can stay active with its gate at 0. That is why gated() looks at the gate as well.
        for (const CzVoice& v : s.voices)
            if (v.active && v.live && v.channel == channel && v.note == note) return &v;
        return nullptr;
    }

    bool gated(unsigned channel, unsigned note) const
    {
        const CzVoice* v = live_voice(channel, note);
        return v && v->gate;
    }
};

// One pattern and the notes it must give. The length of notes also sets how many are played, so a
// list has to run past the end of the cycle to show where it wraps.
struct PatternCase {
    const char* name;
    uint8_t mode;
    uint8_t octaves;
    std::vector<unsigned> keys;   // in the order pressed
    std::vector<unsigned> notes;
};

TEST_F(Arp, PatternsOfEveryModeOverOneToThreeOctaves)
{
    // Up and down plays neither turning point twice: six notes give a cycle of 2 * 6 - 2 = 10, so
    // the eleventh note is 60 again. An octave copy above 127 is replaced by the key itself, note
    // by note: over three octaves 100 gives 100, 112, 124, while 120 would give 132 and stays 120.
    const PatternCase cases[] = {
        {"up 1", 1, 1, {60, 64, 67}, {60, 64, 67, 60, 64, 67}},
        {"up 2", 1, 2, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 60}},
        {"up 3", 1, 3, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 84, 88, 91, 60}},
        {"up sorts the keys", 1, 1, {67, 60, 64}, {60, 64, 67, 60}},
        {"down 1", 2, 1, {60, 64, 67}, {67, 64, 60, 67}},
        {"down 2", 2, 2, {60, 64, 67}, {79, 76, 72, 67, 64, 60, 79}},
        {"down 3", 2, 3, {60}, {84, 72, 60, 84}},
        {"up and down 2", 3, 2, {60, 64, 67}, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64}},
        {"up and down 3", 3, 3, {60, 64}, {60, 64, 72, 76, 84, 88, 84, 76, 72, 64, 60, 64}},
        {"up and down of two notes", 3, 2, {60}, {60, 72, 60, 72}},
        {"up and down of one note", 3, 1, {60}, {60, 60, 60}},
        {"as played 1", 5, 1, {67, 60, 64}, {67, 60, 64, 67}},
        {"as played 2", 5, 2, {67, 60, 64}, {67, 60, 64, 79, 72, 76, 67}},
        {"as played 3", 5, 3, {64, 60}, {64, 60, 76, 72, 88, 84, 64}},
        {"above 127 falls back to the key", 1, 2, {120}, {120, 120, 120}},
        {"fallback per note", 1, 3, {100, 120}, {100, 120, 112, 120, 124, 120, 100}},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh state, so no keys or pattern position carry over; sync has
        // to be set again after it.
        cz_init(&s);
        s.sync = 1;
        configure(config(c.mode, 1, c.octaves));
        for (unsigned key : c.keys) press(key);
        EXPECT_EQ(clocked(c.notes.size()), c.notes);
    }
}

TEST_F(Arp, RandomModeDrawsFromTheXorshiftGenerator)
{
    // Three keys over two octaves make six candidates in rising order, and each note is candidate
    // x % 6 after one step of the generator. The seed, the shifts 13, 17 and 5 and the order of
    // the candidates are all pinned here, so a change to any of them alters the expected notes.
    s.sync = 1;
    configure(config(4, 1, 2));
    for (unsigned key : {60, 64, 67}) press(key);
    const unsigned pattern[6] = {60, 64, 67, 72, 76, 79};
    uint32_t x = 0x41525031;
    std::vector<unsigned> expected;
    for (int i = 0; i < 40; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        expected.push_back(pattern[x % 6]);
    }
    EXPECT_EQ(clocked(40), expected);
    // Equal states after 40 notes show that one number is drawn per note and that neither
    // configuring nor pressing keys uses any up.
    EXPECT_EQ(s.arp.random, x);
}

TEST_F(Arp, PlayedNotesAreLiveVoicesOnTheArpeggiatorsChannel)
{
    s.sync = 1;
    configure(config(1, 1, 1, 60, 0, 2));
    press(62, 2);
    EXPECT_EQ(live_voice(2, 62), nullptr) << "keys do not play directly";
    // The key waits for the next clock; pending marks that the first note is due then, without a
    // full division going by.
    EXPECT_EQ(s.arp.pending, 1);
    clocked(1);
    const CzVoice* v = live_voice(2, 62);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->gate, 1);
    EXPECT_EQ(v->track, 0);
    EXPECT_EQ(s.arp.sounding, 1);
    EXPECT_EQ(s.arp.played, 1u);
    press(50, 0);
    EXPECT_NE(live_voice(0, 50), nullptr) << "other channels play as usual";
}

// Gate in synchronised mode: the clock (counted from the note) at which it is released.
TEST_F(Arp, GateReleasesTheNoteAtItsShareOfTheDivisionInSynchronisedMode)
{
    // The release clock is the gate's share of the period, rounded up: 60 % of 6 clocks is 3.6, so
    // clock 4; 10 % is 0.6, so clock 1. At 90 % of 6 it is clock 6, the same one that starts the
    // next note.
    struct Case {
        uint8_t division;
        uint8_t gate;
        int release_clock;
        int period;
    } const cases[] = {{1, 90, 6, 6}, {1, 50, 3, 6}, {1, 60, 4, 6}, {1, 10, 1, 6},
                       {0, 50, 6, 12}, {2, 90, 3, 3}, {3, 40, 4, 8}, {4, 75, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "division " << int(c.division) << " gate " << int(c.gate));
        cz_init(&s);
        s.sync = 1;
        configure(config(1, c.division, 1, c.gate));
        press(60);
        // A second key makes the next note a different pitch, so the release of 60 and the start
        // of 64 can be told apart even when they share a clock.
        press(64);
        midi({0xF8});   // the first key plays at the next clock
        ASSERT_TRUE(gated(0, 60));
        for (int clock = 1; clock <= c.period; ++clock) {
            midi({0xF8});
            EXPECT_EQ(gated(0, 60), clock < c.release_clock) << "clock " << clock;
            EXPECT_EQ(gated(0, 64), clock == c.period) << "clock " << clock;
        }
    }
}

TEST_F(Arp, InternalClockPlaysADivisionAtTheTempo)
{
    // Sixteenths at 120 BPM: 5000 ticks a note; gate 60 releases after 3000.
    configure(config(1, 1, 1, 60));
    press(60);
    press(64);
    // The pending note starts on this first tick, and the tick already counts towards the
    // division. The release therefore falls on tick 3000 and the second note on tick 5000, not one
    // later.
    arp_tick(&s);
    ASSERT_TRUE(gated(0, 60));
    for (int tick = 2; tick < 3000; ++tick) arp_tick(&s);
    EXPECT_TRUE(gated(0, 60));
    arp_tick(&s);   // tick 3000
    EXPECT_FALSE(gated(0, 60));
    for (int tick = 3001; tick < 5000; ++tick) arp_tick(&s);
    EXPECT_EQ(s.arp.played, 1u);
    arp_tick(&s);   // tick 5000
    EXPECT_EQ(s.arp.played, 2u);
    EXPECT_TRUE(gated(0, 64));
}

TEST_F(Arp, RendererClocksTheArpeggiator)
{
    configure(config(1, 1, 1, 60));
    press(60);
    // The buffer is sized for six values per frame.
    std::vector<int32_t> out(6 * 5513);
    // 5513 frames hold 5000 ticks: the pending note at the first, the next at the 5000th.
    cz_render_samples(&s, out.data(), 5513);
    EXPECT_EQ(s.arp.played, 2u);
}

TEST_F(Arp, ReleasingAllKeysStopsThePattern)
{
    s.sync = 1;
    configure(config(1));
    press(60);
    press(64);
    // Plays 60, 64, 60, so the pattern is under way with a note sounding when the keys are lifted.
    clocked(3);
    lift(64);
    EXPECT_EQ(s.arp.count, 1);
    lift(60);
    EXPECT_EQ(s.arp.count, 0);
    EXPECT_EQ(s.arp.sounding, 0);
    EXPECT_EQ(s.arp.pending, 0);
    EXPECT_FALSE(gated(0, 60) || gated(0, 64));
    const uint32_t played = s.arp.played;
    // Twenty clocks span more than three divisions of six, so a pattern that was still running
    // would have played again.
    for (int i = 0; i < 20; ++i) midi({0xF8});
    EXPECT_EQ(s.arp.played, played);
}

TEST_F(Arp, HoldKeepsThePatternAndTheNextKeyStartsANewOne)
{
    s.sync = 1;
    configure(config(1, 1, 1, 60, 1));
    press(60);
    press(64);
    lift(60);
    lift(64);
    EXPECT_EQ(s.arp.count, 2);
    EXPECT_EQ(clocked(4), (std::vector<unsigned>{60, 64, 60, 64}));
    // With hold on, a key pressed while no other is down replaces the pattern instead of joining
    // it. The velocities of the old keys are cleared too, which the check on key 60 shows.
    press(67);
    EXPECT_EQ(s.arp.count, 1);
    EXPECT_EQ(s.arp.velocity[60], 0);
    EXPECT_EQ(clocked(2), (std::vector<unsigned>{67, 67}));
    press(70);   // a key still down: added to the pattern
    EXPECT_EQ(s.arp.count, 2);
}

TEST_F(Arp, SwitchingHoldOffDropsTheKeysNoLongerDown)
{
    s.sync = 1;
    configure(config(1, 1, 1, 60, 1));
    press(60);
    press(64);
    press(67);
    lift(60);
    lift(67);
    // Only 64 is still down. Turning hold off has to drop 60 and 67 at once, since their key-up
    // messages have already gone by and will not come again.
    configure(config(1, 1, 1, 60, 0));
    EXPECT_EQ(s.arp.count, 1);
    EXPECT_EQ(s.arp.order[0], 64);
    EXPECT_EQ(clocked(2), (std::vector<unsigned>{64, 64}));
}

TEST_F(Arp, RepeatedKeyKeepsItsPlaceAndTakesTheNewVelocity)
{
    s.sync = 1;
    configure(config(5));
    press(67);
    press(60);
    // Key 67 is struck again without being lifted, at 33 instead of the 100 that press() sends. As
    // played mode makes its place in the order matter.
    midi({0x90, 67, 33});
    EXPECT_EQ(s.arp.count, 2);
    EXPECT_EQ(s.arp.order[0], 67);
    EXPECT_EQ(s.arp.velocity[67], 33);
}

TEST_F(Arp, IdenticalConfigurationChangesNothing)
{
    s.sync = 1;
    configure(config(3, 1, 2));
    press(60);
    press(64);
    clocked(3);
    // One clock past the note puts the timer in the middle of a division, so a restart would show
    // up in the comparison. The gate of 60 % lasts until the fourth clock, so the note is still
    // on.
    midi({0xF8});
    const CzArp before = s.arp;
    configure(config(3, 1, 2));
    EXPECT_EQ(std::memcmp(&before, &s.arp, sizeof before), 0);
    EXPECT_TRUE(gated(0, s.arp.note));
}

TEST_F(Arp, ChangingTheDivisionKeepsThePattern)
{
    s.sync = 1;
    configure(config(1, 1, 1));
    press(60);
    press(64);
    press(67);
    // Leaves 64 sounding with the pattern partway through, so both the release and the return to
    // step 0 can be seen.
    clocked(2);
    configure(config(1, 0, 1));
    EXPECT_EQ(s.arp.count, 3);
    EXPECT_EQ(s.arp.step, 0);
    EXPECT_EQ(s.arp.pending, 1);
    EXPECT_EQ(s.arp.sounding, 0);
    EXPECT_FALSE(gated(0, 64)) << "the sounding note is released";
    // The keys survive the change and play from the start, now at twelve clocks a note instead of
    // six.
    EXPECT_EQ(clocked(3), (std::vector<unsigned>{60, 64, 67}));
}

TEST_F(Arp, MovingToAnotherChannelReleasesTheOldChannelAndEmptiesThePattern)
{
    s.sync = 1;
    press(40, 1);   // a live note on the new channel before the move
    configure(config(1));
    press(60);
    press(64);
    clocked(2);
    ASSERT_TRUE(gated(0, 64));
    // Keys 60 and 64 are still down here, yet the pattern is emptied: they belong to the old
    // channel and must not play on the new one.
    configure(config(1, 1, 1, 60, 0, 1));
    EXPECT_EQ(s.arp.count, 0);
    EXPECT_EQ(s.arp.channel, 1);
    EXPECT_EQ(s.arp.pending, 0);
    for (const CzVoice& v : s.voices) {
        if (v.active && v.channel == 0) {
            EXPECT_EQ(v.gate, 0);
        }
    }
    EXPECT_TRUE(gated(1, 40)) << "only the channel it leaves is released";
}

TEST_F(Arp, SwitchingOnOrOffReleasesTheChannelsLiveNotes)
{
    press(50);
    press(52, 3);
    // Key 50 was played directly before the arpeggiator took the channel over. The switch has to
    // release it; channel 3 is not involved and keeps its note.
    configure(config(2));
    EXPECT_FALSE(gated(0, 50));
    EXPECT_TRUE(gated(3, 52));
    s.sync = 1;
    press(60);
    clocked(1);
    ASSERT_TRUE(gated(0, 60));
    configure(config(0));
    EXPECT_FALSE(gated(0, 60));
    EXPECT_EQ(s.arp.count, 0);
    press(61);
    EXPECT_TRUE(gated(0, 61)) << "switched off: keys play directly again";
}

TEST_F(Arp, OutOfRangeConfigurationIsIgnored)
{
    // Each entry has one field just outside its range: mode 0 to 5, division 0 to 4, octaves 1 to
    // 3, gate 10 to 90, hold 0 or 1, channel 0 to 4. Most ask for mode 1, so a configuration that
    // was taken over in part would show as a changed mode.
    const CzArpConfig bad[] = {config(6), config(1, 5), config(1, 1, 0), config(1, 1, 4), config(1, 1, 1, 9),
                               config(1, 1, 1, 91), config(1, 1, 1, 60, 2), config(1, 1, 1, 60, 0, 5)};
    for (const CzArpConfig& c : bad) {
        configure(c);
        EXPECT_EQ(s.arp.mode, 0);
        EXPECT_EQ(s.arp.division, 1);
        EXPECT_EQ(s.arp.octaves, 1);
        EXPECT_EQ(s.arp.gate, 60);
        EXPECT_EQ(s.arp.hold, 0);
        EXPECT_EQ(s.arp.channel, 0);
    }
    cz_arp_configure(&s, nullptr);
    // The largest accepted value of each field, to show that the limits themselves are inside the
    // range.
    configure(config(5, 4, 3, 90, 1, 4));
    EXPECT_EQ(s.arp.mode, 5);
    EXPECT_EQ(s.arp.division, 4);
    EXPECT_EQ(s.arp.channel, 4);
}

TEST_F(Arp, AllSoundOffAndPanicEmptyThePattern)
{
    s.sync = 1;
    configure(config(1));
    press(60);
    clocked(1);
    midi({0xB0, 120, 0});
    EXPECT_EQ(s.arp.count, 0);
    EXPECT_EQ(s.arp.sounding, 0);
    // The pattern starts again without a new configure(), so all sound off must clear the keys and
    // leave the settings alone.
    press(62);
    clocked(1);
    cz_panic(&s);
    EXPECT_EQ(s.arp.count, 0);
    EXPECT_EQ(s.arp.velocity[62], 0);
    EXPECT_EQ(s.arp.mode, 1) << "the configuration stays";
}

TEST_F(Arp, ArpeggiatedNotesAreRecorded)
{
    s.sync = 1;
    configure(config(1, 1, 2));
    midi({0xF4, 1});
    midi({0xFA});
    press(60);
    clocked(3);   // one per six clocks; the MIDI clock also steps the sequencer
    ASSERT_EQ(s.channels[0].event_count, 3);
    EXPECT_EQ(s.channels[0].events[0].note, 60);
    EXPECT_EQ(s.channels[0].events[1].note, 72);
    EXPECT_EQ(s.channels[0].events[2].note, 60);
    // Time counts 256 units a step. The second note comes six clocks after the first, and 6 x 400
    // 000 / 9375 = 256, exactly the start of step 1.
    EXPECT_EQ(s.channels[0].events[1].time, 1 * 256 + 0);
    // Gate 60 releases it at the fifth clock, when the step position is 4 x 400 000 / 9375.
    EXPECT_EQ(s.channels[0].events[0].duration, 170);
}

} // namespace
