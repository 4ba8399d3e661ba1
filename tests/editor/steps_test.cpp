// The step editor draws lane values with the mouse within each lane's range
// and shows the loop and the playing step; the curve previews the first wave.
#include "editor_fixture.h"

#include "core/cz_edit.h"

using namespace zandrimo::test;
using orbek::nesko::blue;

namespace {

struct StepsFixture : EditorFixture {
    juce::Component* steps = nullptr;

    void SetUp() override
    {
        open();
        steps = &part("ui:steps");
        ASSERT_EQ(steps->getBounds(), juce::Rectangle<int>(20, 735, 970, 103));
    }
    orbek::nesko::Lane lane(int l, int layer = 0) { return processor->snapshot().layers[layer].lanes[l]; }
    float columnX(int step) { return (static_cast<float>(step) + 0.5f) * 970.0f / 32.0f; }
};

juce::Colour pixel(const juce::Image& image, float x, float y) { return image.getPixelAt(static_cast<int>(x), static_cast<int>(y)); }

} // namespace

TEST_F(StepsFixture, AClickSetsTheStepToTheValueAtItsHeight)
{
    struct Case {
        int lane;
        float y;        // in the step editor; the value scale spans 0 ... height - 23
        float value;
    };
    const Case cases[] = {
        {0, 0, 24},    {1, 0, 1},    {2, 0, 1},     {6, 0, 1},       // the very top
        {0, 80, -24},  {1, 80, 0},   {3, 80, -1},                    // at height - 23
        {0, 103, -24}, {1, 150, 0},  {4, -40, 1},                    // beyond the edges: clamped
        {0, 48, -5},   // 0.4 x 48 - 24 = -4.8: whole semitones
        {0, 40, 0},    {0, 41, -1},   // -0.6 rounds to -1
        {1, 20, 0.75f}, {5, 20, 0.5f},
    };
    for (const auto& c : cases) {
        editor->lane = c.lane;
        drag(*steps, {columnX(9), c.y}, {});
        EXPECT_FLOAT_EQ(lane(c.lane).values[9], c.value) << "lane " << c.lane << " y " << c.y;
    }
}

TEST_F(StepsFixture, ADragPaintsTheStepsItCrossesAndEndsOnTheLastOne)
{
    editor->lane = 3;
    processor->edit([](Config& c) { c.layers[0].lanes[3].length = 8; });
    // From before the left edge to beyond the right edge, at the top: steps 0, 12, 20 and 31 only.
    drag(*steps, {-50.0f, 0.0f}, {{columnX(12), 20.0f}, {columnX(20), 40.0f}, {2000.0f, 80.0f}});
    const auto drawn = lane(3);
    const auto& values = drawn.values;
    EXPECT_FLOAT_EQ(values[0], 1.0f);
    EXPECT_FLOAT_EQ(values[12], 0.5f);
    EXPECT_FLOAT_EQ(values[20], 0.0f);
    EXPECT_FLOAT_EQ(values[31], -1.0f);
    for (int i : {1, 5, 11, 13, 19, 21, 30}) EXPECT_FLOAT_EQ(values[i], 0.0f) << "not filled in between: " << i;
    // Steps beyond the loop are edited and kept.
    EXPECT_EQ(lane(3).length, 8);
    EXPECT_EQ(editor->step, 31);
    // Other lanes and layers are untouched.
    for (int i = 0; i < 32; ++i) {
        EXPECT_FLOAT_EQ(lane(1).values[i], orbek::nesko::Layer().lanes[1].values[i]);
        EXPECT_FLOAT_EQ(processor->snapshot().layers[1].lanes[3].values[i], 0.0f);
    }
}

TEST_F(StepsFixture, EditsGoToTheSelectedLayer)
{
    editor->layer = 2;
    editor->lane = 0;
    drag(*steps, {columnX(4), 0.0f}, {});
    EXPECT_FLOAT_EQ(processor->snapshot().layers[2].lanes[0].values[4], 24.0f);
    EXPECT_FLOAT_EQ(processor->snapshot().layers[0].lanes[0].values[4], 0.0f);
}

