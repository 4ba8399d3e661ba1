// The SIMD renderers against the scalar one: the same random performance played
// on two cores, one per path, must give the same frames and leave the same
// state, call after call.
#include "core/cz_state.h"
#include "core/voice/render_path.h"
#include "tone_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// A random tone: every byte random (so every wave code, window, line mode,
// ring, noise and subtract bit, key follow and envelope shape occurs), with
// end steps kept valid.
CzPatch randomTone(std::mt19937& rng)
{
    CzPatch tone;
    auto* bytes = reinterpret_cast<uint8_t*>(&tone);
    for (int i = 0; i < CZ_PATCH_SIZE; ++i) bytes[i] = static_cast<uint8_t>(rng());
    for (int offset : {20, 37, 54, 77, 94, 111}) bytes[offset] &= 7;
    // Keep most envelopes audible and moving at a useful pace: slow rates
    // would leave whole runs on one envelope step.
    for (int block = 0; block < 2; ++block)
        for (int step = 0; step < 8; ++step) {
            uint8_t& rate = bytes[block * CZ_LINE_STRIDE + CZ_OFF_DCA_END + 1 + 2 * step];
            rate = static_cast<uint8_t>((rate & 0x80) | (60 + (rate & 63)));
        }
    return tone;
}

// Plays a random performance on one core. Two players with the same seed make
// the same moves as long as their cores hold the same state.
struct Player {
    std::mt19937 rng;
    CzState& core;
    std::vector<int32_t> out;
    std::vector<uint8_t> held;

    Player(uint32_t seed, CzState& state) : rng(seed), core(state)
    {
        cz_init(&core);
        core.metronome = 0;
        core.channel_mode = static_cast<uint8_t>(seed % 3);
        cz_voice_limit_set(&core, 64);
    }

    unsigned pick(unsigned n) { return static_cast<unsigned>(rng() % n); }
    unsigned channel() { return core.channel_mode == 0 ? 0 : pick(CZ_CHANNELS); }

    void send(uint8_t a, uint8_t b, uint8_t c, const CzPatch* tone = nullptr)
    {
        const uint8_t msg[3] = {a, b, c};
        cz_midi_prepared(&core, msg, (a & 0xF0) == 0xC0 ? 2 : 3, tone);
    }

    // The layer engine's motion: pitch, DCW offset and line trims on every voice.
    void motion()
    {
        const auto pitch = static_cast<int16_t>(static_cast<int>(pick(4097)) - 2048);
        const auto dcw = static_cast<int16_t>(static_cast<int>(pick(1601)) - 800);
        const auto trim = static_cast<int16_t>(-static_cast<int>(pick(32768)));
        for (CzVoice& voice : core.voices) {
            if (!voice.active) continue;
            for (int i = 0; i < voice.line_count; ++i) {
                voice.lines[i].motion_pitch = pitch;
                voice.lines[i].motion_dcw = dcw;
                voice.lines[i].trim = i == 0 ? trim : 0;
                cz_pitch_update(&voice.lines[i]);
            }
        }
    }

    void step()
    {
        out.clear();
        const unsigned c = channel();
        switch (pick(26)) {
        case 17: case 18: case 19: case 0: case 1: case 2: case 3: {
            const auto note = static_cast<uint8_t>(24 + pick(84));
            send(static_cast<uint8_t>(0x90 | c), note, static_cast<uint8_t>(1 + pick(127)));
            held.push_back(note);
            break;
        }
        case 4: case 5:
            if (!held.empty()) {
                const unsigned i = pick(static_cast<unsigned>(held.size()));
                send(static_cast<uint8_t>(0x80 | c), held[i], 0);
                held.erase(held.begin() + i);
            }
            break;
        case 6: send(static_cast<uint8_t>(0xB0 | c), 64, pick(2) ? 127 : 0); break;
        case 7: send(static_cast<uint8_t>(0xE0 | c), static_cast<uint8_t>(pick(128)), static_cast<uint8_t>(pick(128))); break;
        case 8: send(static_cast<uint8_t>(0xB0 | c), 1, static_cast<uint8_t>(pick(2) * 100)); break;
        case 9: send(static_cast<uint8_t>(0xB0 | c), 74, static_cast<uint8_t>(pick(3) == 0 ? 127 : pick(128))); break;
        case 10: send(static_cast<uint8_t>(0xB0 | c), pick(2) ? 7 : 10, static_cast<uint8_t>(pick(128))); break;
        case 11: {
            CzPatch tone = randomTone(rng);
            tone.vibrato_delay_time[1] = 0;
            send(static_cast<uint8_t>(0xC0 | c), static_cast<uint8_t>(pick(64)), 0, &tone);
            break;
        }
        case 12: core.channels[c].mute = pick(3) == 0; break;
        case 13:
            core.channels[c].send1 = static_cast<uint8_t>(pick(128));
            core.channels[c].send2 = static_cast<uint8_t>(pick(2) * pick(128));
            break;
        case 14: motion(); break;
        case 15: cz_voice_limit_set(&core, pick(3) ? 64 : 4 + pick(61)); break;
        case 16: if (pick(16) == 0) send(static_cast<uint8_t>(0xB0 | c), pick(2) ? 120 : 123, 0); break;
        default: {
            const unsigned frames = 1 + pick(pick(4) == 0 ? 8 : 300);
            out.resize(frames * CZ_OUTPUTS);
            if (pick(2)) cz_render(&core, out.data(), frames);
            else cz_render_samples(&core, out.data(), frames);
            break;
        }
        }
    }
};

