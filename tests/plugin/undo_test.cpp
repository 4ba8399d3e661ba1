// Undo and redo of whole states through the processor, and the record of what
// was loaded last that tells the name row whether it has changed.
#include <gtest/gtest.h>

#include <functional>

#include "core/cz_edit.h"
#include "model/Performances.h"
#include "plugin/Processor.h"
#include "tests/support/same_config.h"

using orbek::nesko::Config;
using orbek::nesko::Processor;
using zandrimo::test::sameConfig;

namespace {

// Every parameter change a host is told of, and the gestures around them.
struct HostLog : juce::AudioProcessorListener {
    // Counted once per notification, so one parameter sent twice would count as two.
    int changes = 0;
    int gestures = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    // Only the beginnings of gestures are counted; an end without a beginning would not show here.
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++gestures; }
};

// The fixture owns a fresh Processor for each test, so no undo history or loaded title carries
// over from one test to the next.
struct UndoTest : ::testing::Test {
    Processor processor;
    Config cfg() { return processor.snapshot(); }

    // One user edit: noted first, then made.
    void edit(const std::function<void(Processor&)>& change)
    {
        // The order matters: the state has to be noted while it is still the old one, because that
        // is what undo() goes back to. Noted after the change, the step would hold the new state.
        processor.remember();
        change(processor);
    }
};

// Each kind of change the processor makes, undone and redone exactly.
TEST_F(UndoTest, EachKindOfChangeGoesBackAndForthExactly)
{
    // The entries run in this order on one processor. Each is redone at the end of its turn, so
    // the next starts from its result and must differ from that, or the check that something
    // changed stops the test.
    const std::pair<const char*, std::function<void(Processor&)>> changes[] = {
        {"parameter", [](Processor& p) { p.setParam(Processor::id(2, "cutoff"), 733.0f); }},
        {"global parameter", [](Processor& p) { p.setParam("tempo", 97.0f); }},
        {"tone byte", [](Processor& p) { p.edit([](Config& c) { cz_wave_set(&c.layers[0].patch, 1, 0, 5); }); }},
        {"lane step", [](Processor& p) { p.edit([](Config& c) { c.layers[3].lanes[4].values[9] = -0.5f; }); }},
        {"factory tone", [](Processor& p) { p.factory(1, 77); }},
        {"factory performance", [](Processor& p) { p.factoryPerformance(33); }},
        {"randomized effects", [](Processor& p) { p.randomize(2, false, true); }},
        {"demo", [](Processor& p) { p.demo(); }},
        {"init", [](Processor& p) { p.initPerformance(); }},
    };
    processor.factoryPerformance(12);
    for (const auto& [what, change] : changes) {
        const Config before = cfg();
        const juce::String name = processor.performanceName();
        edit(change);
        const Config after = cfg();
        ASSERT_FALSE(sameConfig(before, after)) << what << " changed nothing";
        const juce::String nameAfter = processor.performanceName();

        ASSERT_TRUE(processor.undo()) << what;
        Config now = cfg();
        // Undo does not touch run, so a change that also switched it would show up here as a false
        // difference. Taking the value from the expected state leaves every other field compared.
        now.run = before.run;   // the motion clocks keep running or stopped
        EXPECT_TRUE(sameConfig(now, before)) << what;
        EXPECT_EQ(processor.performanceName(), name) << what;

        ASSERT_TRUE(processor.redo()) << what;
        now = cfg();
        now.run = after.run;
        EXPECT_TRUE(sameConfig(now, after)) << what;
        EXPECT_EQ(processor.performanceName(), nameAfter) << what;
    }
}

TEST_F(UndoTest, UndoTellsTheHostOfEveryParameterItSetsWithGestures)
{
    processor.factoryPerformance(3);
    edit([](Processor& p) {
        p.setParam(Processor::id(0, "cutoff"), 500.0f);
        p.setParam(Processor::id(1, "d2level"), 0.9f);
    });
    // The listener joins only after the edit, so the two setParam calls above are not counted and
    // the log holds the undo alone. It must leave again before this test ends, because the
    // processor belongs to the fixture and outlives this local object.
    HostLog host;
    processor.addListener(&host);
    ASSERT_TRUE(processor.undo());
    processor.removeListener(&host);
    EXPECT_EQ(host.changes, 2) << "only the parameters that change";
    EXPECT_EQ(host.gestures, 2);
}

TEST_F(UndoTest, RunIsLeftAsItIs)
{
    edit([](Processor& p) { p.setParam("master", -20.0f); });
    // Set without remember(), so the only step on record is the one for the master level. Undoing
    // that step must bring the level back and still leave run at 1.
    processor.setParam("run", 1.0f);
    ASSERT_TRUE(processor.undo());
    EXPECT_FLOAT_EQ(processor.param("master"), cfg().master);
    EXPECT_NE(cfg().master, -20.0f);
    EXPECT_EQ(cfg().run, 1);

    // The two notes differ in nothing but run. The step for the master level was already used up
    // by the undo above, so canUndo() would be true here only if one of these notes had been kept
    // as a step.
    processor.remember();
    processor.setParam("run", 0.0f);   // a start or stop alone is no step
    processor.remember();
    EXPECT_FALSE(processor.canUndo());
}

