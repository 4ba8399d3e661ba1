// The note values a beat-synced delay offers, and their names.
#include <gtest/gtest.h>

#include "editor/NoteValues.h"

using namespace orbek::nesko;

TEST(NoteValues, StraightDottedAndTripletFrom1_32To2Bars)
{
    juce::StringArray names;
    double previous = 0.0;
    for (const auto& v : noteValues()) {
        names.add(v.name);
        // Starting from 0 and requiring a strict increase catches both a wrong order and a
        // repeated length.
        EXPECT_GT(v.beats, previous) << v.name << ": shortest first, no two alike";
        EXPECT_GE(v.beats, 0.125) << v.name;
        EXPECT_LE(v.beats, 8.0) << v.name;
        previous = v.beats;
    }
    EXPECT_EQ(names.joinIntoString(" "), "1/32 1/16T 1/32. 1/16 1/8T 1/16. 1/8 1/4T 1/8. 1/4 1/2T 1/4. 1/2 1 bar T 1/2. 1 bar "
                                         "2 bars T 1 bar. 2 bars");
    const std::pair<const char*, double> known[] = {{"1/8", 0.5}, {"1/8.", 0.75}, {"1/4T", 2.0 / 3.0}, {"1 bar", 4.0}, {"2 bars", 8.0}};
    for (const auto& [name, beats] : known) EXPECT_EQ(noteName(beats), name) << beats;
}

TEST(NoteValues, LengthsBetweenNotesHaveNoNameAndSnapToTheNearest)
{
    EXPECT_EQ(noteName(0.6), "");
    EXPECT_EQ(noteName(0.03125), "") << "shorter than the shortest note value";
    const auto range = noteRange();
    const std::pair<double, double> snaps[] = {{0.7, 2.0 / 3.0}, {0.03125, 0.125}, {100.0, 8.0}, {1.1, 1.0}, {5.0, 16.0 / 3.0}};
    // Values outside the range stop at its ends. Inside it, the nearest length wins: 5.0 is 1 away
    // from 4 but only a third away from 16/3.
    for (const auto& [asked, snapped] : snaps) EXPECT_DOUBLE_EQ(range.snapToLegalValue(asked), snapped) << asked;
    // The travel is shared evenly: every note value has its own stretch.
    const int count = static_cast<int>(noteValues().size());
    // Position goes by index, not by length. With 19 note values the steps are 1/18 apart, so
    // "1/8" at index 6 sits at 6/18, a third of the travel, though it is only 0.5 of 8 beats. Both
    // directions are checked, so the two conversions must undo each other.
    for (int i = 0; i < count; ++i) {
        const double beats = noteValues()[static_cast<std::size_t>(i)].beats;
        EXPECT_NEAR(range.convertTo0to1(beats), static_cast<double>(i) / (count - 1), 1e-9) << beats;
        EXPECT_NEAR(range.convertFrom0to1(static_cast<double>(i) / (count - 1)), beats, 1e-9) << beats;
    }
}