// What the sounding voices did at some render call, over a whole run.
struct Coverage {
    int32_t peak = 0;
    int most = 0;
    uint32_t steals = 0, reconfigures = 0;
    unsigned codes = 0, windows = 0;   // one bit per wave code and window seen sounding
    int ring = 0, noise = 0, subtract = 0, filtered = 0, fading = 0, muted = 0, muted_fading = 0;
    int one_line = 0;   // calls after which voices sounded, none with a second line

    void look(const CzState& core, const std::vector<int32_t>& out)
    {
        for (int32_t v : out) peak = std::max(peak, std::abs(v));
        most = std::max(most, cz_active(&core));
        bool sounding = false, second = false;
        for (const CzVoice& voice : core.voices) {
            if (!voice.active) continue;
            sounding = true;
            second = second || voice.line_count > 1;
            for (int i = 0; i < voice.line_count; ++i) {
                const CzLine& line = voice.lines[i];
                codes |= 1u << line.wave[line.phase >> 31];
                windows |= 1u << line.window;
            }
            const CzLine& second = voice.lines[1];
            ring += voice.line_count > 1 && second.ring;
            noise += voice.line_count > 1 && second.mod_type == 3;
            subtract += voice.line_count > 1 && second.subtract;
            filtered += voice.filter_mix != 0;
            fading += voice.fade != 0;
            muted += core.channels[voice.channel].mute != 0;
            muted_fading += core.channels[voice.channel].mute != 0 && voice.fade != 0;
        }
        one_line += sounding && !second;
    }
};

struct Restore {
    ~Restore() { render_path_automatic(); }
};

class SimdPath : public ::testing::TestWithParam<RenderPath> {};

TEST_P(SimdPath, GivesTheScalarFramesAndStateOnRandomVoiceMixes)
{
    const RenderPath path = GetParam();
    if (!render_path_available(path)) GTEST_SKIP() << render_path_name(path) << " is not available here";
    Restore restore;
    Coverage seen;
    for (uint32_t seed = 1; seed <= 9; ++seed) {
        SCOPED_TRACE(testing::Message() << render_path_name(path) << ", seed " << seed);
        std::unique_ptr<CzState> a(new CzState), b(new CzState);
        Player reference(seed, *a), simd(seed, *b);
        for (int n = 0; n < 2000; ++n) {
            ASSERT_TRUE(render_path_force(RENDER_SCALAR));
            reference.step();
            ASSERT_TRUE(render_path_force(path));
            simd.step();
            ASSERT_EQ(reference.out, simd.out) << "step " << n;
            ASSERT_EQ(std::memcmp(a.get(), b.get(), sizeof(CzState)), 0) << "step " << n;
            if (!reference.out.empty()) seen.look(*a, reference.out);
        }
        seen.steals += a->steals;
        seen.reconfigures += a->reconfigures;
    }
    // The mix reached what it is meant to cover.
    EXPECT_GT(seen.peak, 20000);
    EXPECT_EQ(seen.most, CZ_VOICES);
    EXPECT_EQ(seen.codes, 0xFFu);
    EXPECT_EQ(seen.windows, 0xFFu);
    for (int count : {seen.ring, seen.noise, seen.subtract, seen.filtered, seen.fading, seen.muted}) EXPECT_GT(count, 100);
    EXPECT_GT(seen.muted_fading, 0);
    EXPECT_GT(seen.one_line, 100) << "calls with one-line voices only";
    EXPECT_GT(seen.steals, 100u);
    EXPECT_GT(seen.reconfigures, 100u);
}

