// The shell's timing: changes in one burst cost one rebuild and nothing rebuilds
// inside its own callback; the timer keeps the layer octave list with the
// parameter; the header's level text; the stand-alone MIDI input watch.
#include "editor_fixture.h"

using namespace zandrimo::test;

namespace {

// A stand-in for a panel widget: it lives in the editor's widget list until the next rebuild.
juce::Component::SafePointer<juce::Component> plant(Editor& editor)
{
    auto* widget = new juce::Component();
    EditorInspector::controls(editor).add(widget);
    return widget;
}

} // namespace

TEST_F(EditorFixture, ABurstOfChangesCoalescesIntoOneRebuild)
{
    open();
    pump();
    const auto first = plant(*editor);
    // A burst of changes that alter the panel: octave buttons, the step editor, browser loads.
    for (int octave = 0; octave < 5; ++octave) editor->setKeyboardOctave(octave);
    auto& steps = part("ui:steps");
    drag(steps, {100.0f, 40.0f}, {{130.0f, 50.0f}});
    for (int i = 0; i < 20; ++i) editor->triggerAsyncUpdate();
    EXPECT_NE(first, nullptr) << "nothing rebuilds inside a callback";

    pumpUntil([&] { return first == nullptr; });
    EXPECT_EQ(first, nullptr) << "the burst rebuilt the panel";
    const int panel = EditorInspector::controls(*editor).size();
    const auto second = plant(*editor);
    pump(120);
    EXPECT_NE(second, nullptr) << "and only once";
    EXPECT_EQ(EditorInspector::controls(*editor).size(), panel + 1);
}

TEST_F(EditorFixture, RebuildPointsTheGraphAtTheSelection)
{
    open();
    auto& graph = part<EnvelopeGraph>("ui:envelope");
    graph.dragging = true;
    editor->layer = 2;
    editor->line = 1;
    editor->envelope = 2;
    editor->triggerAsyncUpdate();
    EXPECT_EQ(graph.layer, 0);
    pumpUntil([&] { return graph.layer == 2; });
    EXPECT_EQ(graph.layer, 2);
    EXPECT_EQ(graph.line, 1);
    EXPECT_EQ(graph.envelope, 2);
    EXPECT_FALSE(graph.dragging);
}

TEST_F(EditorFixture, TheTimerKeepsTheLayerOctaveListWithTheTransposition)
{
    open();
    editor->layer = 1;
    editor->rebuild();
    auto* list = &part<juce::ComboBox>("pick:Layer octave");
    const std::pair<float, int> cases[] = {{7.0f, 3}, {-6.0f, 1}, {6.0f, 3}, {24.0f, 4}, {-24.0f, 0}, {0.0f, 2}, {-5.0f, 2}};
    for (const auto& [transpose, index] : cases) {
        processor->setParam(Processor::id(1, "transpose"), transpose);
        processor->setParam(Processor::id(0, "transpose"), -transpose);
        pumpUntil([&] { return list->getSelectedItemIndex() == index; });
        EXPECT_EQ(list->getSelectedItemIndex(), index) << transpose;
    }
}

TEST(Header, OutputLevelText)
{
    const std::pair<float, const char*> cases[] = {
        {0.5f, "Output -6.0 dB"}, {1.2f, "OUTPUT > 0 dB"}, {0.0f, "Output -80.0 dB"},
        {1e-6f, "Output -80.0 dB"}, {1.0f, "Output 0.0 dB"}, {0.99999f, "Output 0.0 dB"},
    };
    for (const auto& [peak, text] : cases) EXPECT_EQ(Editor::outputText(peak), text) << peak;
}

TEST(MidiInputs, AVanishedInputIsNoticedAndNewOnesAreNot)
{
    struct Case {
        juce::StringArray before, now;
        bool vanished;
    };
    const Case cases[] = {
        {{}, {}, false},
        {{}, {"usb-1"}, false},
        {{"usb-1"}, {"usb-1", "usb-2"}, false},
        {{"usb-1", "usb-2"}, {"usb-2", "usb-1"}, false},
        {{"usb-1", "usb-2"}, {"usb-1"}, true},
        {{"usb-1"}, {}, true},
        {{"usb-1"}, {"USB-1"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Editor::inputVanished(c.before, c.now), c.vanished) << c.before.joinIntoString(",") << " -> " << c.now.joinIntoString(",");
}
