/*
 * Checks the constant tables of the tone core against the rules that define them, then pins single
 * entries and shapes by hand so that a wrong rule cannot vouch for a wrong table. It also compares
 * the reciprocal division with plain integer division and tests which patch bytes the validity
 * check looks at. The tests share no state and can run in any order.
 */
#include "core/cz_state.h"
#include "core/voice/internal.h"
#include "tools/tables/table_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// N is deduced from the array, so a table is compared over its full length. The assertion returns
// only from this helper: a bad table stops at its first wrong entry and the tables after it are
// still checked.
template <typename T, size_t N, typename Rule>
static void expect_rule(const T (&table)[N], Rule rule, const char* name)
{
    for (size_t i = 0; i < N; ++i) ASSERT_EQ(table[i], rule(int(i))) << name << "[" << i << "]";
}

TEST(Tables, ShippedDataEqualsTheirRules)
{
    expect_rule(cz_cosine, tables::cosine, "cz_cosine");
    expect_rule(cz_volume, tables::volume, "cz_volume");
    expect_rule(cz_pitch, tables::pitch, "cz_pitch");
    expect_rule(cz_fine, tables::fine, "cz_fine");
    // The key tables are arrays on the rule side as well, so a lambda turns the index into a call.
    expect_rule(cz_key_curve, [](int i) { return tables::key_curve[i]; }, "cz_key_curve");
    expect_rule(cz_pitch_limit, tables::pitch_limit, "cz_pitch_limit");
    expect_rule(cz_key_amp, [](int i) { return tables::key_amp[i]; }, "cz_key_amp");
    expect_rule(cz_key_wave, [](int i) { return tables::key_wave[i]; }, "cz_key_wave");
    expect_rule(cz_divisor, tables::divisor, "cz_divisor");
}

TEST(Tables, CosineStaysCloseToTheIdealAndHasItsShape)
{
    const struct { int k, value; } rows[] = {{128, 156}, {256, 600}, {512, 2049}, {768, 3496},
                                             {1280, 3492}, {1536, 2042}, {1792, 595}, {1920, 153}};
    for (auto r : rows) EXPECT_EQ(cz_cosine[r.k], r.value) << r.k;
    for (int k = 0; k < 2048; ++k) {
        // The ideal runs from 0 to 4094 with its peak at index 1024. The table may lie up to 6
        // below it and 3 above.
        const double ideal = 2047.0 * (1.0 - std::cos(2.0 * M_PI * k / 2048.0));
        EXPECT_GE(cz_cosine[k] - ideal, -6.0) << k;
        EXPECT_LE(cz_cosine[k] - ideal, 3.0) << k;
        if (k <= 10 || k >= 2037) { EXPECT_EQ(cz_cosine[k], 0) << k; }
        if (k >= 1014 && k <= 1033) { EXPECT_EQ(cz_cosine[k], 4094) << k; }
        if (k > 0 && k <= 1024) { EXPECT_GE(cz_cosine[k], cz_cosine[k - 1]) << k; }
        if (k > 1024) { EXPECT_LE(cz_cosine[k], cz_cosine[k - 1]) << k; }
    }
}

TEST(Tables, ListedEntries)
{
    EXPECT_EQ(cz_volume[0], 0);
    EXPECT_EQ(cz_volume[1], 1);
    EXPECT_EQ(cz_volume[511], 8192);
    EXPECT_EQ(cz_fine[0], 0);
    EXPECT_EQ(cz_fine[511], 243);
    // Index 62 is 442 Hz at 40 000 ticks a second with one cycle = 2^31.
    EXPECT_NEAR(cz_pitch[62] * 40000.0 / 2147483648.0, 442.0, 0.001);
    // Twelve entries make an octave, so the increment doubles.
    EXPECT_NEAR(double(cz_pitch[74]) / cz_pitch[62], 2.0, 1e-6);
    const uint8_t limit_head[] = {102, 102, 101, 101, 100};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cz_pitch_limit[i], limit_head[i]);
    EXPECT_EQ(cz_pitch_limit[68], 68);
    EXPECT_EQ(cz_pitch_limit[69], 68);
    const uint8_t limit_tail[] = {56, 48, 40, 32, 24, 16, 8, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(cz_pitch_limit[70 + i], limit_tail[i]);
    EXPECT_EQ(cz_key_curve[60], 127);
    EXPECT_EQ(cz_key_curve[61], 0);
    // Entries hold 2^32 / n: 2 gives 0x80000000 and 2048 gives 0x200000. For 1 the result would
    // need a 33rd bit, and 0 has no reciprocal, so both are stored as 0.
    EXPECT_EQ(cz_divisor[0], 0u);
    EXPECT_EQ(cz_divisor[1], 0u);
    EXPECT_EQ(cz_divisor[2], 0x80000000u);
    EXPECT_EQ(cz_divisor[2048], 0x200000u);
}

// The renderer divides through reciprocals; they must be exact over its operands
// (numerators up to 2047 * 2048, divisors 1-2048).
TEST(Tables, ReciprocalDivisionIsExact)
{
    for (uint32_t n = 1; n <= 2048; ++n) {
        // A rounding error in the reciprocal shows first where the quotient changes, hence the
        // values around n and just below 2n, along with the largest operands.
        for (uint32_t x : {0u, 1u, n - 1, n, n + 1, 2 * n - 1, 1024u * 1023u, 2047u * 1024u, 2047u * 2048u - 1, 2047u * 2048u})
            ASSERT_EQ(cz_div(x, n), x / n) << x << " / " << n;
        for (uint32_t x = 0; x <= 2047u * 2048u; x += 7919) ASSERT_EQ(cz_div(x, n), x / n) << x << " / " << n;
    }
}

TEST(Tables, PatchValidity)
{
    CzPatch p{};
    EXPECT_EQ(cz_patch_valid(nullptr), 0);
    EXPECT_EQ(cz_patch_valid(&p), 1);
    for (int offset : {20, 37, 54, 77, 94, 111}) {
        CzPatch q{};
        reinterpret_cast<uint8_t*>(&q)[offset] = 7;
        EXPECT_EQ(cz_patch_valid(&q), 1) << offset;
        reinterpret_cast<uint8_t*>(&q)[offset] = 8;
        EXPECT_EQ(cz_patch_valid(&q), 0) << offset;
    }
    // Every other byte may hold anything.
    CzPatch r;
    std::memset(&r, 0xFF, sizeof r);
    for (int offset : {20, 37, 54, 77, 94, 111}) reinterpret_cast<uint8_t*>(&r)[offset] = 0;
    EXPECT_EQ(cz_patch_valid(&r), 1);
}
