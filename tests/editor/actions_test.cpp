// Each action button does its action, and the panel follows after the
// deferred rebuild; changing the layer, lane, tap, envelope or line shows
// that selection's values.
#include "editor_fixture.h"

#include "core/cz_bank.h"
#include "core/cz_edit.h"
#include "model/Performances.h"
#include "tests/support/same_config.h"

using namespace zandrimo::test;

namespace {

// Opens the editor before each test. The configuration is returned as a copy, so it shows one
// moment and has to be fetched again after each click.
struct ActionFixture : EditorFixture {
    void SetUp() override { open(); }
    Config cfg() { return processor->snapshot(); }
    juce::String toneName(int tone) { return juce::String::fromUTF8(cz_bank_names[tone]); }

    // A widget of the panel as it is now; gone after the next rebuild.
    juce::Component::SafePointer<juce::Component> current(const juce::String& id) { return &part(id); }
};

} // namespace

TEST_F(ActionFixture, OnOffButtonsFlipTheirFieldAndRelabelAfterTheRebuild)
{
    struct Case {
        const char* before;
        const char* after;
        std::function<bool(const Config&)> field;
    };
    // ON and SOLO keep their caption in both states, so for them only the lit state and the field
    // tell the change. The other captions change with the field, and the second click must look
    // the button up by its new one.
    const Case cases[] = {
        {"button:ON", "button:ON", [](const Config& c) { return c.layers[0].enabled != 0; }},
        {"button:SOLO", "button:SOLO", [](const Config& c) { return c.layers[0].solo != 0; }},
        {"button:MOTION OFF", "button:MOTION ON", [](const Config& c) { return c.layers[0].motion != 0; }},
        {"button:PLAY", "button:STOP", [](const Config& c) { return c.run != 0; }},
        {"button:FILTER OFF", "button:FILTER ON", [](const Config& c) { return c.layers[0].filter != 0; }},
        {"button:MILLISECONDS", "button:BEATS", [](const Config& c) { return c.layers[0].delays[0].sync != 0; }},
    };
    for (const auto& c : cases) {
        const bool was = c.field(cfg());
        EXPECT_EQ(isOn(c.before), was) << c.before;
        // The safe pointer turns null when its component is deleted. Taken before the click, it
        // shows afterwards whether the panel was really rebuilt or merely repainted.
        const auto old = current(c.before);
        click(c.before);
        EXPECT_EQ(old, nullptr) << c.before << ": rebuilt";
        EXPECT_EQ(c.field(cfg()), !was) << c.before;
        EXPECT_EQ(isOn(c.after), !was) << c.after;
        click(c.after);
        EXPECT_EQ(c.field(cfg()), was) << c.after;
        EXPECT_TRUE(has(c.before)) << c.before;
    }
}

TEST_F(ActionFixture, DemoInitAndTheRandomizerRebuildThePanel)
{
    click("button:DEMO");
    EXPECT_EQ(processor->performanceName(), "Four Layer Demo");
    EXPECT_TRUE(has("button:A  " + toneName(7)));
    EXPECT_TRUE(has("button:D  " + toneName(6)));
    EXPECT_TRUE(has("button:STOP"));
    EXPECT_TRUE(has("button:FILTER ON"));

    // The random buttons act on the selected layer, so the checks below read layer B. The demo's
    // own filter state does not matter to them.
    editor->layer = 1;
    click("button:RND FX");
    EXPECT_TRUE(has("button:FILTER ON")) << "layer B's filter, randomized on";
    click("button:RND WAVES");
    EXPECT_EQ(list("pick:CZ line routing").getSelectedItemIndex(), 3) << "line 1 with a detuned line 2";
    // The list index is the low two bits of the patch's line byte; the upper bits are masked off.
    EXPECT_EQ(cfg().layers[1].patch.line_octave & 3, 3);
    click("button:UNDO RANDOM");
    EXPECT_EQ(list("pick:CZ line routing").getSelectedItemIndex(), cfg().layers[1].patch.line_octave & 3);
    // Randomizing the waves replaced the undo state saved for the effects. The button has used up
    // that single level, so a further undo finds nothing.
    EXPECT_FALSE(processor->undoRandom()) << "one level: the waves only";

    part<juce::ListBox>("ui:bank").selectRow(3);   // factory tone 4 into layer B
    click("button:INIT");
    EXPECT_EQ(processor->performanceName(), "INIT");
    EXPECT_EQ(EditorInspector::presetName(*editor), "INIT - empty preset");
    // INIT must clear the bank selection made just above, since no layer holds that tone any
    // longer.
    EXPECT_EQ(part<juce::ListBox>("ui:bank").getSelectedRow(), -1);
    for (const char* letter : {"A", "B", "C", "D"}) EXPECT_TRUE(has(juce::String("button:") + letter + "  INIT")) << letter;
    EXPECT_TRUE(has("button:PLAY"));
    EXPECT_TRUE(has("button:MOTION OFF"));
}

