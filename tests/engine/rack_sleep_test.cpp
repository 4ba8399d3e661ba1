// Sleeping layers: a rack that lets quiet layers sleep against one that computes
// everything, on the same performance and MIDI.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "rack_fixture.h"

using namespace rackfix;
using orbek::nesko::Layer;

namespace {

// The processor multiplies the rack's output by 4.
const double limit = std::pow(10.0, -140.0 / 20.0) / 4.0;

// Four layers that fall quiet at different times: a dry one, one with a
// resonant moving filter, delays and reverb, one whose delay feeds back above
// the rest limit, and one with drive, cross-fed taps and panning lanes. Lanes
// run on every layer.
Config varied()
{
    Config c = performance();
    c.run = 1;
    c.master = -6.0f;
    for (int i = 0; i < 4; ++i) {
        Layer& l = c.layers[i];
        l.patch = sustainTone(i & 1 ? 3 : 0);
        for (int block = 0; block < 2; ++block)   // a release of about a second
            reinterpret_cast<uint8_t*>(&l.patch)[block * CZ_LINE_STRIDE + CZ_OFF_DCA_END + 3] = 0x80 | 75;
        l.motion = 1;
        for (auto& lane : l.lanes)
            for (int k = 0; k < 32; ++k) lane.values[k] = (k % 3) ? 0.2f : -0.3f;
        for (auto& tap : l.delays) tap.level = tap.feedback = 0.0f;
    }
    Layer& resonant = c.layers[1];
    resonant.filter = 1;
    resonant.resonance = 0.9f;
    resonant.cutoff = 900.0f;
    resonant.lfoAmount = 0.3f;
    resonant.envAmount = 0.5f;
    resonant.delayMod = 0.2f;
    resonant.reverb = 0.6f;
    for (int k = 0; k < 3; ++k) {
        resonant.delays[k].level = 0.4f;
        resonant.delays[k].time = 60.0f + 45.0f * k;
        resonant.delays[k].feedback = 0.5f;
    }
    Layer& ringing = c.layers[2];
    ringing.delays[0].level = 0.5f;
    ringing.delays[0].time = 40.0f;
    ringing.delays[0].feedback = 0.97f;
    Layer& driven = c.layers[3];
    driven.filter = 1;
    driven.type = 1;
    driven.slope = 1;
    driven.drive = 0.6f;
    driven.cross = 0.4f;
    driven.pan = 0.5f;
    for (int k = 0; k < 3; ++k) {
        driven.delays[k].level = 0.3f;
        driven.delays[k].time = 30.0f + 20.0f * k;
        driven.delays[k].feedback = 0.3f;
        driven.delays[k].pan = 0.5f * (k - 1);
    }
    return c;
}

struct Pair {
    std::unique_ptr<Rack> full = makeRack(48000.0, varied());
    std::unique_ptr<Rack> sleeping = makeRack(48000.0, varied());
    std::mt19937 rng{5};
    std::vector<float> fl, fr, sl, sr;
    double worst = 0.0;
    int asleep[4] = {};   // chunks each layer slept through

    Pair()
    {
        full->shortcuts.skipQuietLayers = false;
        for (Rack* r : {full.get(), sleeping.get()}) r->transport(true, true);
    }

    void both(std::initializer_list<uint8_t> bytes)
    {
        send(*full, bytes);
        send(*sleeping, bytes);
    }

    void apply(const Config& c)
    {
        full->apply(c);
        sleeping->apply(c);
    }

    // Renders `seconds` in blocks of random length, comparing as it goes.
    void play(double seconds)
    {
        for (long left = long(seconds * 48000); left > 0;) {
            const int n = 1 + int(rng() % 700);
            fl.resize(n), fr.resize(n), sl.resize(n), sr.resize(n);
            full->render(fl.data(), fr.data(), n);
            sleeping->render(sl.data(), sr.data(), n);
            for (int i = 0; i < n; ++i)
                worst = std::max({worst, double(std::fabs(fl[i] - sl[i])), double(std::fabs(fr[i] - sr[i]))});
            for (int i = 0; i < 4; ++i) asleep[i] += sleeping->runtime[i].sleep.asleep;
            sameClocks();
            left -= n;
        }
    }

    // Everything that moves while a layer sleeps is where the full computation has it.
    void sameClocks()
    {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "layer " << i);
            const Rack::Runtime& a = full->runtime[i];
            const Rack::Runtime& b = sleeping->runtime[i];
            ASSERT_EQ(a.write, b.write);
            ASSERT_EQ(a.lfoPhase, b.lfoPhase);
            ASSERT_EQ(a.envelope, b.envelope);
            ASSERT_EQ(a.cutoff, b.cutoff);
            ASSERT_EQ(a.gain, b.gain);
            for (int k = 0; k < 3; ++k) ASSERT_EQ(a.tapTime[k], b.tapTime[k]);
            for (int j = 0; j < orbek::nesko::laneCount; ++j) {
                ASSERT_EQ(a.lanePosition[j], b.lanePosition[j]);
                ASSERT_EQ(a.laneOutput[j], b.laneOutput[j]);
                ASSERT_EQ(full->laneStep[i][j], sleeping->laneStep[i][j]);
            }
            const orbek::Engine& x = *full->engines[i];
            const orbek::Engine& y = *sleeping->engines[i];
            ASSERT_EQ(x.position, y.position);
            ASSERT_EQ(x.produced, y.produced);
            ASSERT_EQ(x.core.tick_count, y.core.tick_count);
            ASSERT_EQ(x.core.frame_phase, y.core.frame_phase);
            ASSERT_EQ(x.core.vibrato_clock, y.core.vibrato_clock);
            ASSERT_EQ(x.effects.history_pos, y.effects.history_pos);
            ASSERT_EQ(x.effects.tank_a1_pos, y.effects.tank_a1_pos);
            ASSERT_EQ(x.effects.tank_lfo[1], y.effects.tank_lfo[1]);
        }
    }
};

