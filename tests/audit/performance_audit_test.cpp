// The audit of whole performances: each rule catching the fault it is for, its
// CSV, and INIT, the 70 factory performances and the demo held to the rules.
#include "performance_audit/performance_audit.h"
#include "model/Performances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>

namespace {

using perfaudit::Measured;

// Checks the audit first on hand-made measurements, whose faults are known beforehand, and then on
// real renderings of the whole list. Entries and measurements travel as two parallel vectors that
// judge pairs by position, so entry k must describe measurement k. The reports come back in that
// same order, along with the medians they were compared against, and the tests read both. The last
// test takes its measurements from auditPerformances instead of the helpers.
Measured heard(double loudness, double peak_db = -12.0, long long non_finite = 0)
{
    Measured m;
    m.loudness = loudness;
    m.peak_db = peak_db;
    m.non_finite = non_finite;
    m.length = 9.0;
    return m;
}

perfaudit::Audited entry(const char* name, int category)
{
    return {name, name, category, {render::Sound::Kind::init, {}}};
}

TEST(PerformanceAudit, TheListIsInitTheFactoryAndTheDemo)
{
    const auto list = perfaudit::auditedPerformances();
    // INIT, the 70 factory performances and the demo make 72. The loop below reads up to index 70,
    // so a shorter list must stop the test here.
    ASSERT_EQ(list.size(), 72u);
    EXPECT_EQ(list.front().name, "INIT");
    EXPECT_EQ(list.front().sound.kind, render::Sound::Kind::init);
    EXPECT_EQ(list.back().name, orbek::nesko::demoPerformanceName);
    EXPECT_EQ(list.back().sound.kind, render::Sound::Kind::demo);
    for (int i = 0; i < orbek::nesko::performanceCount; ++i) {
        // Bank entry i sits one place later because INIT comes first: 0 is at 1 and 69 at 70,
        // which leaves 71 for the demo.
        EXPECT_EQ(list[size_t(i) + 1].name, orbek::nesko::performanceBank[i].name);
        EXPECT_EQ(list[size_t(i) + 1].category, orbek::nesko::performanceBank[i].category);
        EXPECT_EQ(list[size_t(i) + 1].sound.value, juce::String(i));
    }
}

TEST(PerformanceAudit, EachRuleCatchesItsFault)
{
    // Three categories whose medians hold whatever one more value is added:
    // -28, -34, and between them -31, which is also the median of all.
    std::vector<perfaudit::Audited> list;
    std::vector<Measured> measured;
    // The 23 base values sort into seven from -35 to -33, nine of -31 and seven from -29 to -27.
    // One more makes 24, and the middle two, the 12th and 13th, are still -31 wherever it falls.
    const struct {
        int category;
        std::vector<double> loudness;
    } groups[] = {{0, {-28, -28, -28, -28, -28, -27, -29}},
                  {1, {-34, -34, -34, -34, -34, -33, -35}},
                  {2, std::vector<double>(9, -31.0)}};
    for (const auto& g : groups) {
        for (double l : g.loudness) {
            list.push_back(entry("base", g.category));
            measured.push_back(heard(l));
        }
    }
    const struct {
        Measured m;
        int category;
        unsigned faults;
    } cases[] = {
        {heard(-30.0), 0, 0},
        {heard(-31.9), 0, 0},                                      // 3.9 under its category's -28
        {heard(-32.5), 0, perfaudit::kOffCategory},               // 4.5 under it, 1.5 under all
        {heard(-37.0), 1, 0},                                      // 3 under -34, 6 under -31
        {heard(-37.6), 1, perfaudit::kOffAll},                    // 3.6 under -34, 6.6 under -31
        {heard(-22.0), 0, perfaudit::kOffCategory | perfaudit::kOffAll},
        {heard(-30.0, 0.0), 0, perfaudit::kClipping},             // a peak at full scale clips
        {heard(-30.0, -12.0, 3), 0, perfaudit::kNotFinite},
        {heard(-std::numeric_limits<double>::infinity(), -200.0), 1,
         perfaudit::kInaudible | perfaudit::kOffCategory | perfaudit::kOffAll},
        {heard(std::nan(""), std::nan("")), 1,
         perfaudit::kInaudible | perfaudit::kClipping | perfaudit::kOffCategory | perfaudit::kOffAll},
    };
    const perfaudit::Limits limits;
    for (const auto& c : cases) {
        // Fresh copies keep one case's odd value out of the medians of the next.
        std::vector<perfaudit::Audited> l = list;
        std::vector<Measured> m = measured;
        l.push_back(entry("tested", c.category));
        m.push_back(c.m);
        const perfaudit::Judged j = perfaudit::judge(l, m, limits);
        EXPECT_DOUBLE_EQ(j.median_all, -31.0);
        const perfaudit::Report& r = j.reports.back();
        EXPECT_DOUBLE_EQ(r.category_median, c.category == 0 ? -28.0 : -34.0);
        EXPECT_EQ(perfaudit::faultText(r.faults), perfaudit::faultText(c.faults)) << "loudness " << c.m.loudness;
        // The base entries must stay without faults beside the tested one: they lie at most 1 from
        // their category's median and 4 from the median of all.
        for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(j.reports[k].faults, 0u) << k;
    }
}

TEST(PerformanceAudit, CsvRowQuotesNamesAndNamesTheFaults)
{
    perfaudit::Report r;
    r.performance = {"12", "Slow \"K\", Mix", 4, {}};
    r.measured = heard(-27.456, -3.21);
    r.measured.range = 4.25;
    r.measured.silent_after = -1;
    // The row prints the bits it is given and does not judge again: a peak of -3.21 is still
    // called clipping here.
    r.faults = perfaudit::kOffAll | perfaudit::kClipping;
    EXPECT_EQ(perfaudit::csvRow(r), "12,\"Slow \"\"K\"\", Mix\",\"Bass & Pulses\",-3.21,-27.46,4.25,-1.00,9.00,0,clipping off-all\n");
    const std::string header = perfaudit::csvHeader();
    // Nine commas make ten columns. The row above has a tenth comma, but that one is inside the
    // quoted name.
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 9);
}

