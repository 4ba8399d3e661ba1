// Undo and redo over whole states, with plain numbers standing for them.
#include <gtest/gtest.h>

#include <functional>

#include "model/History.h"

namespace {

using Numbers = orbek::nesko::History<int, std::function<bool(int, int)>>;

// Plays the part of the program around the history: it owns the current state, and the history
// only hands back the state to move to, or nothing. The history is built with a limit of 100 steps
// and the comparison that decides whether two states are the same.
struct HistoryTest : ::testing::Test {
    Numbers history{100, [](int a, int b) { return a == b; }};
    int state = 0;

    // One edit: noted before, then made.
    void edit(int to)
    {
        // Must run before the assignment, as it is the old value that undo has to return.
        history.begin(state);
        state = to;
    }
    bool undo()
    {
        // The current state goes in because begin never saw the result of the last edit. After
        // edits to 10, 20 and 30, this is how the final redo can give 30.
        const auto back = history.undo(state);
        if (back) state = *back;
        return back.has_value();
    }
    bool redo()
    {
        const auto forward = history.redo(state);
        if (forward) state = *forward;
        return forward.has_value();
    }
};

TEST_F(HistoryTest, UndoAndRedoWalkBackAndForthOneEditAtATime)
{
    EXPECT_FALSE(history.canUndo(state));
    for (int i = 1; i <= 3; ++i) edit(10 * i);
    EXPECT_TRUE(history.canUndo(state));
    EXPECT_FALSE(history.canRedo(state));

    const int back[] = {20, 10, 0};
    for (const int expected : back) {
        ASSERT_TRUE(undo());
        EXPECT_EQ(state, expected);
    }
    EXPECT_FALSE(undo()) << "nothing before the first edit";
    EXPECT_TRUE(history.canRedo(state));

    const int forward[] = {10, 20, 30};
    for (const int expected : forward) {
        ASSERT_TRUE(redo());
        EXPECT_EQ(state, expected);
    }
    EXPECT_FALSE(redo());
}

TEST_F(HistoryTest, ANewEditTakesTheRedoStepsAway)
{
    edit(1);
    edit(2);
    ASSERT_TRUE(undo());
    EXPECT_TRUE(history.canRedo(state));
    // Made from state 1, this replaces the undone 2; the undo below then leads back to 1.
    edit(5);
    EXPECT_FALSE(history.canRedo(state));
    EXPECT_FALSE(redo());
    ASSERT_TRUE(undo());
    EXPECT_EQ(state, 1);
}

TEST_F(HistoryTest, AnEditThatChangedNothingLeavesNoStepAndKeepsRedo)
{
    edit(1);
    edit(2);
    ASSERT_TRUE(undo());
    // Noting a state does not itself drop the redo step to 2; that takes a state that really
    // differs. The two undos further down reach 0 with none left over, so neither call added a
    // step.
    history.begin(state);   // a knob clicked and let go
    EXPECT_TRUE(history.canRedo(state));
    history.begin(state);
    ASSERT_TRUE(redo());
    EXPECT_EQ(state, 2);
    ASSERT_TRUE(undo());
    ASSERT_TRUE(undo());
    EXPECT_EQ(state, 0);
    EXPECT_FALSE(undo());
}

TEST_F(HistoryTest, KeepsTheLatestHundredSteps)
{
    // The edits note the states 0 to 129. The latest hundred are 30 to 129, so undoing them all
    // ends at 30.
    for (int i = 1; i <= 130; ++i) edit(i);
    EXPECT_EQ(history.steps(), 100u);
    int undone = 0;
    while (undo()) ++undone;
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(state, 30) << "the 30 oldest steps are gone";
    int redone = 0;
    while (redo()) ++redone;
    EXPECT_EQ(redone, 100);
    EXPECT_EQ(state, 130);
}

TEST_F(HistoryTest, StepsThatEqualTheStateNowArePassedOver)
{
    edit(1);
    edit(2);
    edit(3);
    ASSERT_TRUE(undo());
    EXPECT_EQ(state, 2);
    // The notes now hold 0 and 1, with 3 to redo. Undo skips the 1 and gives 0; redo then gives 1
    // and 3, and 2 does not come back because it was never passed to the history.
    state = 1;   // led back to an older state without an edit (host automation)
    ASSERT_TRUE(undo());
    EXPECT_EQ(state, 0) << "the step back to 1 would change nothing";
    ASSERT_TRUE(redo());
    EXPECT_EQ(state, 1);
    ASSERT_TRUE(redo());
    EXPECT_EQ(state, 3);
}

} // namespace
