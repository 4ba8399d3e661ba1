/*
 * Plays short MIDI scenes on the tone core and checks the rendered samples together with the voice
 * state behind them. The fixture starts from a fresh core holding the organ tone; tests send
 * messages and then render, because envelopes, pitch and filter move with rendered ticks. Samples
 * are interleaved by output, so a stride of CZ_OUTPUTS (written as 6 in places) follows one
 * output. A held note keeps its voice, so a later note is looked up at the next voice index unless
 * cz_panic came between.
 */
#include "core/cz_state.h"
#include "tone_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace fixture;

namespace {

struct Render : ::testing::Test {
    // The owner must be declared before s: members are initialised in order, and s is bound to the
    // object that owner holds.
    std::unique_ptr<CzState> owner{new CzState};
    CzState& s = *owner;
    void SetUp() override
    {
        cz_init(&s);
        install(s, organ());
    }
    // Largest magnitude on output k: starts at sample k and strides over whole frames, so the
    // other outputs do not count. An empty buffer gives 0.
    static int32_t peak(const std::vector<int32_t>& out, int k = 0)
    {
        int32_t p = 0;
        for (size_t i = k; i < out.size(); i += CZ_OUTPUTS) p = std::max(p, std::abs(out[i]));
        return p;
    }
};

TEST_F(Render, FrameClockRuns400TicksPer441Frames)
{
    const auto first = render(s, 1);
    for (int32_t v : first) EXPECT_EQ(v, 0);
    uint32_t ticks = s.tick_count;
    // At 400 ticks per 441 frames, a frame holds one tick or none, so some frames must leave the
    // count unchanged. After 882 frames the count is 400 x 882 / 441 = 800.
    for (int f = 1; f < 441 * 3; ++f) {
        render(s, 1);
        EXPECT_LE(s.tick_count - ticks, 1u);
        ticks = s.tick_count;
        if (f % 441 == 440) { EXPECT_EQ(s.tick_count, 400u * (f + 1) / 441); }
    }
}

TEST_F(Render, FramesInterpolateBetweenTheLastTwoTicks)
{
    midi(s, {0x90, 69, 100});
    for (int f = 0; f < 2000; ++f) {
        const auto out = render(s, 1);
        for (int k = 0; k < CZ_OUTPUTS; ++k) {
            // The difference is widened first, since the span of two 32-bit levels times the phase
            // can exceed 32 bits. With previous 1000, current 1441 and phase 100 the frame is 1000
            // + 441 x 100 / 441 = 1100.
            const int64_t span = int64_t(s.current[k]) - s.previous[k];
            ASSERT_EQ(out[k], s.previous[k] + int32_t(span * s.frame_phase / 441));
            if (s.frame_phase == 0) { ASSERT_EQ(out[k], s.previous[k]); }
        }
    }
}

TEST_F(Render, SameMidiGivesBitIdenticalFrames)
{
    auto play = [](CzState& st) {
        // Both cores are initialised here, since SetUp has prepared s alone; any state left from
        // before would break the bit-exact comparison.
        cz_init(&st);
        CzPatch tone = organ(3, 70);
        tone.detune_note = 1;
        tone.detune_fine = 20;
        tone.vibrato_rate_step[0] = 0x40;
        tone.vibrato_depth_scale[0] = 200;
        wave(tone, 1, 6, 4, 2, 0x18);    // noise pitch modulation on the second line
        install(st, tone);
        std::vector<int32_t> all;
        const uint8_t script[][3] = {{0x90, 60, 100}, {0xE0, 0, 80}, {0x90, 67, 90}, {0xB0, 74, 40},
                                     {0x80, 60, 0}, {0xB0, 10, 10}, {0x80, 67, 0}};
        for (auto& m : script) {
            cz_midi(&st, m, 3);
            const auto out = render(st, 3000);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    };
    std::unique_ptr<CzState> other(new CzState);
    const auto a = play(s), b = play(*other);
    // Two silent buffers would compare equal too, so the scene must first prove that it sounds.
    EXPECT_GT(peak(a), 1000);
    EXPECT_EQ(a, b);
}

TEST_F(Render, PanVolumeAndSends)
{
    s.channels[0].send1 = 127;
    s.channels[0].send2 = 64;
    midi(s, {0x90, 60, 100});
    render(s, 300);
    const CzVoice& v = s.voices[0];
    EXPECT_EQ(v.contribution[0], v.contribution[1]);   // centre
    EXPECT_EQ(v.contribution[2], v.contribution[0]);   // full send
    EXPECT_EQ(v.contribution[4], v.contribution[0] * 64 / 127);

    midi(s, {0xB0, 10, 0});
    render(s, 50);
    EXPECT_EQ(v.contribution[1], 0);
    EXPECT_NE(v.contribution[0], 0);
    midi(s, {0xB0, 10, 127});
    render(s, 50);
    EXPECT_EQ(v.contribution[0], 0);
    EXPECT_NE(v.contribution[1], 0);
    midi(s, {0xB0, 7, 0});
    render(s, 50);
    EXPECT_EQ(v.contribution[1], 0);
}

TEST_F(Render, MutedVoicesRunSilentlyAndEnd)
{
    s.channels[0].mute = 1;
    midi(s, {0x90, 60, 100});
    const auto out = render(s, 500);
    EXPECT_EQ(peak(out), 0);
    // Mute removes the sound but the envelope keeps running, so the voice can still reach its end
    // after the note-off and free itself.
    EXPECT_GT(s.voices[0].lines[0].dca.value, 0u);
    midi(s, {0x80, 60, 0});
    render(s, 44100);
    EXPECT_EQ(cz_active(&s), 0);
}

TEST_F(Render, ReleasedVoiceEndsAndFallsSilent)
{
    midi(s, {0x90, 60, 100});
    render(s, 2000);
    midi(s, {0x80, 60, 0});
    render(s, 20000);
    EXPECT_EQ(cz_active(&s), 0);
    const auto tail = render(s, 100);
    EXPECT_EQ(peak(tail), 0);
}

TEST_F(Render, SilentWaveGivesAConstantNegativeOffset)
{
    CzPatch tone = organ();
    wave(tone, 0, 3, 3, 0);
    install(s, tone);
    midi(s, {0x90, 60, 100});
    render(s, 200);
    const auto out = render(s, 100);
    // Integer division cuts towards zero, in this order: half the table value, times 100, over
    // 127. A half of 3812 would give -3001.
    const int32_t bottom = -(cz_volume[127 * 4] / 2) * 100 / 127;   // level 127 is index 508
    ASSERT_LT(bottom, -3000);
    for (size_t i = 0; i < out.size(); i += CZ_OUTPUTS) EXPECT_EQ(out[i], bottom);
}

TEST_F(Render, LineOneTwiceWithoutDetuneDoublesTheOutput)
{
    midi(s, {0x90, 60, 100});
    render(s, 300);
    const int32_t single = s.voices[0].contribution[0];
    cz_panic(&s);
    install(s, organ(2));
    midi(s, {0x90, 60, 100});
    render(s, 300);
    EXPECT_EQ(s.voices[0].line_count, 2);
    EXPECT_EQ(s.voices[0].lines[1].increment, s.voices[0].lines[0].increment);
    EXPECT_NEAR(s.voices[0].contribution[0], 2 * single, 1);
}

TEST_F(Render, OctaveUpWinsOverOctaveDownAndDetuneMovesLineTwo)
{
    CzPatch tone = organ(3);
    // Both octave bits are set. One semitone is 512 units, and 2560 is 12 x 512 above the usual
    // offset of -3584, so line one is raised by a full octave.
    tone.line_octave |= 4 | 8;
    tone.detune_note = 2;
    tone.detune_fine = 10;
    tone.detune_sign = 1;
    install(s, tone);
    midi(s, {0x90, 60, 100});
    EXPECT_EQ(s.voices[0].lines[0].pitch, 60 * 512 + 2560);
    // Fine detune counts double: 10 steps are 20 units, and with the two semitones line two lies
    // 1044 below line one.
    EXPECT_EQ(s.voices[0].lines[1].pitch, 60 * 512 + 2560 - (2 * 512 + 20));
    EXPECT_EQ(s.voices[0].lines[1].block, 1);
    install(s, organ(1));
    midi(s, {0x90, 62, 100});
    EXPECT_EQ(s.voices[1].line_count, 1);
    EXPECT_EQ(s.voices[1].lines[0].block, 1);   // line 2 alone, not detuned
    EXPECT_EQ(s.voices[1].lines[0].pitch, 62 * 512 - 3584);
}

TEST_F(Render, BendAndVibratoMoveThePitch)
{
    // Bend fully down takes off 1024 units, two semitones: 30720 - 3584 - 1024 = 26112. Note 0
    // would come to -4608 and is held at 0.
    midi(s, {0xE0, 0, 0});
    midi(s, {0x90, 60, 100});
    EXPECT_EQ(s.voices[0].lines[0].pitch, 60 * 512 - 3584 - 1024);
    midi(s, {0x90, 0, 100});
    EXPECT_EQ(s.voices[1].lines[0].pitch, 0);   // clamped at the bottom

    CzPatch tone = organ();
    tone.vibrato_wave = 0x02;                   // square: steps between 0 and +depth
    tone.vibrato_rate_step[1] = 0x40;
    tone.vibrato_depth_scale[0] = 64;
    install(s, tone);
    midi(s, {0xE0, 0, 64});
    midi(s, {0x90, 69, 100});
    int16_t lowest = 32767, highest = -32768;
    for (int i = 0; i < 200; ++i) {
        render(s, 100);
        lowest = std::min(lowest, s.vibrato[0].output);
        highest = std::max(highest, s.vibrato[0].output);
    }
    EXPECT_EQ(lowest, 0);
    // 64 x 255 / 32 = 510, and clearing the low three bits leaves 504; the arithmetic binds
    // tighter than the mask.
    EXPECT_EQ(highest, 64 * 255 / 32 & ~7);
    midi(s, {0xB0, 1, 0});                      // modulation wheel off: no vibrato in the pitch
    render(s, 1000);
    EXPECT_EQ(s.voices[2].lines[0].pitch, 69 * 512 - 3584);
}

TEST_F(Render, NoiseModulationStepsEveryEighthTick)
{
    CzPatch tone = organ(3);
    wave(tone, 0, 0, 0, 0, 0x18);               // line 2' pitch follows noise
    install(s, tone);
    midi(s, {0x90, 60, 100});
    const CzLine& l = s.voices[0].lines[1];
    int changes = 0;
    int16_t last = l.mod_pitch;
    for (int f = 0; f < 4410; ++f) {
        render(s, 1);
        if (l.mod_pitch != last) {
            ++changes;
            // The counter has already moved on when the frame returns, so a step on tick 8 shows
            // as count 9. Rendering single frames keeps this exact, since a frame holds at most
            // one tick.
            EXPECT_EQ((s.tick_count - 1) % 8, 0u);
            EXPECT_TRUE(l.mod_pitch == 0 || l.mod_pitch == 16384);
        }
        last = l.mod_pitch;
    }
    EXPECT_GT(changes, 100);
    EXPECT_EQ(s.voices[0].lines[0].mod_pitch, 0);
}

TEST_F(Render, ToneChangeNeitherClicksNorRestarts)
{
    midi(s, {0x90, 60, 100});
    const auto before = render(s, 3000);
    const CzLine& line = s.voices[0].lines[0];
    const uint32_t dca = line.dca.value;
    const uint32_t phase = line.phase;
    CzPatch brighter = organ(0, 90);
    const uint8_t pc[2] = {0xC0, 3};
    cz_midi_prepared(&s, pc, 2, &brighter);
    cz_tone_check(&s);
    EXPECT_EQ(s.reconfigures, 1u);
    EXPECT_EQ(s.voices[0].reconfigured, 1);
    EXPECT_EQ(line.dca.value, dca);                   // continues, no restart
    EXPECT_EQ(line.phase, phase);
    EXPECT_EQ(line.dcw.target, 90u << 19);
    // The step in the sound is handed to the residual, which decays.
    const auto out = render(s, 200);
    EXPECT_EQ(s.voices[0].reconfigured, 0);
    // The first difference spans the seam between the last frame before the change and the first
    // one after it.
    int32_t biggest = std::abs(out[0] - before[before.size() - 6]);
    for (size_t f = 1; f < 200; ++f) biggest = std::max(biggest, std::abs(out[f * 6] - out[(f - 1) * 6]));
    EXPECT_LT(biggest, 1500);
}

TEST_F(Render, VoiceFilterGlidesAndLetsTheVoiceEnd)
{
    midi(s, {0xB0, 74, 10});                   // low cutoff
    midi(s, {0x90, 60, 100});
    EXPECT_EQ(s.voices[0].filter_mix, 1024);
    const auto dull = render(s, 4000);
    cz_panic(&s);
    midi(s, {0xB0, 74, 127});
    midi(s, {0x90, 60, 100});
    EXPECT_EQ(s.voices[0].filter_mix, 0);
    const auto open = render(s, 4000);
    // The same tone through a low cutoff has less energy in its fast changes.
    auto roughness = [](const std::vector<int32_t>& o) {
        int64_t sum = 0;
        for (size_t i = 6 * 1000; i + 6 < o.size(); i += 6) sum += std::abs(o[i + 6] - o[i]);
        return sum;
    };
    EXPECT_LT(roughness(dull) * 4, roughness(open));
    // Filter off with nothing left to fade: a finished voice goes in the same tick.
    midi(s, {0x80, 60, 0});
    render(s, 20000);
    EXPECT_EQ(cz_active(&s), 0);
}

// Each filter state moves by round(difference x coefficient / 1024), which is 0
// once the difference is small: below a coefficient of 64 (controller 74 up to
// 49) the states stop outside the -15..+15 window that ends a voice.
TEST_F(Render, ReleasedVoiceEndsUnderALowVoiceFilter)
{
    for (bool factory : {true, false}) {
        for (uint8_t value : {0, 20, 49}) {
            SCOPED_TRACE(testing::Message() << (factory ? "factory tone 0" : "organ") << ", controller 74 = " << int(value));
            cz_init(&s);
            // Without install the core keeps the tone that cz_init gave it.
            if (!factory) install(s, organ());
            midi(s, {0x90, 0, 0x60});
            midi(s, {0xB0, 74, value});
            render(s, 259);
            midi(s, {0xB0, 123, 0});
            render(s, 44100);
            EXPECT_EQ(cz_active(&s), 0);
            const auto tail = render(s, 100);
            // The sends have to fall to zero as well as the main pair.
            for (int k = 0; k < CZ_OUTPUTS; ++k) EXPECT_EQ(peak(tail, k), 0) << "output " << k;
        }
    }
}

} // namespace
