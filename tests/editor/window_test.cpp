// The window rule, first openings, the zoom list, "FIT SCREEN" and the view
// centre kept across zoom changes.
#include "editor_fixture.h"

#include <cmath>

using namespace zandrimo::test;

namespace {

struct WindowCase {
    int displayW, displayH;
    int requestW, requestH;
    int windowW, windowH;
};

// The design point at the centre of the editor's view.
juce::Point<float> viewCentre(Editor& editor, juce::Viewport& viewport, juce::Component& surface)
{
    const float s = EditorInspector::scale(editor);
    const auto view = viewport.getViewPosition();
    return {(static_cast<float>(view.x) + viewport.getMaximumVisibleWidth() / 2.0f - surface.getTransform().getTranslationX()) / s,
            (static_cast<float>(view.y) + viewport.getMaximumVisibleHeight() / 2.0f) / s};
}

} // namespace

TEST(WindowRule, ClampsToTheDisplayAndScalesFirstOpenings)
{
    const WindowCase cases[] = {
        // First openings: the design size scaled into 1280 x 950 and the display, plus the top bar.
        {1280, 800, 0, 0, 921, 700},
        {1920, 1080, 0, 0, 1268, 950},
        {800, 600, 0, 0, 720, 500},
        {3840, 2160, 0, 0, 1268, 950},
        {700, 550, 0, 0, 720, 500},       // a display below the minimum still gets the minimum
        {1920, 1080, 1000, -1, 1268, 950}, // half a size counts as none
        // Stored sizes: kept, clamped to the minimum and to the display less its margins.
        {2560, 1440, 3000, 2000, 2496, 1340},
        {1280, 800, 600, 400, 720, 500},
        {1920, 1080, 1000, 700, 1000, 700},
        {6000, 4000, 5000, 3000, 3840, 2600},
        {780, 590, 1000, 800, 720, 500},
    };
    for (const auto& c : cases) {
        const auto size = Editor::windowForDisplay({0, 0, c.displayW, c.displayH}, {c.requestW, c.requestH});
        EXPECT_EQ(size, juce::Point<int>(c.windowW, c.windowH))
            << c.displayW << "x" << c.displayH << " asked " << c.requestW << "x" << c.requestH;
    }
}

TEST_F(EditorFixture, OpensFirstAtTheSizeForTheDisplayUnderTheMouse)
{
    open();
    EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()), Editor::windowForDisplay(displayHere(), {0, 0}));
    EXPECT_EQ(part<juce::ComboBox>("ui:zoom").getSelectedId(), 1);
    // The first size is stored at once, in the processor and the settings file.
    EXPECT_EQ(processor->uiWidth, editor->getWidth());
    EXPECT_EQ(processor->uiHeight, editor->getHeight());
}

TEST_F(EditorFixture, FirstOpeningsFitTheSurfaceIntoTheWindow)
{
    struct Case {
        int displayW, displayH;
        const char* status;
        int scaledWidth;
        int contentWidth;
    };
    const Case cases[] = {
        {1280, 800, "64%  |  Resize window or choose zoom", 921, 921},
        {1920, 1080, "88%  |  Resize window or choose zoom", 1268, 1268},
        {800, 600, "45%  |  Resize window or choose zoom", 643, 720},
    };
    open();
    auto& viewport = part<juce::Viewport>("ui:viewport");
    auto& surface = part("ui:surface");
    for (const auto& c : cases) {
        const auto size = Editor::windowForDisplay({0, 0, c.displayW, c.displayH}, {0, 0});
        editor->setSize(size.x, size.y);
        EXPECT_EQ(status(), c.status) << c.displayW;
        auto* content = viewport.getViewedComponent();
        EXPECT_EQ(content->getWidth(), c.contentWidth);
        EXPECT_LE(content->getHeight(), viewport.getHeight()) << "fit never scrolls";
        // The scaled surface is centred in the content.
        EXPECT_EQ(std::ceil(1440.0f * EditorInspector::scale(*editor) - 0.001f), c.scaledWidth);
        EXPECT_FLOAT_EQ(surface.getTransform().getTranslationX(), (c.contentWidth - c.scaledWidth) / 2.0f);
        EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>());
    }
}

TEST_F(EditorFixture, ZoomListSetsFixedScalesAndFit)
{
    open();
    auto& zoom = part<juce::ComboBox>("ui:zoom");
    ASSERT_EQ(zoom.getNumItems(), 10);
    EXPECT_EQ(zoom.getItemText(0), "Fit window");
    const int percents[] = {50, 65, 75, 85, 100, 125, 150, 175, 200};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(zoom.getItemId(i + 1), percents[i]);
        EXPECT_EQ(zoom.getItemText(i + 1), juce::String(percents[i]) + "%");
    }

    struct Case {
        int windowW, windowH;
        int choice;               // zoom list ID
        float uiZoom;
        int contentW, contentH;
    };
    const Case cases[] = {
        // 150 % is 2160 x 1553: taller than the view, so a vertical scroll bar takes 14 pixels,
        // unless the surface is wider than the view anyway.
        {1268, 950, 150, 1.5f, 2160, 1553},
        {3840, 1000, 150, 1.5f, 3826, 1553},
        {3840, 2600, 150, 1.5f, 3840, 1553},
        {1268, 950, 50, 0.5f, 1268, 518},
        {1268, 950, 1, 0.0f, 1268, 912},
    };
    for (const auto& c : cases) {
        editor->setSize(c.windowW, c.windowH);
        zoom.setSelectedId(c.choice, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(processor->uiZoom, c.uiZoom) << c.choice;
        EXPECT_EQ(zoom.getSelectedId(), c.choice);
        const auto* content = part<juce::Viewport>("ui:viewport").getViewedComponent();
        EXPECT_EQ(content->getWidth(), c.contentW) << c.windowW << " at " << c.choice;
        EXPECT_EQ(content->getHeight(), c.contentH) << c.windowW << " at " << c.choice;
    }
    // Fixed zoom keeps its scale when the window is resized.
    zoom.setSelectedId(125, juce::sendNotificationSync);
    editor->setSize(900, 600);
    EXPECT_EQ(status(), "125%  |  Resize window or choose zoom");
}