TEST_F(ActionFixture, PanicAsksForAResetAndChangesNothingElse)
{
    processor->factoryPerformance(12);
    // The rebuild comes before the button is looked up. The other way round, the pointer would be
    // null through this rebuild and the check for a surviving widget would fail.
    editor->rebuild();
    const Config before = cfg();
    const auto widget = current("button:PANIC");
    // Cleared after the performance is loaded, so only the click can account for the flag.
    processor->resetRequest = false;
    click("button:PANIC");
    EXPECT_TRUE(processor->resetRequest);
    EXPECT_NE(widget, nullptr) << "no rebuild";
    EXPECT_TRUE(sameConfig(cfg(), before));
}

TEST_F(ActionFixture, ResetLaneRestoresTheLaneWithLevelsAtFull)
{
    processor->factoryPerformance(20);
    // Lane 1 resets to full level, 1.0 in every step, while the other two reset to 0. Lane 1 goes
    // first, so its value must not carry over to the lanes after it.
    for (const int lane : {1, 0, 6}) {
        editor->lane = lane;
        editor->rebuild();
        click("button:RESET LANE");
        const auto reset = cfg().layers[0].lanes[lane];
        EXPECT_EQ(reset.length, 8);
        EXPECT_EQ(reset.mode, 0);
        EXPECT_FLOAT_EQ(reset.beats, 0.25f);
        EXPECT_FLOAT_EQ(reset.smooth, 0.3f);
        for (int s = 0; s < orbek::nesko::steps; ++s) {
            EXPECT_FLOAT_EQ(reset.values[s], lane == 1 ? 1.0f : 0.0f) << "lane " << lane << " step " << s;
            EXPECT_FLOAT_EQ(reset.durations[s], 1.0f);
        }
        EXPECT_EQ(slider("edit:Length").getValue(), 8.0);
    }
    // Lane 2 was never reset, so it must still match a newly made copy of the same performance.
    EXPECT_EQ(cfg().layers[0].lanes[2].length, orbek::nesko::makeFactoryPerformance(20).layers[0].lanes[2].length) << "other lanes stay";
}

TEST_F(ActionFixture, KeyboardOctaveButtonsAndList)
{
    const std::pair<const char*, int> steps[] = {
        {"button:OCT +", 3}, {"button:OCT +", 4}, {"button:OCT -", 3},
    };
    processor->uiKeyboardOctave = 2;
    editor->setKeyboardOctave(2);
    pump();
    for (const auto& [id, octave] : steps) {
        click(id);
        EXPECT_EQ(processor->uiKeyboardOctave, octave) << id;
        EXPECT_EQ(list("pick:Keyboard octave").getText(), "C" + juce::String(octave));
    }
    // The list starts at octave -1, so its index is the octave plus one: 0 selects C-1 and 8
    // selects C7.
    choose("pick:Keyboard octave", 0);
    EXPECT_EQ(processor->uiKeyboardOctave, -1);
    EXPECT_EQ(list("pick:Keyboard octave").getText(), "C-1");
    click("button:OCT -");
    EXPECT_EQ(processor->uiKeyboardOctave, -1) << "the lowest octave stays";
    choose("pick:Keyboard octave", 8);
    // Already at the highest octave, so the button must leave it at 7. The keyboard then starts at
    // note (7 + 1) * 12 = 96.
    click("button:OCT +");
    EXPECT_EQ(processor->uiKeyboardOctave, 7);
    EXPECT_EQ(part<juce::MidiKeyboardComponent>("ui:keyboard").getRangeStart(), 96);
}