// INIT, every factory performance and the demo, played with the demo phrase:
// audible, clean, under full scale, and each within 4 LU of its category's
// median loudness and 6 LU of the median of all.
TEST(PerformanceAudit, EveryPerformanceMeetsTheRules)
{
    const auto list = perfaudit::auditedPerformances();
    const std::vector<Measured> measured = perfaudit::auditPerformances(list, perfaudit::auditSettings(), 0);
    const perfaudit::Limits limits;
    const perfaudit::Judged judged = perfaudit::judge(list, measured, limits);
    std::cout << perfaudit::summary(judged, limits);

    // One rule at a time, so that a failure lists all the performances that break it; one with two
    // faults shows up in both lists.
    for (unsigned fault : {perfaudit::kInaudible, perfaudit::kNotFinite, perfaudit::kClipping, perfaudit::kOffCategory,
                           perfaudit::kOffAll}) {
        std::string rows;
        for (const perfaudit::Report& r : judged.reports)
            if (r.faults & fault) rows += "  " + perfaudit::csvRow(r);
        EXPECT_TRUE(rows.empty()) << "performances with " << perfaudit::faultText(fault) << " (median of all "
                                  << judged.median_all << " LUFS):\n" << perfaudit::csvHeader() << rows;
    }
    // Two demands beyond the five rules: the sound must have died away within the tail, since a
    // negative time means it had not, and its loudness must vary at all.
    for (const perfaudit::Report& r : judged.reports) {
        EXPECT_GE(r.measured.silent_after, 0.0) << r.performance.name << " is still sounding at the end of the tail";
        EXPECT_GT(r.measured.range, 0.0) << r.performance.name;
    }
}

} // namespace