// The automatic choice changes path from call to call as voices come and go;
// a core handed from path to path at random keeps to the scalar frames.
TEST(SimdPaths, ChangingPathBetweenCallsKeepsTheScalarFrames)
{
    Restore restore;
    std::vector<RenderPath> paths;
    for (RenderPath path : {RENDER_SCALAR, RENDER_SSE41, RENDER_AVX2, RENDER_AVX512})
        if (render_path_available(path)) paths.push_back(path);
    for (uint32_t seed = 11; seed <= 14; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::unique_ptr<CzState> a(new CzState), b(new CzState);
        Player reference(seed, *a), switching(seed, *b);
        std::mt19937 choice(seed);
        for (int n = 0; n < 2000; ++n) {
            ASSERT_TRUE(render_path_force(RENDER_SCALAR));
            reference.step();
            ASSERT_TRUE(render_path_force(paths[choice() % paths.size()]));
            switching.step();
            ASSERT_EQ(reference.out, switching.out) << "step " << n;
        }
        ASSERT_EQ(std::memcmp(a.get(), b.get(), sizeof(CzState)), 0);
    }
}

// The frame between two ticks, at every frame phase, for accumulators across
// the whole 32-bit range: spans that are multiples of 441 (whose quotient is an
// integer), spans one off them, and the largest spans there are.
TEST_P(SimdPath, InterpolatesEveryFrameAsTheScalarRendererDoes)
{
    const RenderPath path = GetParam();
    if (!render_path_available(path)) GTEST_SKIP() << render_path_name(path) << " is not available here";
    Restore restore;
    std::mt19937 rng(7);
    const int32_t edges[] = {0, 1, -1, 441, -441, INT32_MAX, INT32_MIN, INT32_MAX - 440, INT32_MIN + 441};
    auto value = [&](int32_t from) -> int32_t {
        switch (rng() % 5) {
        case 0: return edges[rng() % (sizeof edges / sizeof edges[0])];
        case 1: return static_cast<int32_t>(rng());
        case 2: return static_cast<int32_t>(static_cast<int64_t>(from) + 441 * (static_cast<int32_t>(rng() % 20001) - 10000));
        case 3: return static_cast<int32_t>(static_cast<int64_t>(from) + 441 * static_cast<int32_t>(rng() % 4000000) + 1 - 2 * static_cast<int32_t>(rng() % 2));
        default: return static_cast<int32_t>(static_cast<int64_t>(from) + static_cast<int32_t>(rng() % 882) - 441);
        }
    };
    for (int round = 0; round < 40; ++round)
        for (uint32_t phase = 0; phase < 441; ++phase) {
            std::unique_ptr<CzState> a(new CzState), b(new CzState);
            cz_init(a.get());
            a->metronome = 0;
            a->frame_phase = phase;
            for (int k = 0; k < CZ_OUTPUTS; ++k) {
                a->previous[k] = value(0);
                a->current[k] = value(a->previous[k]);
                // A tick before the frame makes the current value the previous one.
                a->residual[k] = value(a->current[k]);
            }
            std::memcpy(b.get(), a.get(), sizeof(CzState));
            int32_t expected[2 * CZ_OUTPUTS], got[2 * CZ_OUTPUTS];
            ASSERT_TRUE(render_path_force(RENDER_SCALAR));
            cz_render_samples(a.get(), expected, 2);
            ASSERT_TRUE(render_path_force(path));
            cz_render_samples(b.get(), got, 2);
            ASSERT_EQ(std::memcmp(expected, got, sizeof got), 0) << "round " << round << ", phase " << phase;
            ASSERT_EQ(std::memcmp(a.get(), b.get(), sizeof(CzState)), 0) << "round " << round << ", phase " << phase;
        }
}

// A tone that holds still once its attack is over: every envelope of both
// blocks reaches a sustain step (or ends) and stays there while the key is down,
// with any wave pair, window, level and DCW depth, half of them with vibrato;
// no ring or noise.
CzPatch heldTone(std::mt19937& rng)
{
    CzPatch tone = fixture::organ(rng() % 4, 1 + rng() % 127);
    if (rng() % 2) {
        tone.vibrato_rate_step[0] = static_cast<uint8_t>(1 + rng() % 255);
        tone.vibrato_depth_scale[0] = static_cast<uint8_t>(1 + rng() % 255);
    }
    for (int block = 0; block < 2; ++block) {
        fixture::wave(tone, block, rng() % 8, rng() % 8, rng() % 8);
        fixture::step(tone, block, fixture::DCA, 0, static_cast<uint8_t>(90 + rng() % 38), static_cast<uint8_t>(0x80 | (1 + rng() % 127)));
    }
    return tone;
}