TEST_F(StepsFixture, BarsShowTheLoopThePlayingStepAndTheSelection)
{
    const juce::Colour playing{0xff7cdee3}, outside{0xff25414c};
    editor->lane = 1;   // level: values 0..1, bar height is the value
    processor->edit([](Config& c) {
        auto& l = c.layers[0].lanes[1];
        l.length = 8;
        for (float& v : l.values) v = 1.0f;
        l.values[5] = 0.0f;
    });
    editor->step = 5;
    const float barMiddle = 5.0f + 40.0f;

    struct Case {
        int playingStep;
        int step;
        juce::Colour colour;
    };
    const Case cases[] = {
        {3, 3, playing}, {3, 2, blue}, {3, 7, blue}, {3, 8, outside}, {3, 31, outside},
        {12, 12, outside},   // a playing step outside the loop is not highlighted
        {12, 3, blue},
    };
    for (const auto& c : cases) {
        processor->laneSteps[0][1] = c.playingStep;
        const auto image = steps->createComponentSnapshot(steps->getLocalBounds());
        EXPECT_EQ(pixel(image, columnX(c.step), barMiddle), c.colour) << "step " << c.step << " playing " << c.playingStep;
    }

    // The selected step, with no bar, shows its column outline; another empty column does not.
    const auto image = steps->createComponentSnapshot(steps->getLocalBounds());
    auto brightest = [&](int step) {
        float most = 0.0f;
        for (int x = static_cast<int>(step * 970.0f / 32.0f); x < static_cast<int>((step + 1) * 970.0f / 32.0f); ++x)
            most = std::max(most, image.getPixelAt(x, static_cast<int>(barMiddle)).getBrightness());
        return most;
    };
    EXPECT_GT(brightest(5), 0.5f);
    processor->edit([](Config& c) { c.layers[0].lanes[1].values[6] = 0.0f; });
    const auto again = steps->createComponentSnapshot(steps->getLocalBounds());
    float most6 = 0.0f;
    for (int x = static_cast<int>(6 * 970.0f / 32.0f) + 2; x < static_cast<int>(7 * 970.0f / 32.0f) - 2; ++x)
        most6 = std::max(most6, again.getPixelAt(x, static_cast<int>(barMiddle)).getBrightness());
    EXPECT_LT(most6, 0.3f);
}

TEST_F(EditorFixture, TheCurveShowsTheFirstWaveOfTheSelectedLine)
{
    open();
    auto& curve = part("ui:curve");
    ASSERT_EQ(curve.getBounds(), juce::Rectangle<int>(300, 224, 690, 56));
    // Rows of the curve's image that the stroke touches.
    auto rowsTouched = [&] {
        const auto image = curve.createComponentSnapshot(curve.getLocalBounds());
        juce::Range<int> rows;
        bool any = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getBrightness() < 0.75f) {
                    rows = any ? rows.getUnionWith(juce::Range<int>(y, y + 1)) : juce::Range<int>(y, y + 1);
                    any = true;
                    break;
                }
        return rows;
    };
    processor->edit([](Config& c) {
        cz_wave_set(&c.layers[0].patch, 0, 0, CZ_WAVE_SQUARE);
        // Line 2's first wave gets code 3, which the preview does not render.
        c.layers[0].patch.dco2_wave[0] = static_cast<uint8_t>((c.layers[0].patch.dco2_wave[0] & 0x1f) | (3 << 5));
    });
    editor->line = 0;
    const auto square = rowsTouched();
    EXPECT_GT(square.getLength(), 40) << "a full-scale wave spans most of the 56 rows";

    editor->line = 1;
    const auto flat = rowsTouched();
    EXPECT_LE(flat.getLength(), 4) << "a flat line";
    EXPECT_NEAR(flat.getStart() + flat.getLength() / 2.0f, 28.0f, 2.5f) << "at the centre";
}