TEST_F(ActionFixture, FileButtonsOpenTheirDialogInTheUserFolder)
{
    const std::pair<const char*, const char*> buttons[] = {
        {"button:SAVE", "Presets"}, {"button:LOAD", "Presets"},
        {"button:Import", "Sounds"}, {"button:Export", "Sounds"},
    };
    for (const auto& [id, folder] : buttons) {
        // The folder is deleted before each click. Otherwise the one made for SAVE would still be
        // there for LOAD and prove nothing.
        temp.documents().deleteRecursively();
        const auto widget = current(id);
        click(id);
        EXPECT_TRUE(temp.documents().getChildFile("Orbek Nesko").getChildFile(folder).isDirectory()) << id;
        EXPECT_NE(EditorInspector::chooser(*editor), nullptr) << id;
        EXPECT_NE(widget, nullptr) << id << ": a dialog changes nothing yet";
        // Each dialog is closed and pending events are run before the next button, so a chooser
        // found later belongs to that button.
        EditorInspector::closeDialog(*editor);
        pump();
    }
}

TEST_F(ActionFixture, LayerButtonsShowThatLayer)
{
    // Order matters: the performance fills all layers, the factory tone then replaces layer C's,
    // and the edits come last. An earlier wave change would be overwritten by the tone, and the
    // name would carry no mark.
    processor->factoryPerformance(47);
    processor->factory(2, 5);
    processor->setParam(Processor::id(2, "cutoff"), 777.0f);
    processor->edit([](Config& c) {
        c.layers[2].type = 2;
        c.layers[2].lanes[0].length = 5;
        c.layers[2].delays[0].sync = 0;
        cz_wave_set(&c.layers[2].patch, 1, 0, 6);
    });
    editor->rebuild();
    // The tone of layer C is factory tone 5 with another wave: its name is marked.
    click("button:C  " + toneName(5) + " *");
    EXPECT_EQ(editor->layer, 2);
    EXPECT_TRUE(isOn("button:C  " + toneName(5) + " *"));
    EXPECT_FALSE(isOn("button:A  " + toneName(orbek::nesko::makeFactoryPerformance(47).layers[0].program)));
    bool titled = false;
    // The title is looked up by its text among all the editor's controls.
    for (auto* widget : EditorInspector::controls(*editor))
        if (auto* label = dynamic_cast<juce::Label*>(widget)) titled = titled || label->getText() == "CZ SOUND / LAYER C";
    EXPECT_TRUE(titled);
    EXPECT_FLOAT_EQ(static_cast<float>(slider("param:L2_cutoff").getValue()), 777.0f);
    // Parameter widgets carry their layer in the id, so layer A's slider must be gone as well as
    // layer C's present.
    EXPECT_FALSE(has("param:L0_cutoff"));
    EXPECT_EQ(list("pick:Type").getSelectedItemIndex(), 2);
    EXPECT_EQ(list("pick:Line 2 wave 1").getSelectedItemIndex(), 6);
    EXPECT_EQ(slider("edit:Length").getValue(), 5.0);
    EXPECT_TRUE(has("param:L2_d0time")) << "tap 1 of layer C counts milliseconds";
    EXPECT_EQ(part<EnvelopeGraph>("ui:envelope").layer, 2);
}