// Whether every sounding voice holds still: its envelopes held or ended (the
// DCA held, so the voice goes on), its filter passed through, nothing fading.
bool holdsStill(const CzState& core)
{
    for (const CzVoice& voice : core.voices) {
        if (!voice.active) continue;
        if (voice.fade != 0 || voice.filter_mix != 0 || (core.channels[voice.channel].filter >> 1) != 0) return false;
        for (int i = 0; i < voice.line_count; ++i) {
            const CzLine& line = voice.lines[i];
            if (!line.dca.holding) return false;
            for (const CzEnvelope* e : {&line.dcw, &line.dco})
                if (!e->holding && !e->ended) return false;
        }
    }
    return true;
}

// Held notes, where the SIMD renderers compute several ticks side by side: chords of
// held tones with every wave code and window, one and two lines, pans, sends,
// trims, mutes and voice counts, played in calls of every length, some of which
// start while the attacks still run or a released note dies away.
TEST_P(SimdPath, GivesTheScalarFramesAndStateForHeldNotes)
{
    const RenderPath path = GetParam();
    if (!render_path_available(path)) GTEST_SKIP() << render_path_name(path) << " is not available here";
    Restore restore;
    int still = 0, sounding = 0;
    for (uint32_t seed = 21; seed <= 28; ++seed) {
        SCOPED_TRACE(testing::Message() << render_path_name(path) << ", seed " << seed);
        std::unique_ptr<CzState> a(new CzState), b(new CzState);
        std::mt19937 rng(seed);
        cz_init(a.get());
        a->metronome = 0;
        a->channel_mode = 2;
        cz_voice_limit_set(a.get(), 64);
        for (unsigned c = 0; c < CZ_CHANNELS; ++c) {
            fixture::install(*a, heldTone(rng), c);
            CzChannel& channel = a->channels[c];
            channel.pan = static_cast<uint8_t>(rng() % 3 == 0 ? 64 : rng() % 128);
            channel.send1 = static_cast<uint8_t>(rng() % 2 * (rng() % 128));
            channel.send2 = static_cast<uint8_t>(rng() % 2 * (rng() % 128));
            channel.volume = static_cast<uint8_t>(64 + rng() % 64);
            channel.filter = 1;   // vibrato allowed, no cutoff
        }
        std::memcpy(b.get(), a.get(), sizeof(CzState));
        std::vector<uint8_t> held;
        for (int n = 0; n < 300; ++n) {
            // Mostly long calls over a standing chord; now and then a change.
            const unsigned c = rng() % CZ_CHANNELS;
            switch (rng() % 12) {
            case 0: case 1: {
                const auto note = static_cast<uint8_t>(24 + rng() % 84);
                for (CzState* core : {a.get(), b.get()}) fixture::midi(*core, {static_cast<uint8_t>(0x90 | c), note, 100});
                held.push_back(note);
                break;
            }
            case 2:
                if (held.size() > 8 && rng() % 3 == 0) {
                    const auto note = held.front();
                    held.erase(held.begin());
                    for (CzState* core : {a.get(), b.get()}) fixture::midi(*core, {static_cast<uint8_t>(0x80 | c), note, 0});
                }
                break;
            case 3: {
                const bool mute = rng() % 4 == 0;
                for (CzState* core : {a.get(), b.get()}) core->channels[c].mute = mute;
                break;
            }
            case 4: {
                const auto trim = static_cast<int16_t>(-static_cast<int>(rng() % 32768));
                for (CzState* core : {a.get(), b.get()})
                    for (CzVoice& voice : core->voices)
                        if (voice.active) voice.lines[0].trim = trim;
                break;
            }
            default: {
                const unsigned frames = 1 + rng() % (rng() % 4 == 0 ? 16 : 400);
                std::vector<int32_t> expected(frames * CZ_OUTPUTS), got(frames * CZ_OUTPUTS);
                const bool before = holdsStill(*a) && cz_active(a.get()) > 0;
                ASSERT_TRUE(render_path_force(RENDER_SCALAR));
                cz_render_samples(a.get(), expected.data(), frames);
                ASSERT_TRUE(render_path_force(path));
                cz_render_samples(b.get(), got.data(), frames);
                ASSERT_EQ(expected, got) << "step " << n;
                ASSERT_EQ(std::memcmp(a.get(), b.get(), sizeof(CzState)), 0) << "step " << n;
                sounding += cz_active(a.get()) > 0;
                still += before && frames > 8;
            }
            }
        }
    }
    // Most calls began with every voice holding still, long enough for runs of
    // held ticks.
    EXPECT_GT(still, 300) << "of " << sounding;
    EXPECT_GT(sounding, still);
}

INSTANTIATE_TEST_SUITE_P(Paths, SimdPath, ::testing::Values(RENDER_SSE41, RENDER_AVX2, RENDER_AVX512),
                         [](const testing::TestParamInfo<RenderPath>& info) {
                             std::string name = render_path_name(info.param);
                             name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
                             return name;
                         });

} // namespace
