// Engines make the core frames of a whole render call at once while a held
// note sounds and nothing can reach them before the call ends, and layers that
// sleep through a call at rest move their clocks once, at its end. Against the
// same rack rendering chunk by chunk, the output, the cores, the effects and
// the layers' sleep and clocks stay the same bit for bit, block after block,
// through held chords, moving motion values, pedals, releases, tones that end
// while held, layers asleep beside a sounding one, and active sensing.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Performances.h"
#include "rack_fixture.h"

using namespace rackfix;
using orbek::nesko::lanePitch;
using orbek::nesko::laneTimbre;

namespace {

struct AheadCase {
    const char* name;
    double rate;
};

const AheadCase aheadCases[] = {{"At44k", 44100.0}, {"At48k", 48000.0}, {"At96k", 96000.0}};

// sustainTone() without its sustain step: it falls to nothing and ends with the key still down.
CzPatch fadingTone()
{
    CzPatch p = sustainTone();
    uint8_t* b = reinterpret_cast<uint8_t*>(&p);
    for (int block = 0; block < 2; ++block) b[block * CZ_LINE_STRIDE + CZ_OFF_DCA_END + 2] = 127;
    return p;
}

void expectSameEngines(const Rack& a, const Rack& b)
{
    for (int i = 0; i < 4; ++i) {
        const orbek::Engine& x = *a.engines[i];
        const orbek::Engine& y = *b.engines[i];
        SCOPED_TRACE(testing::Message() << "layer " << i);
        EXPECT_EQ(std::memcmp(&x.core, &y.core, sizeof x.core), 0);
        EXPECT_EQ(std::memcmp(&x.effects, &y.effects, sizeof x.effects), 0);
        EXPECT_EQ(x.position, y.position);
        EXPECT_EQ(x.produced, y.produced);
        EXPECT_EQ(x.counter, y.counter);
        EXPECT_EQ(x.quietFrames, y.quietFrames);
        EXPECT_EQ(x.stockEnd - x.stockNext, 0) << "frames made ahead outlive the call";
        const orbek::nesko::Rack::Runtime& p = a.runtime[i];
        const orbek::nesko::Rack::Runtime& q = b.runtime[i];
        EXPECT_EQ(p.sleep.asleep, q.sleep.asleep);
        EXPECT_EQ(p.write, q.write);
        EXPECT_EQ(std::memcmp(&p.lfoPhase, &q.lfoPhase, sizeof p.lfoPhase), 0);
        EXPECT_EQ(p.sleep.quietWrites, q.sleep.quietWrites);
        EXPECT_EQ(p.pan, q.pan);
        EXPECT_EQ(p.gain, q.gain);
        EXPECT_EQ(p.sleep.silentWrites, q.sleep.silentWrites);
    }
}

class RackAhead : public testing::TestWithParam<AheadCase> {};

TEST_P(RackAhead, MatchesChunkByChunkRendering)
{
    const AheadCase& k = GetParam();
    Config c = orbek::nesko::makeInitPerformance();
    c.layers[1].patch = sustainTone(2);
    c.layers[2].patch = fadingTone();
    c.layers[3].patch = sustainTone();
    for (auto& layer : c.layers) {
        layer.enabled = 1;
        layer.volume = 0.7f;
    }
    c.layers[3].delays[0].level = 0.4f;
    c.layers[3].reverb = 0.5f;
    c.space = 0.5f;
    // made ahead, chunk by chunk
    const std::unique_ptr<Rack> racks[2] = {makeRack(k.rate, c), makeRack(k.rate, c)};
    racks[1]->shortcuts.renderAhead = false;
    const int blocks[] = {256, 17, 1000, 64, 1, 480, 4096, 33};
    size_t nextBlock = 0;
    std::vector<float> out[2][2];
    long loud = 0;
    const auto play = [&](double seconds) {
        for (long done = 0; done < static_cast<long>(seconds * k.rate);) {
            const int block = blocks[nextBlock++ % std::size(blocks)];
            for (int r = 0; r < 2; ++r) {
                for (auto& side : out[r]) side.resize(static_cast<size_t>(block));
                racks[r]->render(out[r][0].data(), out[r][1].data(), block);
            }
            for (int side = 0; side < 2; ++side)
                ASSERT_EQ(std::memcmp(out[0][side].data(), out[1][side].data(), block * sizeof(float)), 0)
                    << "block at frame " << done << " side " << side;
            ASSERT_NO_FATAL_FAILURE(expectSameEngines(*racks[0], *racks[1]));
            if (testing::Test::HasFailure()) return;
            for (float v : out[0][0]) loud += std::fabs(v) > 1e-3f;
            done += block;
        }
    };
    const auto midi = [&](std::initializer_list<uint8_t> bytes) {
        for (const auto& rack : racks) send(*rack, bytes);
    };
    // Calls of layer `i`'s engine that made frames ahead while `step` played.
    const auto ahead = [&](int i, const std::function<void()>& step) {
        const uint64_t before = racks[0]->engines[i]->aheadCalls;
        step();
        EXPECT_EQ(racks[1]->engines[i]->aheadCalls, 0u) << "the reference made frames ahead";
        return racks[0]->engines[i]->aheadCalls - before;
    };
    const auto change = [&](const std::function<void(Config&)>& edit, double seconds) {
        edit(c);
        for (const auto& rack : racks) rack->apply(c);
        play(seconds);
    };
    for (const auto& rack : racks) rack->transport(true, true);

    EXPECT_GT(ahead(0, [&] {
        for (uint8_t note : {48, 52, 55, 60}) midi({0x90, note, 100});
        play(1.0);
    }), 10u) << "held chord";
    // The fading tone ends with its keys down: its engine never makes frames ahead.
    EXPECT_EQ(racks[0]->engines[2]->aheadCalls, 0u);
    // Motion values that move: transpose and movement at once, a balance that
    // glides, a pitch lane gliding to its step with the transport stopped, lanes running.
    change([](Config& p) { p.layers[0].transpose = 7.0f; p.movement = 0.5f; }, 0.5);
    change([](Config& p) { p.layers[0].balance = -0.6f; p.layers[1].balance = 0.4f; }, 0.5);
    for (const auto& rack : racks) rack->transport(false, false);
    change([](Config& p) {
        p.layers[0].motion = 1;
        p.layers[0].lanes[lanePitch].values[0] = 0.5f;
        p.layers[0].lanes[laneTimbre].values[0] = -0.3f;
        p.layers[0].lanes[lanePitch].smooth = 0.3f;
    }, 1.0);
    for (const auto& rack : racks) rack->transport(true, false);
    change([](Config& p) { p.layers[1].motion = 1; }, 1.0);
    // Steps that glide no time: each lane settles on its step's value, and the
    // next step changes it within a call.
    change([](Config& p) {
        for (const int j : {lanePitch, laneTimbre}) {
            auto& lane = p.layers[0].lanes[j];
            lane.smooth = 0.0f;
            lane.beats = 1.0f;
            for (int n = 0; n < 8; ++n) lane.values[n] = 0.1f * static_cast<float>(n % 3);
        }
        p.layers[0].motion = 1;
    }, 2.0);
    change([](Config& p) { p.layers[0].motion = 0; p.layers[1].motion = 0; }, 1.0);
    // Pedal down, keys up, a key again, pedal up: the voices release and end.
    midi({0xB0, 64, 127});
    for (uint8_t note : {48, 52, 55, 60}) midi({0x80, note, 0});
    play(0.5);
    midi({0x90, 67, 90});
    play(0.5);
    midi({0xB0, 64, 0});
    midi({0x80, 67, 0});
    play(2.0);
    // Three layers whose tones end at once, their delay lines run empty, sleep
    // beside the sounding one, their LFOs running.
    const uint64_t slept = racks[0]->sleptThrough;
    change([](Config& p) {
        for (int i = 1; i < 4; ++i) {
            CzPatch& tone = p.layers[i].patch;
            tone.dca1_end = tone.dca2_end = 0;
            tone.dca1_env[0] = tone.dca2_env[0] = 127;
            tone.dca1_env[1] = tone.dca2_env[1] = 0;
            p.layers[i].lfoRate = 3.0f + static_cast<float>(i);
            for (auto& tap : p.layers[i].delays) tap.feedback = 0.0f;
        }
    }, 6.0);
    // Their voices wake them for a moment; they fall asleep again once their
    // delay lines have run quiet.
    for (uint8_t note : {50, 57}) midi({0x90, note, 100});
    play(5.0);
    EXPECT_GT(racks[0]->sleptThrough - slept, 500u) << "asleep beside a sounding layer";
    // One of them asleep with its pan lane stepping: its smoothers move.
    change([](Config& p) {
        auto& lane = p.layers[2].lanes[orbek::nesko::lanePan];
        lane.smooth = 0.0f;
        lane.beats = 1.0f;
        for (int n = 0; n < 8; ++n) lane.values[n] = 0.3f * static_cast<float>(n % 3) - 0.3f;
        p.layers[2].motion = 1;
    }, 3.0);
    EXPECT_EQ(racks[1]->sleptThrough, 0u);
    // Active sensing that stops: its release falls inside a call.
    midi({0x90, 62, 100});
    midi({0xFE});
    play(1.0);
    EXPECT_EQ(voices(*racks[0], 0, 62, true), 0) << "sensing released the note";
    EXPECT_GT(loud, static_cast<long>(k.rate));   // the racks did sound
}

INSTANTIATE_TEST_SUITE_P(Cases, RackAhead, testing::ValuesIn(aheadCases),
                         [](const testing::TestParamInfo<AheadCase>& info) { return std::string(info.param.name); });

} // namespace
