// The rack holds every float setting of a performance to its range, and a value
// that is not finite never reaches the sound: not in the block that carries it,
// nor through the smoothers afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/rack_fixture.h"
#include "model/Ranges.h"
#include "tests/support/busy_performance.h"

namespace {

using namespace rackfix;
using orbek::nesko::Layer;
using orbek::nesko::layerSpecs;

constexpr int kBlock = 256;
constexpr int kLayer = 1;   // the layer whose settings the tables change
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The busy performance with every other setting away from its default too, and
// short taps and lane steps, so that each setting reaches the output.
Config busy()
{
    Config c = zandrimo::test::busyPerformance();
    c.tempo = 130.0f;
    c.master = -6.0f;
    c.movement = 0.8f;
    c.brightness = 0.2f;
    c.space = 0.9f;
    c.morph = 0.4f;
    c.voices = 4;
    for (Layer& l : c.layers) {
        l.volume = 0.8f;
        l.pan = 0.1f;
        l.balance = 0.2f;
        l.highpass = 40.0f;
        l.lfoRate = 2.0f;
        l.attack = 0.01f;
        l.decay = 0.2f;
        l.sustain = 0.6f;
        l.release = 0.3f;
        l.tone = 3000.0f;
        l.reverbDecay = 0.6f;
        for (int k = 0; k < 3; ++k) {
            l.delays[k].time = 30.0f + 15.0f * k;
            l.delays[k].feedback = 0.5f;
        }
        for (auto& lane : l.lanes) {
            lane.length = 4;
            lane.beats = 0.125f;
            lane.smooth = 0.05f;
            for (int k = 0; k < 32; ++k) lane.durations[k] = (k % 3) ? 1.0f : 0.5f;
        }
    }
    return c;
}

// One float setting of a performance, with its range.
struct Setting {
    std::string name;
    std::function<float&(Config&)> at;
    float min, max;
};

// Every float setting: the globals, the 20 layer settings, a delay tap's, and
// each lane's own and one of its steps (the lanes' value ranges differ).
std::vector<Setting> settings()
{
    std::vector<Setting> all = {
        {"tempo", [](Config& c) -> float& { return c.tempo; }, 30, 300},
        {"master", [](Config& c) -> float& { return c.master; }, -48, 6},
        {"movement", [](Config& c) -> float& { return c.movement; }, 0, 1},
        {"brightness", [](Config& c) -> float& { return c.brightness; }, -3, 3},
        {"space", [](Config& c) -> float& { return c.space; }, 0, 1},
        {"morph", [](Config& c) -> float& { return c.morph; }, 0, 1},
        {"delay time", [](Config& c) -> float& { return c.layers[kLayer].delays[1].time; }, 0.03125f, 3000},
        {"delay level", [](Config& c) -> float& { return c.layers[kLayer].delays[1].level; }, 0, 1},
        {"delay pan", [](Config& c) -> float& { return c.layers[kLayer].delays[1].pan; }, -1, 1},
        {"delay feedback", [](Config& c) -> float& { return c.layers[kLayer].delays[1].feedback; }, 0, 1.08f},
    };
    for (const auto& setting : layerSpecs())
        all.push_back({setting.name, [&setting](Config& c) -> float& { return field(c.layers[kLayer], setting); }, setting.min,
                       setting.max});
    const float valueMin[7] = {-24, 0, -1, -1, -1, -1, -1};
    const float valueMax[7] = {24, 1, 1, 1, 1, 1, 1};
    for (int j = 0; j < 7; ++j) {
        const std::string lane = "lane " + std::to_string(j) + " ";
        all.push_back({lane + "beats", [j](Config& c) -> float& { return c.layers[kLayer].lanes[j].beats; },
                       0.03125f, 8});
        all.push_back({lane + "smooth", [j](Config& c) -> float& { return c.layers[kLayer].lanes[j].smooth; }, 0, 1});
        all.push_back({lane + "value", [j](Config& c) -> float& { return c.layers[kLayer].lanes[j].values[1]; },
                       valueMin[j], valueMax[j]});
        all.push_back({lane + "duration", [j](Config& c) -> float& { return c.layers[kLayer].lanes[j].durations[0]; },
                       0.125f, 8});
    }
    return all;
}

struct Block {
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
};

Block play(Rack& rack, const Config& c)
{
    Block b;
    rack.apply(c);
    rack.render(b.left.data(), b.right.data(), kBlock);
    return b;
}

bool finite(const Block& b)
{
    for (int n = 0; n < kBlock; ++n)
        if (!std::isfinite(b.left[n]) || !std::isfinite(b.right[n])) return false;
    return true;
}

bool same(const Block& a, const Block& b) { return a.left == b.left && a.right == b.right; }

std::unique_ptr<Rack> playing(const Config& c)
{
    auto rack = makeRack(44100.0, c);
    rack->transport(true, true);
    send(*rack, {0x90, 48, 100});
    send(*rack, {0x90, 55, 90});
    return rack;
}

// A block whose performance carries one NaN or infinity sounds exactly as the
// block would have with the setting's last value, and so does everything after:
// the rack plays on, bit for bit, with a rack that never saw the bad value.
TEST(RackRanges, OneNonFiniteSettingChangesNothing)
{
    const Config good = busy();
    auto clean = playing(good);
    auto hit = playing(good);
    for (int b = 0; b < 8; ++b) ASSERT_TRUE(same(play(*clean, good), play(*hit, good)));
    for (const Setting& s : settings()) {
        for (float bad : {kNaN, kInf, -kInf}) {
            SCOPED_TRACE(testing::Message() << s.name << " = " << bad);
            Config poisoned = good;
            s.at(poisoned) = bad;
            const Block expected = play(*clean, good);
            const Block got = play(*hit, poisoned);
            ASSERT_TRUE(finite(got));
            ASSERT_TRUE(same(expected, got));
            ASSERT_TRUE(same(play(*clean, good), play(*hit, good))) << "the next correct block";
        }
    }
    float peak = 0.0f;
    for (float v : play(*clean, good).left) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 1e-3f) << "the layers really play";
}