TEST(RackSleep, SleepingLayersStayWithin140dBOfTheFullComputation)
{
    Pair pair;
    Config c = varied();
    for (int round = 0; round < 2; ++round) {
        for (uint8_t note : {48, 55, 62}) pair.both({0x90, uint8_t(note + round), 100});
        pair.play(0.8);
        pair.both({0xB0, 64, 127});
        for (uint8_t note : {48, 55, 62}) pair.both({0x80, uint8_t(note + round), 0});
        pair.play(0.3);
        pair.both({0xB0, 64, 0});
        pair.play(9.0);
        // Settings change while layers sleep: a tap feeding back above the
        // rest limit, a moved filter, another tempo for the lanes.
        c.layers[3].delays[1].feedback = round == 0 ? 0.99f : 0.3f;
        c.layers[1].cutoff = round == 0 ? 2500.0f : 700.0f;
        c.tempo = round == 0 ? 140.0f : 96.0f;
        pair.apply(c);
        pair.play(4.0);
    }
    EXPECT_LT(pair.worst, limit);
    // The dry layer, the resonant one and the driven one slept for a while; the
    // ringing one never became quiet enough.
    for (int i : {0, 1, 3}) EXPECT_GT(pair.asleep[i], 100) << "layer " << i;
    EXPECT_EQ(pair.asleep[2], 0);
}

TEST(RackSleep, AnUntouchedRackSleepsAndWakesExactly)
{
    Pair pair;
    pair.play(0.05);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(pair.sleeping->runtime[i].sleep.asleep) << "layer " << i;
    EXPECT_EQ(pair.worst, 0.0);
    // Nothing ever sounded, so every state is exactly zero and waking loses nothing.
    pair.both({0x90, 60, 100});
    pair.play(1.0);
    EXPECT_EQ(pair.worst, 0.0);
    float loudest = 0.0f;
    for (float v : pair.fl) loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 1e-3f);
}

// Layers that stay asleep go through the chunk together (engines' read
// positions and LFO clocks side by side) or one after the other: the same
// output and the same clocks, bit for bit, at the core's rate (no read position
// walk) and another, with layers whose LFO moves the cutoff and layers whose
// LFO moves nothing (their clocks alone run), while settings change.
TEST(RackSleep, SleepersTogetherMatchOneAfterAnother)
{
    for (double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        Config c = varied();
        c.layers[0].motion = c.layers[2].motion = 0;
        for (int i = 0; i < 4; ++i) c.layers[i].lfoRate = 0.7f + 1.9f * float(i);
        auto together = makeRack(rate, c);
        auto apart = makeRack(rate, c);
        apart->shortcuts.sleepersTogether = false;
        std::mt19937 rng{11};
        std::vector<float> tl, tr, al, ar;
        int asleep[4] = {};
        const auto play = [&](double seconds) {
            for (long left = long(seconds * rate); left > 0;) {
                const int n = 1 + int(rng() % 300);
                for (auto* v : {&tl, &tr, &al, &ar}) v->resize(n);
                together->render(tl.data(), tr.data(), n);
                apart->render(al.data(), ar.data(), n);
                ASSERT_EQ(0, std::memcmp(tl.data(), al.data(), n * sizeof(float)));
                ASSERT_EQ(0, std::memcmp(tr.data(), ar.data(), n * sizeof(float)));
                for (int i = 0; i < 4; ++i) {
                    SCOPED_TRACE(testing::Message() << "layer " << i);
                    const Rack::Runtime& a = apart->runtime[i];
                    const Rack::Runtime& b = together->runtime[i];
                    asleep[i] += b.sleep.asleep;
                    ASSERT_EQ(a.sleep.asleep, b.sleep.asleep);
                    ASSERT_EQ(a.write, b.write);
                    ASSERT_EQ(a.lfoPhase, b.lfoPhase);
                    ASSERT_EQ(a.envelope, b.envelope);
                    ASSERT_EQ(a.cutoff, b.cutoff);
                    ASSERT_EQ(a.gain, b.gain);
                    const orbek::Engine& x = *apart->engines[i];
                    const orbek::Engine& y = *together->engines[i];
                    ASSERT_EQ(x.position, y.position);
                    ASSERT_EQ(x.produced, y.produced);
                    ASSERT_EQ(x.counter, y.counter);
                    ASSERT_EQ(0, std::memcmp(&x.core, &y.core, sizeof x.core));
                    ASSERT_EQ(0, std::memcmp(&x.effects, &y.effects, sizeof x.effects));
                }
                left -= n;
            }
        };
        for (int round = 0; round < 3; ++round) {
            for (Rack* r : {together.get(), apart.get()}) {
                send(*r, {0x90, uint8_t(50 + round), 100});
                send(*r, {0x80, uint8_t(50 + round), 0});
            }
            play(3.0);
            // Settings that move sleeping layers' clocks and smoothers, and one
            // that wakes a layer (feedback above the rest limit).
            c.layers[0].lfoRate = round == 1 ? 6.5f : 0.3f;
            c.layers[0].lfoAmount = round == 1 ? 0.4f : 0.0f;
            c.layers[2].cutoff = round == 0 ? 3000.0f : 800.0f;
            c.layers[3].delays[1].feedback = round == 0 ? 0.99f : 0.3f;
            c.tempo = round == 1 ? 150.0f : 100.0f;
            together->apply(c);
            apart->apply(c);
            play(2.0);
        }
        for (int i = 0; i < 4; ++i) EXPECT_GT(asleep[i], 100) << "layer " << i;
    }
}

} // namespace
