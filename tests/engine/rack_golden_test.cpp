// The rack's exact output for busy performances, as fingerprints: any change in
// how the layers' chains are planned or run that moves a single bit of the
// output or of a layer's state shows here, including in the parts the chunk
// passes and the frame-by-frame chain share (the envelope, LFO, smoothers,
// filter tuning, delay read positions and gains).
//
// The expected fingerprints were made by running this test on the rack as it
// was when the test was written (the figure a failure prints is the one this
// code makes). They pin that exact sound: change them only with a deliberate
// change of sound, never to make a speed-up pass. They hold for this compiler's
// floating point (no fused multiply-adds) and the C library's sin, tan, exp2
// and expm1.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rack_fixture.h"

using namespace rackfix;
using orbek::nesko::Layer;

namespace {

// FNV-1a, 64 bits, over raw bytes.
struct Fingerprint {
    uint64_t value = 0xcbf29ce484222325ull;

    void bytes(const void* data, size_t count)
    {
        const auto* b = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < count; ++i) value = (value ^ b[i]) * 0x100000001b3ull;
    }
    template <typename T>
    void add(const T& v)
    {
        bytes(&v, sizeof v);
    }
};

// Every state of a layer that carries on into later output (the kept
// coefficients aside: they only spare work).
void addLayer(Fingerprint& f, const Rack::Runtime& r)
{
    for (const auto& tap : r.delays)
        for (const auto& line : tap) f.bytes(line.data(), line.size() * sizeof(float));
    f.add(r.write);
    f.add(r.envelope);
    f.add(r.lfoPhase);
    f.add(r.stage);
    for (const auto& s : r.filters) {
        f.add(s.ic1eq);
        f.add(s.ic2eq);
    }
    f.add(r.toneState);
    f.add(r.dcInput);
    f.add(r.dcState);
    f.add(r.tapTime);
    f.add(r.tapLevel);
    f.add(r.tapPan);
    f.add(r.tapFeedback);
    f.add(r.laneOutput);
    const float smoothed[] = {r.cross,  r.delayMod, r.tone,  r.filterMix, r.gain,    r.pan,  r.cutoff,
                              r.resonance, r.highpass, r.drive, r.balance,  r.space};
    f.add(smoothed);
    const int sleep[] = {r.sleep.asleep, r.sleep.exact, r.sleep.quietWrites, r.sleep.silentWrites};
    f.add(sleep);
}

enum Scene {
    moving,    // filters swept by LFO and envelope, free taps with delay modulation
    synced,    // synced taps, no delay modulation: the tap times settle
    plain,     // one plain layer, as a new performance: nearly everything holds still
    sleeping,  // the notes end and the layers fall asleep, then a note wakes them
};

struct Case {
    const char* name;
    double rate;
    int block;
    Scene scene;
    bool frameByFrame;
    uint64_t expected;
};

Config scene(Scene s)
{
    Config c = performance();
    c.run = 1;
    c.master = -3.0f;
    c.tempo = 133.0f;
    for (int i = 0; i < 4; ++i) {
        Layer& l = c.layers[i];
        l.patch = sustainTone(i & 1 ? 3 : 0);
        l.filter = 1;
        l.type = i;
        l.slope = i < 2 ? 1 : 0;
        l.cutoff = 400.0f + 1100.0f * i;
        l.resonance = 0.25f + 0.2f * i;
        l.highpass = 30.0f + 40.0f * i;
        l.drive = i == 2 ? 0.0f : 0.4f;
        l.envAmount = 0.6f - 0.3f * i;
        l.lfoAmount = 0.25f;
        l.lfoRate = 2.0f + i;
        l.attack = 0.01f + 0.05f * i;
        l.decay = 0.1f + 0.1f * i;
        l.release = 0.2f;
        l.cross = 0.2f * i;
        l.delayMod = 0.15f;
        l.tone = 1500.0f + 3000.0f * i;
        l.pan = 0.3f * (i - 1.5f);
        l.motion = 1;
        for (int j = 0; j < orbek::nesko::laneCount; ++j) {
            auto& lane = l.lanes[j];
            lane.mode = j % 4;
            lane.smooth = 0.05f * j;
            lane.length = 3 + j;
            for (int k = 0; k < 32; ++k) lane.values[k] = (k + j) % 3 ? 0.25f : -0.35f;
        }
        for (int t = 0; t < 3; ++t) {
            l.delays[t].time = 20.0f + 45.0f * t + 10.0f * i;
            l.delays[t].level = 0.3f + 0.1f * t;
            l.delays[t].pan = 0.5f * (t - 1);
            l.delays[t].feedback = t == 1 ? 1.08f : 0.4f;
        }
    }
    switch (s) {
    case moving:
        break;
    case synced:
        for (Layer& l : c.layers) {
            l.delayMod = 0.0f;
            for (int t = 0; t < 3; ++t) {
                l.delays[t].sync = 1;
                l.delays[t].time = 0.25f * (t + 1);
            }
        }
        break;
    case plain: {
        const Config fresh;
        for (int i = 0; i < 4; ++i) {
            const CzPatch tone = c.layers[i].patch;
            c.layers[i] = fresh.layers[i];
            c.layers[i].patch = tone;
            c.layers[i].enabled = i == 0;
        }
        break;
    }
    case sleeping:
        for (Layer& l : c.layers) {
            for (int block = 0; block < 2; ++block)   // a release of about a second
                reinterpret_cast<uint8_t*>(&l.patch)[block * CZ_LINE_STRIDE + CZ_OFF_DCA_END + 3] = 0x80 | 75;
            l.motion = 0;
            for (auto& tap : l.delays) tap.feedback = 0.3f;
        }
        break;
    }
    return c;
}

