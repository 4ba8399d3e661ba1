/*
 * Compares cz_line_sample and cz_pitch_update with formulas written out in plain integer
 * arithmetic. reference_index turns a wave code, position and depth into a cosine table index,
 * reference_window gives the attenuation, and line_at packs the same inputs into the fixed-point
 * fields of a CzLine. The lookup tables are the core's own, so it is the arithmetic around them
 * that is compared.
 */
#include "core/cz_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The wave formulas written out with plain division, as a reference for the
// renderer's reciprocal arithmetic.
int reference_index(int code, int pos, int d)
{
    // pos runs from 0 to 2047 and d up to 1023, which keeps w at 1 or more as a divisor. Code 0
    // with d = 300 has w = 724: position 362 maps to 512 and 724 to 1024, so the first half of the
    // cosine is squeezed and the second stretched over the other 1324 positions.
    const int w = 1024 - d, p10 = pos % 1024, half = pos / 1024;
    switch (code) {
    case 0: return pos < w ? pos * 1024 / w : 1024 + (pos - w) * 1024 / (d + 1024);
    case 1: return (p10 < w ? p10 * 1024 / w : 1023) + 1024 * half;
    case 2: return pos < 2 * w ? pos * 1024 / w : 2047;
    case 3: return 0;
    case 4: return pos < w ? pos * 2048 / w : (pos - w) * 2048 / (d + 1024);
    case 5: return pos < 1024 ? pos : pos >= 2048 - d ? 2047 : 1024 + p10 * 1024 / w;
    case 6: return (pos + pos * d / 64) % 2048;
    default: return p10 < w ? p10 * 1024 / w : 2047;
    }
}

// The depth e of each window (its gain is (2048 - e) / 2048), each shape as one
// expression over the whole cycle rather than half by half as the renderer
// computes it; WindowDepthsAtHandWorkedPositions holds these to worked values.
int reference_window(int window, int pos)
{
    // 2 * pos - 2047 is odd, so the triangle's absolute value is at least 1 and its depth never
    // drops below 0.
    switch (window) {
    case 0: return 0;                               // none
    case 1: return pos;                             // saw: falls over the cycle
    case 2: return std::abs(2 * pos - 2047) - 1;    // triangle: symmetric about the middle
    case 3: return std::max(0, 2 * pos - 2048);     // trapezoid: whole, then falls
    case 4: return std::min(2 * pos, 2047);         // half: falls, then nothing
    default: return 2 * (1023 - pos % 1024);        // rising, over each half
    }
}

CzLine line_at(int code, int window, int pos, int depth, int level)
{
    CzLine l{};
    l.wave[0] = l.wave[1] = uint8_t(code);
    l.window = uint8_t(window);
    // The position fills bits 20 to 30; bit 31, which picks the second wave, stays clear.
    l.phase = uint32_t(pos) << 20;
    l.dcw.value = uint32_t(depth) << 16;
    l.dcw_limit = 1024;
    // Level 508 equals an envelope level of 127, since 127 << 18 is 508 << 16.
    l.dca.value = uint32_t(level) << 16;
    return l;
}

TEST(LineSample, WindowDepthsAtHandWorkedPositions)
{
    const int positions[8] = {0, 1, 511, 1023, 1024, 1025, 1535, 2047};
    const struct {
        int window;
        int depth[8];
    } cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {1, {0, 1, 511, 1023, 1024, 1025, 1535, 2047}},
        {2, {2046, 2044, 1024, 0, 0, 2, 1022, 2046}},
        {3, {0, 0, 0, 0, 0, 2, 1022, 2046}},
        {4, {0, 2, 1022, 2046, 2047, 2047, 2047, 2047}},
        {5, {2046, 2044, 1024, 0, 2046, 2044, 1024, 0}},
        {6, {2046, 2044, 1024, 0, 2046, 2044, 1024, 0}},
        {7, {2046, 2044, 1024, 0, 2046, 2044, 1024, 0}},
    };
    for (const auto& c : cases)
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(reference_window(c.window, positions[k]), c.depth[k]) << "window " << c.window << " pos " << positions[k];
}

TEST(LineSample, EveryWaveAndWindowFollowsTheFormulas)
{
    for (int code = 0; code < 8; ++code)
        for (int window = 0; window < 8; ++window)
            for (int d : {0, 1, 64, 300, 511, 777, 1016})
                for (int pos = 0; pos < 2048; pos += 3) {
                    const CzLine l = line_at(code, window, pos, d, 508);
                    const int t = cz_cosine[reference_index(code, pos, d)];
                    const int v = t * (2048 - reference_window(window, pos)) / 2048;
                    // The windowed cosine v is scaled by the volume m, then shifted down by m / 2
                    // to centre the wave. With m = 8192, v = 0 gives -4096 and v = 1 gives -4094.
                    const int m = cz_volume[508];
                    ASSERT_EQ(cz_line_sample(&l, 0), v * m / 4096 - m / 2)
                        << "code " << code << " window " << window << " d " << d << " pos " << pos;
                }
}

TEST(LineSample, DepthZeroReadsTheCosineStraight)
{
    for (int pos = 0; pos < 2048; ++pos) {
        // At d = 0, w is 1024 and these five codes return pos unchanged. Codes 4 and 7 still
        // restart at the middle and code 3 is constant, so they are left out.
        for (int code : {0, 1, 2, 5, 6}) ASSERT_EQ(reference_index(code, pos, 0), pos) << code;
        const CzLine saw = line_at(0, 0, pos, 0, 511), dsine = line_at(4, 0, pos, 0, 511), dsaw = line_at(7, 0, pos, 0, 511);
        EXPECT_EQ(cz_line_sample(&saw, 0), cz_cosine[pos] * 8192 / 4096 - 4096);
        EXPECT_EQ(cz_line_sample(&dsine, 0), cz_cosine[2 * (pos % 1024)] * 8192 / 4096 - 4096);
        EXPECT_EQ(cz_line_sample(&dsaw, 0), cz_cosine[pos % 1024] * 8192 / 4096 - 4096);
    }
}