// Beyond either end of its range a setting plays as its end; within, as it is.
TEST(RackRanges, SettingsAreHeldToTheirRanges)
{
    auto rack = makeRack();
    const Config base = busy();
    for (const Setting& s : settings()) {
        SCOPED_TRACE(s.name);
        const float span = s.max - s.min;
        const struct { float asked, held; } cases[] = {
            {s.max + span, s.max}, {s.min - span, s.min}, {1e30f, s.max}, {-1e30f, s.min},
            {s.min + 0.3f * span, s.min + 0.3f * span}, {s.min, s.min}, {s.max, s.max}};
        for (const auto& c : cases) {
            Config asked = base;
            s.at(asked) = c.asked;
            rack->apply(asked);
            EXPECT_EQ(s.at(rack->config), c.held) << "asked " << c.asked;
        }
    }
}

// One smoothed value of the rack, and where a new rack starts it.
struct Smoother {
    const char* name;
    std::function<float&(Rack&)> at;
    float start;
};

// A smoother that went non-finite stays so through correct performances (a
// smoother never leaves a NaN); reset() and prepare() bring it back to where a
// new rack starts it, and the rack then sounds as one that never went wrong.
TEST(RackRanges, ResetAndPrepareBringStuckSmoothersBack)
{
    const Rack::Runtime fresh;
    const auto runtime = [](const char* name, float Rack::Runtime::*member, float start) {
        return Smoother{name, [member](Rack& r) -> float& { return r.runtime[kLayer].*member; }, start};
    };
    const auto tap = [](const char* name, float (Rack::Runtime::*member)[3], float start) {
        return Smoother{name, [member](Rack& r) -> float& { return (r.runtime[kLayer].*member)[1]; }, start};
    };
    const Smoother smoothers[] = {
        runtime("cutoff", &Rack::Runtime::cutoff, fresh.cutoff),
        runtime("resonance", &Rack::Runtime::resonance, fresh.resonance),
        runtime("highpass", &Rack::Runtime::highpass, fresh.highpass),
        runtime("drive", &Rack::Runtime::drive, fresh.drive),
        runtime("filterMix", &Rack::Runtime::filterMix, fresh.filterMix),
        runtime("gain", &Rack::Runtime::gain, fresh.gain),
        runtime("pan", &Rack::Runtime::pan, fresh.pan),
        runtime("space", &Rack::Runtime::space, fresh.space),
        runtime("balance", &Rack::Runtime::balance, fresh.balance),
        runtime("cross", &Rack::Runtime::cross, fresh.cross),
        runtime("delayMod", &Rack::Runtime::delayMod, fresh.delayMod),
        runtime("tone", &Rack::Runtime::tone, fresh.tone),
        tap("tapTime", &Rack::Runtime::tapTime, fresh.tapTime[1]),
        tap("tapLevel", &Rack::Runtime::tapLevel, fresh.tapLevel[1]),
        tap("tapPan", &Rack::Runtime::tapPan, fresh.tapPan[1]),
        tap("tapFeedback", &Rack::Runtime::tapFeedback, fresh.tapFeedback[1]),
        {"masterGain", [](Rack& r) -> float& { return r.masterGain; }, Rack::masterStart},
    };
    const Config good = busy();
    auto clean = playing(good);
    auto hit = playing(good);
    for (bool viaPrepare : {false, true}) {
        SCOPED_TRACE(viaPrepare ? "through prepare()" : "through reset()");
        for (const Smoother& s : smoothers) {
            s.at(*clean) = s.start;
            s.at(*hit) = kNaN;
        }
        for (int b = 0; b < 12; ++b) {
            play(*clean, good);
            play(*hit, good);
        }
        for (const Smoother& s : smoothers) ASSERT_TRUE(std::isnan(s.at(*hit))) << s.name << ": correct blocks do not bring it back";
        for (Rack* rack : {clean.get(), hit.get()}) {
            if (viaPrepare) rack->prepare(44100.0);
            else rack->reset();
            send(*rack, {0x90, 52, 100});
        }
        for (const Smoother& s : smoothers) EXPECT_EQ(s.at(*hit), s.start) << s.name;
        // The smoothers start again where a new rack starts them, while they had
        // moved on in the clean rack: the two meet once they have settled.
        float worst = 0.0f;
        for (int b = 0; b < 100; ++b) {
            const Block expected = play(*clean, good);
            const Block got = play(*hit, good);
            ASSERT_TRUE(finite(got)) << "block " << b;
            if (b < 80) continue;   // the last 20 blocks, after 0.46 s
            for (int n = 0; n < kBlock; ++n)
                worst = std::max({worst, std::fabs(got.left[n] - expected.left[n]),
                                  std::fabs(got.right[n] - expected.right[n])});
        }
        EXPECT_LT(worst, 1e-3f);
    }
}

} // namespace
