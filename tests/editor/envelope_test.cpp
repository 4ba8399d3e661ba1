// The envelope graph edits a layer's tone by mouse, keys and typed values; the
// resulting tone is read back through the tone editing functions.
#include "editor_fixture.h"

#include "core/cz_edit.h"

using namespace zandrimo::test;

namespace {

constexpr unsigned dcw = CZ_ENV_DCW;

struct Stage {
    int rate, level;
};

// Line 1's DCW envelope of the test tone: ends on step 5 (index 4), with stored stages after it.
constexpr Stage shape[8] = {{70, 20}, {60, 50}, {50, 30}, {40, 40}, {30, 0}, {80, 60}, {80, 10}, {80, 0}};

void setShape(CzPatch& p, int end)
{
    p.dcw1_end = static_cast<uint8_t>(end);
    for (unsigned s = 0; s < 8; ++s) {
        cz_env_set(&p, 0, dcw, s, CZ_RATE, shape[s].rate);
        cz_env_set(&p, 0, dcw, s, CZ_LEVEL, shape[s].level);
    }
}

struct GraphFixture : EditorFixture {
    EnvelopeGraph* graph = nullptr;
    int changes = 0;

    void SetUp() override
    {
        reset(4);
        open();
        editor->envelope = 1;
        editor->rebuild();
        graph = &part<EnvelopeGraph>("ui:envelope");
        ASSERT_EQ(graph->getBounds(), juce::Rectangle<int>(300, 458, 690, 176));
        graph->onChange = [this] { ++changes; };
    }
    void reset(int end)
    {
        processor->edit([end](Config& c) { setShape(c.layers[0].patch, end); });
    }
    CzPatch tone() { return processor->snapshot().layers[0].patch; }
    int rate(int s) { auto p = tone(); return cz_env_value(&p, 0, dcw, static_cast<unsigned>(s), CZ_RATE); }
    int level(int s) { auto p = tone(); return cz_env_value(&p, 0, dcw, static_cast<unsigned>(s), CZ_LEVEL); }
    juce::Point<float> point(int s) { return graph->points(tone())[static_cast<std::size_t>(s)]; }
    int selected() { return part<juce::ComboBox>("env:stage").getSelectedId() - 1; }
    bool press(int key, juce::ModifierKeys mods = {}) { return graph->keyPressed(juce::KeyPress(key, mods, 0)); }
    // Types into a value label the way a user does: double-click, type, return.
    void type(const char* id, const char* text)
    {
        auto& label = part<juce::Label>(id);
        label.showEditor();
        ASSERT_NE(label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->setText(text, false);
        label.hideEditor(false);
    }
};

} // namespace

TEST_F(GraphFixture, DraggingAPointSetsItsLevelAndLength)
{
    struct Case {
        float dx, dy;
        bool shift;
        int level;   // -1: as before
        int rateSteps;   // pixels of dx per rate unit are frozen at mouse-down; 0: rate as before
    };
    const Case cases[] = {
        {0, -28, false, 75, 0},     // 28 px of 112 is 24.75 levels, rounded to 25
        {0, 28, false, 25, 0},
        {1, -28, false, 75, 0},     // one pixel sideways leaves the rate alone
        {0, -300, false, 99, 0},    // clamped
        {0, 300, false, 0, 0},
        {0, -56, true, 60, 0},      // Shift: a fifth as fast, 9.9 rounded to 10
        {0, 1, false, -1, 0},       // one pixel down changes nothing
        {40, 0, false, -1, 1},      // right: a longer stage, a lower rate
        {-40, 0, false, -1, 1},
        {40, -28, true, 55, 1},
    };
    for (const auto& c : cases) {
        reset(4);
        const CzPatch before = tone();
        const auto from = point(1);
        const float scale = graph->geometry(before).scale[0];
        drag(*graph, from, {from + juce::Point<float>(c.dx / 2, c.dy / 2), from + juce::Point<float>(c.dx, c.dy)},
             c.shift ? juce::ModifierKeys::shiftModifier : 0);
        const float s = c.shift ? 0.2f : 1.0f;
        const int expectedRate = c.rateSteps == 0 ? 60 : juce::jlimit(0, 99, 60 - static_cast<int>(std::round(s * c.dx / (scale * 0.7f))));
        SCOPED_TRACE(testing::Message() << "drag " << c.dx << "," << c.dy << (c.shift ? " shift" : ""));
        EXPECT_EQ(selected(), 1);
        EXPECT_EQ(level(1), c.level < 0 ? 50 : c.level);
        EXPECT_EQ(rate(1), expectedRate);
        if (c.rateSteps != 0) EXPECT_NE(rate(1), 60);
        for (int other : {0, 2, 3, 4, 5, 6, 7}) {
            EXPECT_EQ(rate(other), shape[other].rate) << other;
            EXPECT_EQ(level(other), shape[other].level) << other;
        }
    }
}

TEST_F(GraphFixture, TheEndPointOnlyMovesSideways)
{
    const CzPatch before = tone();
    const auto end = point(4);
    drag(*graph, end, {end + juce::Point<float>(0, -50)});
    const CzPatch afterVertical = tone();
    EXPECT_EQ(std::memcmp(&before, &afterVertical, sizeof(CzPatch)), 0);
    EXPECT_EQ(part<juce::Label>("env:level").getText(), "0");
    EXPECT_FALSE(part<juce::Label>("env:level").isEnabled());

    drag(*graph, end, {end + juce::Point<float>(30, -50)});
    EXPECT_LT(rate(4), 30) << "a longer release";
    EXPECT_EQ(level(3), 40);
    EXPECT_EQ(tone().dcw1_end, 4);
}

TEST_F(GraphFixture, AClickAwayFromEveryPointSelectsTheNearestWithoutDragging)
{
    const CzPatch before = tone();
    const auto near2 = point(2) + juce::Point<float>(0, 17);
    changes = 0;
    drag(*graph, near2, {near2 + juce::Point<float>(20, -40)});
    EXPECT_EQ(selected(), 2);
    EXPECT_EQ(graph->stage, 2);
    const CzPatch after = tone();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(CzPatch)), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(part<juce::Label>("env:rate").getText(), "50");
}