TEST_F(ActionFixture, LaneTapEnvelopeAndLineSelectionsShowTheirValues)
{
    // Values that differ from one another, written to selections the panel does not show yet.
    // Seeing them later proves that the choice of lane, tap, envelope or line decides what is
    // shown.
    processor->edit([](Config& c) {
        auto& lane = c.layers[0].lanes[5];
        lane.length = 13;
        lane.mode = 3;
        lane.beats = 1.0f;
        lane.smooth = 0.7f;
        lane.durations[0] = 2.0f;
        c.layers[0].delays[2].sync = 1;
        auto* bytes = reinterpret_cast<uint8_t*>(&c.layers[0].patch);
        // 20 + 57 + 34 = 111, the end step of the second line's third envelope. The stored value
        // counts from 0 and the panel from 1, so 6 reads as 7.
        bytes[20 + 57 + 2 * 17] = 6;   // line 2, DCO: end step 7
    });
    processor->setParam("L0_d2time", 1.5f);
    processor->setParam("L0_d2level", 0.4f);
    // Set away from 0 so that the return to the first step can be seen when the lane changes.
    editor->step = 12;
    editor->rebuild();

    choose("pick:Lane", 5);
    EXPECT_EQ(editor->lane, 5);
    EXPECT_EQ(editor->step, 0) << "a new lane starts at its first step";
    EXPECT_EQ(slider("edit:Length").getValue(), 13.0);
    EXPECT_EQ(list("pick:Direction").getText(), "Random");
    EXPECT_EQ(list("pick:Step rate").getText(), "1/4");
    EXPECT_NEAR(slider("edit:Smooth").getValue(), 0.7, 1e-6);
    EXPECT_DOUBLE_EQ(slider("edit:Step 1 duration").getValue(), 2.0);

    choose("pick:DELAY LINE", 2);
    EXPECT_EQ(editor->delay, 2);
    EXPECT_TRUE(isOn("button:BEATS"));
    EXPECT_DOUBLE_EQ(slider("edit:Time beats").getValue(), 1.5);
    EXPECT_NEAR(slider("param:L0_d2level").getValue(), 0.4, 1e-6);

    choose("pick:Envelope", 2);
    choose("pick:Line", 1);
    EXPECT_EQ(editor->envelope, 2);
    EXPECT_EQ(editor->line, 1);
    EXPECT_EQ(list("pick:End stage").getText(), "7");
    const auto& graph = part<EnvelopeGraph>("ui:envelope");
    EXPECT_EQ(graph.line, 1);
    EXPECT_EQ(graph.envelope, 2);
}

// A layer that is off looks dimmed on its button, a soloed one carries a mark.
TEST_F(ActionFixture, LayerButtonsShowOffAndSolo)
{
    // Finds the button by its caption, the letter, two spaces and the layer name, so it works only
    // on a panel rebuilt since the last change. The picture is cut to the button's bounds, which
    // puts its origin at the button's top left corner.
    const auto look = [&](int layer) {
        const auto& layers = processor->snapshot().layers;
        juce::Component& b = part("button:" + juce::String::charToString(static_cast<juce::juce_wchar>('A' + layer)) + "  "
                                  + Editor::layerName(layers[layer]));
        // As the panel shows it, over the surface.
        return part("ui:surface").createComponentSnapshot(b.getBounds());
    };
    // Mean brightness over the area, from 0 to 1. The area must not be empty, as its size is the
    // divisor, and should lie inside the picture.
    const auto brightness = [](const juce::Image& image, juce::Rectangle<int> area) {
        float sum = 0.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x) sum += image.getPixelAt(x, y).getBrightness();
        return sum / static_cast<float>(area.getWidth() * area.getHeight());
    };
    // Two places within the button: the left part, which shows dimming, and a spot near the right
    // edge where the solo mark appears.
    const juce::Rectangle<int> body(10, 8, 150, 14), markPlace(191, 6, 34, 18);

    click("button:INIT");
    editor->rebuild();
    // If layer B were on already, both pictures would show the same button and the comparison
    // below would mean nothing.
    ASSERT_FALSE(cfg().layers[1].enabled) << "INIT leaves B-D off";
    const auto off = look(1);
    processor->edit([](Config& c) { c.layers[1].enabled = 1; });
    editor->rebuild();
    const auto on = look(1);
    // The dimmed look is the lighter one here: the mean over the body has to be more than 0.25
    // higher when the layer is off.
    EXPECT_GT(brightness(off, body), brightness(on, body) + 0.25f) << "an off layer's button is dimmed";

    // Layer C is switched on for both pictures, so solo is the only difference between them.
    processor->edit([](Config& c) { c.layers[2].enabled = 1; });
    editor->rebuild();
    const auto plain = look(2);
    processor->edit([](Config& c) { c.layers[2].solo = 1; });
    editor->rebuild();
    const auto solo = look(2);
    EXPECT_GT(brightness(solo, markPlace), brightness(plain, markPlace) + 0.3f) << "a soloed layer's button is marked";
    EXPECT_NEAR(brightness(solo, body), brightness(plain, body), 0.02f) << "and not dimmed";
}
