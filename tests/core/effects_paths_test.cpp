// The effects stage's fast paths (the decimator's split sums, the resting
// delay, the idle stage) against the reference renderer, which computes every
// tick tap by tap: the same frames and the same record after every call.
#include "core/cz_effects.h"
#include "core/effects/fx_internal.h"
#include "core/voice/render_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Restore {
    ~Restore() { render_path_automatic(); }
};

// One pair of sends (reverb or delay): off, or a waveform of some loudness,
// starting at a chosen frame of the call.
struct Send {
    int kind = 0;          // 0 off, 1 square, 2 noise, 3 one click, 4 left = -right (cancels in the sum)
    int32_t level = 0;
    uint32_t period = 1;
    uint32_t noise = 1;
};

class Scenes {
public:
    explicit Scenes(uint32_t seed) : rng(seed) { cz_init(&state); }

    CzState state;
    std::mt19937 rng;
    Send reverb, delay;

    uint32_t below(uint32_t n) { return rng() % n; }

    void settings()
    {
        const uint16_t tempi[] = { 0, 1, 30, 124, 300, 65535 };
        state.tempo = below(3) ? 30 + below(271) : tempi[below(6)];
        state.delay_division = (uint8_t)(below(8) ? below(9) : below(256));
        state.delay_feedback = (uint8_t)(below(3) ? below(60) : below(256));
        state.delay_level = (uint8_t)(below(5) ? below(128) : below(256) * (below(2)));
        state.reverb_level = (uint8_t)(below(5) ? below(128) : below(256) * (below(2)));
        state.reverb_time = (uint8_t)(below(4) ? below(121) : below(256));
    }

    Send send()
    {
        Send s;
        s.kind = below(5);
        const int32_t levels[] = { 1, 255, 1 << 16, 1 << 20, 1 << 24, INT32_MAX };
        s.level = below(2) ? (int32_t)below(1 << 18) : levels[below(6)];
        s.period = 1 + below(300);
        s.noise = rng() | 1;
        return s;
    }

    int32_t next(Send& s, uint32_t n)
    {
        switch (s.kind) {
        case 1: return (n / s.period) % 2 ? s.level : -s.level;
        case 2:
            s.noise ^= s.noise << 13;
            s.noise ^= s.noise >> 17;
            s.noise ^= s.noise << 5;
            return (int32_t)s.noise >> below(32);
        case 3: return n == 0 ? s.level : 0;
        case 4: return s.level;
        default: return 0;
        }
    }

    // A call's input: dry noise, and each send from its start frame on.
    std::vector<int32_t> frames(uint32_t count)
    {
        std::vector<int32_t> in(6 * count, 0);
        const uint32_t reverb_from = below(4) ? 0 : below(count), delay_from = below(4) ? 0 : below(count);
        for (uint32_t n = 0; n < count; ++n) {
            int32_t* f = &in[6 * n];
            f[0] = (int32_t)rng() >> below(32);
            f[1] = (int32_t)rng() >> below(32);
            if (n >= reverb_from) {
                f[2] = next(reverb, n - reverb_from);
                f[3] = reverb.kind == 4 ? -f[2] : below(2) ? f[2] : f[2] / 3;
            }
            if (n >= delay_from) {
                f[4] = next(delay, n - delay_from);
                f[5] = delay.kind == 4 ? -f[4] : below(2) ? f[4] : -f[4] / 5;
            }
        }
        return in;
    }
};

// What the run reached, so that the comparison covered the shortcuts.
struct Coverage {
    int resting_delay_ticking = 0;   // calls of an active stage whose delay rests
    int delay_woken = 0;             // a resting delay woken by a send
    int stage_rested = 0;            // the fast stage went back to its idle path
    int stage_woken = 0;             // and woke again
};

void render(CzEffects* fx, const CzState& state, const std::vector<int32_t>& in, std::vector<int32_t>& out)
{
    const uint32_t count = (uint32_t)(in.size() / 6);
    out.assign(2 * count, 0x55555555);
    cz_effects_render(fx, &state, in.data(), out.data(), count);
}