TEST_F(GraphFixture, ArrowKeysStepThroughStagesAndNudgeValues)
{
    const auto alt = juce::ModifierKeys::altModifier;
    EXPECT_TRUE(press(juce::KeyPress::leftKey));
    EXPECT_EQ(graph->stage, 0) << "stage 1 is the first";
    EXPECT_TRUE(press(juce::KeyPress::upKey));
    EXPECT_EQ(level(0), 21);
    EXPECT_TRUE(press(juce::KeyPress::downKey, alt));
    EXPECT_EQ(rate(0), 69);
    EXPECT_EQ(level(0), 21);
    EXPECT_EQ(changes, 2);

    for (int i = 0; i < 4; ++i) EXPECT_TRUE(press(juce::KeyPress::rightKey));
    EXPECT_EQ(selected(), 4);
    const CzPatch before = tone();
    EXPECT_TRUE(press(juce::KeyPress::upKey)) << "consumed on the end stage";
    const CzPatch after = tone();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(CzPatch)), 0) << "but the end stage has no level";
    EXPECT_TRUE(press(juce::KeyPress::upKey, alt));
    EXPECT_EQ(rate(4), 31);

    for (int i = 0; i < 5; ++i) press(juce::KeyPress::rightKey);
    EXPECT_EQ(graph->stage, 7) << "stage 8 is the last";
    EXPECT_FALSE(press('x'));
    EXPECT_FALSE(press(juce::KeyPress::homeKey));
}

TEST_F(GraphFixture, TypedValuesAreDigitsClampedTo99)
{
    struct Case {
        const char* label;
        const char* text;
        int stage;
        int rate, level;   // expected afterwards
    };
    const Case cases[] = {
        {"env:level", "42", 1, 60, 42},   {"env:rate", "7", 1, 7, 50},     {"env:rate", " 15 ", 1, 15, 50},
        {"env:level", "150", 1, 60, 99},  {"env:rate", "000000000000000000000123", 1, 99, 50},
        {"env:level", "12a", 1, 60, 50},  {"env:level", "", 1, 60, 50},     {"env:rate", "-5", 1, 60, 50},
        {"env:rate", "33", 4, 33, 0},
    };
    for (const auto& c : cases) {
        reset(4);
        graph->stage = c.stage;
        graph->refreshValues();
        type(c.label, c.text);
        SCOPED_TRACE(testing::Message() << c.label << " \"" << c.text << "\"");
        EXPECT_EQ(rate(c.stage), c.rate);
        EXPECT_EQ(level(c.stage), c.level);
        // Whatever was typed, the labels show the values now in the tone.
        EXPECT_EQ(part<juce::Label>("env:rate").getText(), juce::String(c.rate));
        EXPECT_EQ(part<juce::Label>("env:level").getText(), juce::String(c.level));
    }
    // The end stage has no level to type.
    reset(4);
    graph->stage = 4;
    const CzPatch before = tone();
    graph->commitValue(false, "50");
    const CzPatch after = tone();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(CzPatch)), 0);
}