TEST_F(EditorFixture, InterfaceScaleIsClampedOrFits)
{
    struct Case {
        float asked;
        float uiZoom;
        int listId;   // 0: no entry for that scale
        const char* percent;
    };
    const Case cases[] = {
        {1.5f, 1.5f, 150, "150%"}, {0.6f, 0.6f, 0, "60%"}, {5.0f, 2.0f, 200, "200%"},  {0.1f, 0.5f, 50, "50%"},
        {0.0f, 0.0f, 1, nullptr},  {-2.0f, 0.0f, 1, nullptr}, {std::nanf(""), 0.0f, 1, nullptr},
    };
    open();
    editor->setSize(1268, 950);
    auto& zoom = part<juce::ComboBox>("ui:zoom");
    for (const auto& c : cases) {
        editor->setInterfaceScale(c.asked);
        EXPECT_FLOAT_EQ(processor->uiZoom, c.uiZoom) << c.asked;
        EXPECT_EQ(zoom.getSelectedId(), c.listId) << c.asked;
        EXPECT_TRUE(status().startsWith(c.percent != nullptr ? c.percent : "88%")) << status();
    }
}

TEST_F(EditorFixture, ZoomChangesKeepTheDesignPointAtTheViewCentre)
{
    open();
    editor->setSize(1268, 950);
    auto& viewport = part<juce::Viewport>("ui:viewport");
    auto& surface = part("ui:surface");
    auto& zoom = part<juce::ComboBox>("ui:zoom");

    zoom.setSelectedId(100, juce::sendNotificationSync);
    viewport.setViewPosition(70, 90);
    const auto before = viewCentre(*editor, viewport, surface);
    for (const int percent : {150, 200, 125}) {
        zoom.setSelectedId(percent, juce::sendNotificationSync);
        const auto after = viewCentre(*editor, viewport, surface);
        EXPECT_NEAR(after.x, before.x, 2.0f) << percent;
        EXPECT_NEAR(after.y, before.y, 2.0f) << percent;
    }
    zoom.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(viewport.getViewPosition(), juce::Point<int>());
}

TEST(WindowRule, FitScreenFillsTheDisplayInThePanelsProportions)
{
    const WindowCase cases[] = {
        // The display less its margins (64 x 100), the panel scaled into it, plus the top bar.
        {1920, 1080, 0, 0, 1310, 980},
        {1280, 800, 0, 0, 921, 700},
        {2560, 1440, 0, 0, 1811, 1340},
        {3840, 2160, 0, 0, 2813, 2060},
        {1200, 1920, 0, 0, 1136, 854},    // an upright display: the width decides
        {800, 600, 0, 0, 720, 500},       // never below the smallest window
    };
    for (const auto& c : cases)
        EXPECT_EQ(Editor::windowFillingDisplay({0, 0, c.displayW, c.displayH}), juce::Point<int>(c.windowW, c.windowH))
            << c.displayW << "x" << c.displayH;
}

// The window grows or shrinks to fill the display it is on, and the panel fits it.
TEST_F(EditorFixture, FitScreenFillsTheDisplayLargerOrSmaller)
{
    open();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(editor->getScreenBounds());
    ASSERT_NE(display, nullptr) << "the tests run with a display";
    const auto filled = Editor::windowFillingDisplay(display->userArea);
    for (const auto& start : {juce::Point<int>(3800, 2500), juce::Point<int>(876, 744), juce::Point<int>(720, 500)}) {
        editor->setSize(start.x, start.y);
        editor->setInterfaceScale(1.25f);
        part<juce::TextButton>("ui:fit").triggerClick();
        pump(50);
        EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()), filled) << start.toString();
        EXPECT_EQ(processor->uiZoom, 0.0f);
        EXPECT_EQ(part<juce::ComboBox>("ui:zoom").getSelectedId(), 1);
        EXPECT_EQ(processor->uiWidth, filled.x);
    }
    EXPECT_GT(filled.x, 876) << "a 1920 x 1200 display holds a larger window than 876 x 744";
    // The panel fills the window's height: the scale is the window's, less the top bar.
    EXPECT_NEAR(EditorInspector::scale(*editor) * 1035.0f, static_cast<float>(filled.y - 38), 1.0f);
}

TEST_F(EditorFixture, ResizeLimitsHoldTheWindowInsideTheRule)
{
    open();
    auto* limits = editor->getConstrainer();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(limits->getMinimumWidth(), 720);
    EXPECT_EQ(limits->getMinimumHeight(), 500);
    EXPECT_EQ(limits->getMaximumWidth(), 3840);
    EXPECT_EQ(limits->getMaximumHeight(), 2600);
    editor->setBoundsConstrained({0, 0, 300, 200});
    EXPECT_EQ(editor->getWidth(), 720);
    EXPECT_EQ(editor->getHeight(), 500);
}