TEST_F(UndoTest, KeepsAHundredSteps)
{
    // The tempo goes from 40 to 169. Each edit notes the tempo before it, so with 100 steps kept
    // the edits 130 down to 31 can be undone. What remains is the 30th edit, where i is 29 and the
    // tempo 40 + 29 = 69.
    for (int i = 0; i < 130; ++i) edit([i](Processor& p) { p.setParam("tempo", 40.0f + static_cast<float>(i)); });
    int undone = 0;
    while (processor.undo()) ++undone;
    EXPECT_EQ(undone, static_cast<int>(Processor::undoSteps));
    EXPECT_EQ(Processor::undoSteps, 100u);
    EXPECT_FLOAT_EQ(processor.param("tempo"), 40.0f + 29.0f) << "the state after the 30th edit";
}

TEST_F(UndoTest, LoadedPerformanceIsModifiedUntilItsEditIsUndone)
{
    processor.factoryPerformance(5);
    EXPECT_EQ(processor.loadedTitle(), orbek::nesko::performanceBank[5].name);
    EXPECT_FALSE(processor.modified());
    processor.setParam("run", 0.0f);
    EXPECT_FALSE(processor.modified()) << "stopping the clocks changes no sound";
    // The inner edit() is the processor's own and makes the change; the outer one is the
    // fixture's, which notes the state first so that the undo below has a step to go back to.
    edit([](Processor& p) { p.edit([](Config& c) { c.layers[2].lanes[1].length = 3; }); });
    EXPECT_TRUE(processor.modified());
    ASSERT_TRUE(processor.undo());
    EXPECT_FALSE(processor.modified());

    // A host automating a parameter, as JUCE's wrappers pass it on, changes the performance too.
    auto* cutoff = processor.parameters.getParameter(Processor::id(0, "cutoff"));
    // The value is normalised from 0 to 1, not a frequency. In JUCE setValue() by itself tells no
    // listener, so the second call is needed for the change to be noticed.
    cutoff->setValue(0.1f);
    cutoff->sendValueChangedMessageToListeners(0.1f);
    EXPECT_TRUE(processor.modified());
}

TEST_F(UndoTest, ASingleSoundCountsOnlyInItsLayer)
{
    // The second argument of markLoaded() limits the comparison to that layer. Changing the volume
    // of layer 0 therefore leaves the mark alone, while a tone byte in layer 1 sets it.
    processor.factory(1, 40);
    processor.markLoaded("CZ sound: forty", 1);
    processor.setParam(Processor::id(0, "volume"), 0.1f);
    EXPECT_FALSE(processor.modified()) << "another layer";
    processor.edit([](Config& c) { cz_wave_set(&c.layers[1].patch, 0, 0, 3); });
    EXPECT_TRUE(processor.modified());

    processor.markLoaded("Could not load this preset.", Processor::nothingToCompare);
    processor.setParam(Processor::id(1, "volume"), 0.2f);
    EXPECT_FALSE(processor.modified()) << "a failure text is never marked";
}

TEST_F(UndoTest, WhatWasLoadedGoesBackWithUndo)
{
    processor.factoryPerformance(0);
    // The title is set after the tone is in place and within the same edit. Loading and naming
    // thus form one step, and the state being named is the one that later comparisons start from.
    edit([](Processor& p) {
        p.factory(0, 9);
        p.markLoaded("CZ sound: nine", 0);
    });
    edit([](Processor& p) { p.demo(); });
    EXPECT_EQ(processor.loadedTitle(), orbek::nesko::demoPerformanceName);
    ASSERT_TRUE(processor.undo());
    EXPECT_EQ(processor.loadedTitle(), "CZ sound: nine");
    // Not only the title comes back but also the state it is compared with; otherwise the restored
    // tone would count as modified against the demo.
    EXPECT_FALSE(processor.modified());
    ASSERT_TRUE(processor.undo());
    EXPECT_EQ(processor.loadedTitle(), orbek::nesko::performanceBank[0].name);
}

TEST_F(UndoTest, SavingWithACategoryNamesTheSavedPerformance)
{
    // A name not yet taken keeps leftovers of an earlier run from getting in the way.
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("undo-save", "", false);
    folder.createDirectory();
    processor.factoryPerformance(14);
    // Makes the performance differ from the loaded one first, so that the later check shows that
    // saving cleared the mark.
    processor.setParam(Processor::id(0, "drive"), 0.4f);
    ASSERT_TRUE(processor.modified());
    const juce::File file = folder.getChildFile("Night Drive.orbeknesko");
    ASSERT_TRUE(processor.save(file, 4));
    EXPECT_EQ(processor.performanceName(), "Night Drive");
    EXPECT_EQ(processor.performanceCategory(), 4);
    EXPECT_EQ(processor.loadedTitle(), "Night Drive");
    EXPECT_FALSE(processor.modified());
    // Read from the file itself, not from the processor. A missing attribute would read as 0, so 4
    // proves that it was written.
    EXPECT_EQ(juce::parseXML(file)->getIntAttribute("performanceCategory"), 4);

    ASSERT_TRUE(processor.save(folder.getChildFile("Plain.orbeknesko")));
    EXPECT_EQ(processor.performanceCategory(), 4) << "no category given: it stays";
    folder.deleteRecursively();
}

} // namespace