TEST(LineSample, DepthLimitAndMotionOffset)
{
    CzLine l = line_at(0, 0, 300, 600, 511);
    CzLine expect = line_at(0, 0, 300, 200, 511);
    l.dcw_limit = 200;
    EXPECT_EQ(cz_line_sample(&l, 0), cz_line_sample(&expect, 0));
    // Lifting the limit again leaves the offset as the only thing lowering the depth: 600 - 400 =
    // 200.
    l.dcw_limit = 1024;
    l.motion_dcw = -400;
    EXPECT_EQ(cz_line_sample(&l, 0), cz_line_sample(&expect, 0));
    l.motion_dcw = 2000;   // clamped to 1023
    CzLine full = line_at(0, 0, 300, 1023, 511);
    EXPECT_EQ(cz_line_sample(&l, 0), cz_line_sample(&full, 0));
}

TEST(LineSample, SecondCycleUsesTheSecondWave)
{
    CzLine l = line_at(0, 0, 100, 0, 511);
    l.wave[1] = 3;
    // Shows that the first wave is not at the bottom here, so the change below comes from bit 31
    // alone.
    EXPECT_NE(cz_line_sample(&l, 0), -4096);
    l.phase |= 0x80000000u;
    EXPECT_EQ(cz_line_sample(&l, 0), -4096);
}

TEST(LineSample, SilentWaveIsABottomLevelNotSilence)
{
    for (int pos : {0, 700, 2047}) {
        const CzLine l = line_at(3, 0, pos, 500, 511);
        EXPECT_EQ(cz_line_sample(&l, 0), -4096);
    }
    // The downward shift is half the volume, so it vanishes with the level.
    const CzLine quiet = line_at(3, 0, 5, 0, 0);
    EXPECT_EQ(cz_line_sample(&quiet, 0), 0);
}

TEST(LineSample, RingAndSubtractUseThePreviousLine)
{
    CzLine l = line_at(0, 0, 512, 0, 511);
    const int s = cz_line_sample(&l, 0);
    l.ring = 1;
    EXPECT_EQ(cz_line_sample(&l, 2048), s * 2048 / 4096);
    // Integer division truncates toward zero, so a plain right shift could differ on a negative
    // product.
    EXPECT_EQ(cz_line_sample(&l, -3000), s * -3000 / 4096);
    l.ring = 0;
    l.subtract = 1;
    EXPECT_EQ(cz_line_sample(&l, 1000), s - 1000);
}

TEST(LineSample, ResonanceAtDepth64RunsAtTwiceTheRateAndFadesWithTheSawWindow)
{
    for (int pos = 0; pos < 2048; ++pos) EXPECT_EQ(reference_index(6, pos, 64), (2 * pos) % 2048);
    // Position 2047 reads index 4094 % 2048 = 2046, and the saw window leaves 1 / 2048 of it. The
    // expected value divides by 2048 before scaling, since the order of integer divisions changes
    // the result.
    const CzLine end = line_at(6, 1, 2047, 64, 511);
    EXPECT_EQ(cz_line_sample(&end, 0), cz_cosine[2046] * 1 / 2048 * 8192 / 4096 - 4096);
    // Window 4: second half reads t / 2048, which is 0 or 1.
    for (int pos = 1024; pos < 2048; pos += 17) {
        const CzLine l = line_at(0, 4, pos, 300, 511);
        const int s = cz_line_sample(&l, 0);
        EXPECT_TRUE(s == -4096 || s == -4096 + 2) << pos;
    }
}

TEST(Pitch, IncrementAndDcwLimit)
{
    CzLine l{};
    // Pitch counts 512 units to a semitone: the whole part indexes cz_pitch and the remainder
    // cz_fine.
    l.pitch = 62 * 512;                // A at 442 Hz
    cz_pitch_update(&l);
    EXPECT_EQ(l.increment, cz_pitch[62]);
    EXPECT_EQ(l.dcw_limit, 1024 - (cz_pitch[62] >> 18));
    l.pitch = 62 * 512 + 100;
    cz_pitch_update(&l);
    EXPECT_EQ(l.increment, cz_pitch[62] + (cz_pitch[62] / 4096) * cz_fine[100]);
    l.motion_pitch = -100;
    cz_pitch_update(&l);
    EXPECT_EQ(l.increment, cz_pitch[62]);
    l.dco.value = 12u << 20;           // 12 semitones through the pitch envelope
    cz_pitch_update(&l);
    EXPECT_EQ(l.increment, cz_pitch[74]);
    l = CzLine{};
    cz_pitch_update(&l);
    EXPECT_EQ(l.increment, 0u);        // pitch 0 is silent
    // 57856 / 512 = 113 semitones. The envelope then adds 126 and, later, mod_pitch adds 16384 /
    // 512 = 32; both sums leave the table and yield an increment of 0.
    l.pitch = 57856;
    l.dco.value = 63u << 21;           // beyond the table
    cz_pitch_update(&l);
    EXPECT_EQ(l.increment, 0u);
    l.dco.value = 0;
    l.mod_pitch = 16384;
    cz_pitch_update(&l);
    EXPECT_EQ(l.increment, 0u);
    l.mod_pitch = 0;
    cz_pitch_update(&l);
    EXPECT_EQ(l.dcw_limit, 0);         // the top notes allow no depth at all
}

} // namespace
