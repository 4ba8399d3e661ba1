/*
 * Compares the filter's two cutoff tables with the rule that generates them, with spot values and
 * with each other. The tables are first matched to the rule, then cz_cutoff_hz is matched to the
 * frequency table, and last the coefficients are recomputed from what cz_cutoff_hz returns.
 */
#include "core/cz_edit.h"
#include "core/voice/cutoff.h"
#include "tools/tables/cutoff_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

TEST(Cutoff, ShippedTablesEqualTheirRule)
{
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(cutoff_hz[i], cutoff::hz(i)) << i;
        ASSERT_EQ(cutoff_alpha[i], cutoff::alpha(i)) << i;
    }
}

TEST(Cutoff, FrequenciesRunFrom35HzTo18kHzThenOpen)
{
    const struct { unsigned index, hz; } rows[] = {
        {0, 35}, {1, 37}, {2, 39}, {64, 834}, {125, 17130}, {126, 18000}, {127, 20000}};
    for (auto r : rows) EXPECT_EQ(cz_cutoff_hz(r.index), r.hz) << r.index;
    for (unsigned i = 1; i < 128; ++i) EXPECT_GT(cz_cutoff_hz(i), cz_cutoff_hz(i - 1)) << i;
    for (unsigned i = 0; i < 128; ++i) EXPECT_EQ(cz_cutoff_hz(i), cutoff_hz[i]) << i;
}

TEST(Cutoff, IndexesBeyondTheTableReadTheOpenFilter)
{
    // As an int, UINT_MAX would turn into -1, so the bound has to be checked on the unsigned
    // index.
    EXPECT_EQ(cz_cutoff_hz(200), 20000u);
    EXPECT_EQ(cz_cutoff_hz(UINT_MAX), 20000u);
}

// The voice filter must close at exactly the frequency the panel shows, so its
// coefficient is computed from the shipped frequency table itself.
TEST(Cutoff, FilterCoefficientsFollowTheShownFrequencies)
{
    // Index 127 is left out because the formula does not give it: 20000 Hz works out at about 980,
    // while the table holds 1024, the full scale.
    for (int i = 0; i < 127; ++i) {
        const double a = 1024.0 * (1.0 - std::exp(-2.0 * M_PI * cz_cutoff_hz(unsigned(i)) / 40000.0));
        EXPECT_EQ(cutoff_alpha[i], std::lround(a)) << i;
        if (i > 0) {
            EXPECT_GE(cutoff_alpha[i], cutoff_alpha[i - 1]) << i;
        }
    }
    EXPECT_EQ(cutoff_alpha[0], 6);
    EXPECT_EQ(cutoff_alpha[126], 963);
    EXPECT_EQ(cutoff_alpha[127], 1024);
}