// Changes of every kind of setting while notes sound, so every smoother moves and settles.
void change(Config& c)
{
    c.morph = 0.3f;
    c.brightness = 0.5f;
    c.movement = 0.6f;
    c.space = 0.7f;
    c.tempo = 100.0f;
    for (int i = 0; i < 4; ++i) {
        Layer& l = c.layers[i];
        l.cutoff *= 1.7f;
        l.resonance = 0.9f - 0.2f * i;
        l.highpass += 100.0f;
        l.drive = i == 1 ? 0.0f : 0.8f;
        l.cross = 0.5f;
        l.tone = 800.0f + 500.0f * i;
        l.pan = -l.pan;
        l.volume = 0.5f;
        l.balance = 0.4f;
        for (int t = 0; t < 3; ++t) {
            l.delays[t].time *= 1.5f;
            l.delays[t].level = 0.6f - 0.1f * t;
            l.delays[t].pan = -l.delays[t].pan;
            l.delays[t].feedback *= 0.8f;
        }
    }
    c.layers[0].filter = !c.layers[0].filter;   // its blend glides through partly filtered frames
    c.layers[3].type = 1;
    c.layers[3].slope = 1;
    c.layers[2].enabled = 0;
    c.layers[1].solo = 1;
}

uint64_t fingerprint(const Case& k)
{
    Config c = scene(k.scene);
    const std::unique_ptr<Rack> rack = makeRack(k.rate, c);
    rack->shortcuts.frameByFrame = k.frameByFrame;
    Fingerprint f;
    std::vector<float> left(static_cast<size_t>(k.block)), right(static_cast<size_t>(k.block));
    const auto play = [&](double seconds) {
        const int total = static_cast<int>(seconds * k.rate);
        for (int done = 0; done < total; done += k.block) {
            rack->render(left.data(), right.data(), k.block);
            f.bytes(left.data(), left.size() * sizeof(float));
            f.bytes(right.data(), right.size() * sizeof(float));
        }
    };
    const auto notes = [&](uint8_t status, uint8_t velocity) {
        for (uint8_t note : {45, 52, 60, 67}) send(*rack, {status, note, velocity});
    };
    rack->transport(true, true);
    notes(0x90, 110);
    play(0.3);
    change(c);
    rack->apply(c);
    play(0.3);
    c.layers[1].solo = 0;
    c.layers[2].enabled = 1;
    rack->apply(c);
    notes(0x80, 0);
    play(k.scene == sleeping ? 5.5 : 0.4);
    // Layer 0's filter was switched off with its states ringing, which keeps it awake.
    if (k.scene == sleeping)
        for (int i = 1; i < 4; ++i)
            EXPECT_TRUE(rack->runtime[i].sleep.asleep) << k.name << ": layer " << i << " stayed awake";
    send(*rack, {0x90, 72, 90});
    play(0.2);
    f.add(rack->masterGain);
    for (const auto& r : rack->runtime) addLayer(f, r);
    return f.value;
}

const Case cases[] = {
    {"Moving8k", 8000.0, 17, moving, false, 0xddc384f32ab7ea9dull},
    {"Moving44k", 44100.0, 1, moving, false, 0x363458eca9c9dd82ull},
    {"Moving48k", 48000.0, 256, moving, false, 0xccaf521047c8dc23ull},
    {"Moving96k", 96000.0, 17, moving, false, 0xd07d51c8128e6084ull},
    {"MovingFrameByFrame48k", 48000.0, 17, moving, true, 0xdb3bab764996ba12ull},
    {"Synced44k", 44100.0, 256, synced, false, 0xe2715db23f30ce1cull},
    {"Synced96k", 96000.0, 1, synced, false, 0xd1f13bc062323b3eull},
    {"Plain48k", 48000.0, 256, plain, false, 0x80aa60cab230a8b5ull},
    {"Plain44k", 44100.0, 17, plain, false, 0x8ae5001511243feaull},
    {"PlainFrameByFrame8k", 8000.0, 1, plain, true, 0x1d766a64a58a7617ull},
    {"Sleeping8k", 8000.0, 17, sleeping, false, 0xc567fe581c53060dull},
    {"Sleeping48k", 48000.0, 256, sleeping, false, 0x31ed63546158fb1cull},
};

TEST(RackGolden, BusyPerformancesKeepTheirExactOutput)
{
#if !(defined(__GLIBC__) && defined(__x86_64__))
    GTEST_SKIP() << "the fingerprints are those of glibc's maths library on x86-64";
#endif
    for (const Case& k : cases) {
        const uint64_t got = fingerprint(k);
        EXPECT_EQ(got, k.expected) << k.name << ": 0x" << std::hex << got;
    }
}

} // namespace