TEST(EffectsPaths, FastPathsGiveTheReferenceFramesAndRecord)
{
    Restore restore;
    std::vector<RenderPath> fast = { RENDER_PATHS };   // the automatic choice
    for (RenderPath path : { RENDER_SSE41, RENDER_AVX2, RENDER_AVX512 })
        if (render_path_available(path)) fast.push_back(path);

    Coverage seen;
    std::vector<int32_t> expected, got;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Scenes scenes(seed);
        std::unique_ptr<CzEffects> reference(new CzEffects), quick(new CzEffects), aligned(new CzEffects);
        cz_effects_clear(reference.get());
        cz_effects_clear(quick.get());
        for (int scene = 0; scene < 40; ++scene) {
            scenes.settings();
            // Sends come and go; long silences let the delay and then the whole
            // stage die away to rest.
            scenes.reverb = scenes.below(3) ? scenes.send() : Send();
            scenes.delay = scenes.below(3) == 0 ? scenes.send() : Send();
            const uint32_t lengths[] = { 3000, 30000, 400000 };
            uint32_t left = 1 + scenes.below(lengths[scenes.below(3)]);
            if (scenes.below(12) == 0) {
                cz_effects_clear(reference.get());
                cz_effects_clear(quick.get());
            }
            while (left > 0) {
                uint32_t count = 1 + scenes.below(scenes.below(3) ? 64 : 1300);
                count = count < left ? count : left;
                left -= count;
                if (scenes.below(50) == 0) scenes.settings();
                const std::vector<int32_t> in = scenes.frames(count);

                const bool delay_rested = quick->delay_rest, stage_rested = !quick->active;
                ASSERT_TRUE(render_path_force(RENDER_SCALAR));
                render(reference.get(), scenes.state, in, expected);
                const RenderPath path = fast[scenes.below((uint32_t)fast.size())];
                if (path == RENDER_PATHS) render_path_automatic();
                else ASSERT_TRUE(render_path_force(path));
                render(quick.get(), scenes.state, in, got);

                ASSERT_EQ(expected, got) << "scene " << scene << ", " << count << " frames";
                // The records differ only in whether the stage rests, which the
                // reference never does once woken.
                ASSERT_TRUE(quick->active == reference->active || !quick->active);
                std::memcpy(aligned.get(), quick.get(), sizeof(CzEffects));
                aligned->active = reference->active;
                ASSERT_EQ(std::memcmp(aligned.get(), reference.get(), sizeof(CzEffects)), 0)
                    << "scene " << scene << ", " << count << " frames";

                seen.resting_delay_ticking += quick->active && delay_rested && quick->delay_rest;
                seen.delay_woken += delay_rested && !quick->delay_rest;
                seen.stage_rested += !stage_rested && !quick->active;
                seen.stage_woken += stage_rested && quick->active;
            }
        }
    }
    EXPECT_GT(seen.resting_delay_ticking, 1000);
    EXPECT_GT(seen.delay_woken, 10);
    EXPECT_GT(seen.stage_rested, 5);
    EXPECT_GT(seen.stage_woken, 5);
}