// Lanes that move both ways stand on a centre line; the level lane on the bottom.
TEST_F(StepsFixture, TwoWayLanesAreDrawnFromTheCentreLine)
{
    const float bars = 103.0f - 23.0f;
    const float centre = 5.0f + bars / 2.0f;
    const float high = 5.0f + bars * 0.2f, low = 5.0f + bars * 0.8f;   // a fifth of the bars above and below it
    struct Case {
        int lane;
        float value;
        bool above, below;   // blue in the upper and the lower half of the column
    };
    const Case cases[] = {
        {3, 0.0f, false, false}, {3, 1.0f, true, false},   {3, -1.0f, false, true},
        {0, 0.0f, false, false}, {0, 24.0f, true, false},  {6, -0.9f, false, true},
        {1, 0.0f, false, false}, {1, 1.0f, true, true},    {1, 0.5f, false, true},   // level: from the bottom
    };
    for (const auto& c : cases) {
        editor->lane = c.lane;
        processor->edit([&c](Config& cfg) { cfg.layers[0].lanes[c.lane].values[5] = c.value; });
        const auto image = steps->createComponentSnapshot(steps->getLocalBounds());
        EXPECT_EQ(pixel(image, columnX(5), high) == blue, c.above) << "lane " << c.lane << " value " << c.value;
        EXPECT_EQ(pixel(image, columnX(5), low) == blue, c.below) << "lane " << c.lane << " value " << c.value;
        // The centre line runs across the two-way lanes only (seen in the gap between two bars).
        EXPECT_EQ(pixel(image, 20.0f * 970.0f / 32.0f, centre).getBrightness() > orbek::nesko::dark.getBrightness() + 0.05f, c.lane != 1)
            << "lane " << c.lane;
    }
}

TEST_F(StepsFixture, TheValueBeingDrawnIsShownUntilTheMouseLetsGo)
{
    const std::tuple<int, float, const char*> cases[] = {
        {0, 0.0f, "Step 10  +24 st"}, {1, 40.0f, "Step 10  50%"}, {3, 60.0f, "Step 10  L50"}, {4, 20.0f, "Step 10  +50%"},
    };
    for (const auto& [lane, y, text] : cases) {
        editor->lane = lane;
        const juce::Point<float> at{columnX(9), y};
        const auto held = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
        steps->mouseDown(mouseAt(*steps, at, at, held));
        EXPECT_EQ(dynamic_cast<Editor::Steps*>(steps)->readout(), text);
        steps->mouseUp(mouseAt(*steps, at, at));
        EXPECT_EQ(dynamic_cast<Editor::Steps*>(steps)->readout(), "");
    }
}

// A right-click opens the step menu and draws nothing; the menu resets the step or the lane.
TEST_F(StepsFixture, ARightClickOpensTheMenuInsteadOfDrawing)
{
    show();
    editor->lane = 3;
    processor->edit([](Config& c) {
        for (float& v : c.layers[0].lanes[3].values) v = 0.5f;
        c.layers[0].lanes[3].length = 12;
    });
    const auto before = lane(3);
    const auto p = at(*steps, {columnX(7), 10.0f});
    stroke(p, {p + juce::Point<float>(60.0f, 30.0f)}, right);
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus()) << "a menu opened";
    for (int i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(lane(3).values[i], before.values[i]) << i;
    editor->removeFromDesktop();

    juce::StringArray texts;
    const auto menu = EditorInspector::stepMenu(*editor, 7);
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) texts.add(it.getItem().text);
    EXPECT_EQ(texts, juce::StringArray("Reset step 8", "Reset lane"));
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == "Reset step 8") it.getItem().action();
    EXPECT_FLOAT_EQ(lane(3).values[7], 0.0f);
    EXPECT_FLOAT_EQ(lane(3).values[6], 0.5f);
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == "Reset lane") it.getItem().action();
    EXPECT_EQ(lane(3).length, 8);
    EXPECT_FLOAT_EQ(lane(3).values[6], 0.0f);
}