TEST_F(GraphFixture, StagesShareTheWidthByDurationWithStoredStagesNarrow)
{
    const float right = 690.0f - 20.0f;
    const struct {
        int end;
        float endX;    // x of the end point
    } cases[] = {
        {7, right},                // no stored stages: the end point is at the right edge
        {0, right - 160.0f},       // seven stored stages get at most 160 pixels
        {4, right - 3 * 28.0f},    // three stored stages: 28 pixels each
    };
    for (const auto& c : cases) {
        reset(c.end);
        const auto p = graph->points(tone());
        EXPECT_NEAR(p[static_cast<std::size_t>(c.end)].x, c.endX, 0.01f) << c.end;
        EXPECT_NEAR(p[7].x, right, 0.01f) << c.end;
        EXPECT_NEAR(p[static_cast<std::size_t>(c.end)].y, 14.0f + 112.0f, 0.01f) << "the end step is drawn at level 0";
        for (int i = 1; i < 8; ++i) EXPECT_GT(p[static_cast<std::size_t>(i)].x, p[static_cast<std::size_t>(i - 1)].x);
    }
    // A lower rate is a slower, longer stage: step 2 (rate 60) is shorter than step 3 (rate 50).
    reset(4);
    const auto p = graph->points(tone());
    EXPECT_LT(p[1].x - p[0].x, p[2].x - p[1].x);
    EXPECT_NEAR(p[1].y, 14.0f + 112.0f - 50.0f * 112.0f / 99.0f, 0.01f);
}

// A dragged stage stays where the mouse lets it go, the stages after it keep
// their place, and every stage, the stored ones too, stays on the plot.
TEST_F(GraphFixture, PointsStayWhereTheDragLeftThemAndOnThePlot)
{
    const float right = 690.0f - 20.0f;
    const auto points = [&] { return graph->points(tone()); };
    for (const float dx : {160.0f, -60.0f, 400.0f}) {
        reset(4);
        graph->refit();
        const auto from = point(2);
        const auto held = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        graph->mouseDown(mouseAt(*graph, from, from, held));
        for (const float step : {0.25f, 0.5f, 1.0f}) {
            const auto to = from + juce::Point<float>(dx * step, 0.0f);
            graph->mouseDrag(mouseAt(*graph, to, from, held));
            for (const auto p : points()) EXPECT_LE(p.x, right + 0.01f) << "drag " << dx * step;
        }
        const auto during = points();
        graph->mouseUp(mouseAt(*graph, from + juce::Point<float>(dx, 0.0f), from));
        const auto after = points();
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_NEAR(after[i].x, during[i].x, 0.01f) << "drag " << dx << ", stage " << i + 1 << " on release";
            EXPECT_NEAR(after[i].y, during[i].y, 0.01f);
        }
        EXPECT_NE(rate(2), shape[2].rate) << dx;
    }
    // The stored stages keep their strip whatever the drag did.
    EXPECT_NEAR(point(4).x, right - 3 * 28.0f, 0.5f);
    EXPECT_NEAR(point(7).x, right, 0.01f);
}

// A tone changed elsewhere (a load, the randomizer) is fitted to the plot afresh.
TEST_F(GraphFixture, AToneChangedElsewhereFillsThePlotAgain)
{
    const float right = 690.0f - 20.0f;
    const auto from = point(1);
    drag(*graph, from, {from + juce::Point<float>(-80.0f, 0.0f)});   // a shorter stage leaves room on the right
    EXPECT_LT(point(4).x, right - 3 * 28.0f - 1.0f);
    reset(4);
    graph->refreshValues();
    EXPECT_NEAR(point(4).x, right - 3 * 28.0f, 0.01f);
}