// The split sums hold their 16-bit products in 32-bit sums; histories at full
// scale that push every product the same way are where they would overflow.
TEST(EffectsPaths, DecimatorSumsMatchTheFilterOnExtremeHistories)
{
    Restore restore;
    std::vector<RenderPath> paths = { RENDER_PATHS };
    for (RenderPath path : { RENDER_SSE41, RENDER_AVX2 })
        if (render_path_available(path)) paths.push_back(path);
    ASSERT_TRUE(render_path_force(RENDER_SCALAR));
    const FxDecimate reference = fx_decimator();

    // Each entry's weight in the window ending at pos, probed with 8192 (the
    // sum divides by 8192).
    int32_t weight[CZ_FX_HISTORY][CZ_FX_HISTORY];
    for (unsigned pos = 0; pos < CZ_FX_HISTORY; ++pos)
        for (unsigned k = 0; k < CZ_FX_HISTORY; ++k) {
            int32_t probe[CZ_FX_HISTORY] = {};
            probe[k] = 8192;
            weight[pos][k] = (int32_t)reference(probe, pos);
        }

    std::mt19937 rng(5);
    const int32_t extremes[] = { INT32_MIN, INT32_MIN + 1, -65536, -32769, -32768, -1,
                                 0, 1, 32767, 32768, 65535, INT32_MAX };
    int32_t history[CZ_FX_HISTORY];
    for (int round = 0; round < 20000; ++round) {
        const unsigned pos = rng() % CZ_FX_HISTORY;
        const int pattern = round % 4;   // extremes, random, all products up, all down
        for (unsigned k = 0; k < CZ_FX_HISTORY; ++k) {
            const bool up = (weight[pos][k] > 0) == (pattern == 2);
            const int32_t near = (int32_t)(rng() % 3);
            history[k] = pattern == 0 ? extremes[rng() % 12]
                       : pattern == 1 ? (int32_t)rng()
                       : up ? INT32_MAX - near : INT32_MIN + near;
        }
        const int64_t expected = reference(history, pos);
        for (RenderPath path : paths) {
            if (path == RENDER_PATHS) render_path_automatic();
            else ASSERT_TRUE(render_path_force(path));
            ASSERT_EQ(fx_decimator()(history, pos), expected) << "pattern " << pattern << ", path " << (int)path;
        }
        ASSERT_TRUE(render_path_force(RENDER_SCALAR));
    }
    // The probe found the filter: 63 weights adding up to a gain of 4.
    int sum = 0, taps = 0;
    for (int32_t w : weight[0]) {
        sum += w;
        taps += w != 0;
    }
    EXPECT_EQ(sum, 32768);
    EXPECT_EQ(taps, 61);   // the frames 2 and 60 old weigh 0
}

} // namespace

// The looked-up quotients and constant divisions give the divided target for
// every tempo the core can hold and every division, in the table and past it.
TEST(EffectsPaths, DelayTargetMatchesPlainDivision)
{
    int mismatches = 0;
    for (unsigned tempo = 0; tempo <= 65535; ++tempo)
        for (unsigned division = 0; division < 12; ++division)
            mismatches += delay_target(tempo, division) != delay_target_divided(tempo, division);
    EXPECT_EQ(mismatches, 0);
}

// The reverb's positions and LFOs moved all at once give what moving them field
// by field gives: positions anywhere on their rings (the last slot included) or
// off them, tick counts on either side of the smallest ring.
TEST(EffectsPaths, ReverbPositionsMovedTogetherMatchFieldByField)
{
    std::mt19937 rng(11);
    auto together = std::make_unique<CzEffects>();
    auto each = std::make_unique<CzEffects>();
    const unsigned rings[13] = {CZ_FX_TANK_A1, CZ_FX_TANK_A2, CZ_FX_TANK_B1, CZ_FX_TANK_B2, CZ_FX_DIFFUSER1,
                                CZ_FX_DIFFUSER2, CZ_FX_DIFFUSER3, CZ_FX_DIFFUSER4, CZ_FX_TANK_MOD, CZ_FX_TANK_MOD,
                                CZ_FX_TANK_AP_A, CZ_FX_TANK_AP_B, CZ_FX_PREDELAY};
    for (int round = 0; round < 20000; ++round) {
        cz_effects_clear(together.get());
        uint16_t* pos = &together->tank_a1_pos;
        const bool off = rng() % 8 == 0;
        for (int k = 0; k < 13; ++k) {
            const unsigned pick = rng() % 4;
            pos[k] = (uint16_t)(pick == 0 ? rings[k] - 1 - rng() % 3 : rng() % rings[k]);
        }
        if (off) pos[rng() % 13] = (uint16_t)rng();
        together->tank_lfo[0] = (uint16_t)rng();
        together->tank_lfo[1] = (uint16_t)rng();
        const uint32_t ticks = rng() % 4 == 0 ? rng() % 100000 : rng() % 48;
        std::memcpy(each.get(), together.get(), sizeof(CzEffects));
        reverb_forward(together.get(), ticks);
        reverb_forward_each(each.get(), ticks);
        ASSERT_EQ(std::memcmp(together.get(), each.get(), sizeof(CzEffects)), 0) << "round " << round;
    }
}
