// The panel's knobs, sliders and lists as a musician handles them, through
// the window system: relative drags, double-click to default, the wheel, the
// right-click menu; tooltips on every control; one look in the panel's colours.
#include "editor_fixture.h"

#include "editor/Theme.h"

using namespace zandrimo::test;

namespace {

struct ControlFixture : EditorFixture {
    void SetUp() override
    {
        open();
        show();
    }
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (editor != nullptr) editor->removeFromDesktop();
    }
    // The knob or track of a slider, above its read-out.
    juce::Point<float> grip(juce::Slider& s, float across = 0.5f)
    {
        return at(s, {static_cast<float>(s.getWidth()) * across, static_cast<float>(s.getHeight() - s.getTextBoxHeight()) / 2.0f});
    }
    // Every slider of the panel, with the beat-synced delay time shown too.
    juce::StringArray sliders()
    {
        juce::StringArray ids;
        for (auto* w : EditorInspector::controls(*editor))
            if (dynamic_cast<juce::Slider*>(w) != nullptr) ids.add(w->getComponentID());
        return ids;
    }
    // Whether a pop-up menu is open; closes it. Asked at once: a menu closes
    // itself when another program's window takes the focus.
    static bool menuShown() { return juce::PopupMenu::dismissAllActiveMenus(); }
    // The texts of a menu's items.
    static juce::StringArray texts(const juce::PopupMenu& menu)
    {
        juce::StringArray t;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (!it.getItem().isSeparator) t.add(it.getItem().text);
        return t;
    }
    static const juce::PopupMenu::Item* item(const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().text == text) return &it.getItem();
        return nullptr;
    }
};

const juce::String typeAValue = juce::String::fromUTF8("Type a value\xe2\x80\xa6");

} // namespace

TEST_F(ControlFixture, AClickOnASliderChangesNothingAndDragsAreRelative)
{
    for (const char* id : {"param:master", "edit:Smooth", "param:L0_sustain", "edit:Step 1 duration"}) {
        auto& s = slider(id);
        const double before = s.getValue();
        // A click far from the thumb, on the track's left end.
        stroke(grip(s, 0.1f));
        EXPECT_DOUBLE_EQ(s.getValue(), before) << id << ": a click alone moves nothing";
        // A drag from there moves the value from where it was, not from the click.
        const auto from = grip(s, 0.1f);
        stroke(from, {from + juce::Point<float>(4.0f, 0.0f), from + juce::Point<float>(10.0f, 0.0f)});
        EXPECT_GT(s.getValue(), before) << id;
        EXPECT_LT(s.valueToProportionOfLength(s.getValue()) - s.valueToProportionOfLength(before), 0.2) << id;
    }
}

TEST_F(ControlFixture, ADoubleClickResetsEveryControlToItsDefault)
{
    click("button:MILLISECONDS");   // the delay time in beats too
    ASSERT_TRUE(has("edit:Time beats"));
    struct Default {
        const char* id;
        double value;
    };
    const Default plain[] = {{"edit:Length", 8.0}, {"edit:Smooth", 0.3}, {"edit:Step 1 duration", 1.0}, {"edit:Time beats", 0.5}};
    for (const auto& id : sliders()) {
        auto& s = slider(id);
        double def = 0.0;
        if (id.startsWith("param:")) {
            auto* p = processor->parameters.getParameter(id.fromFirstOccurrenceOf("param:", false, false));
            def = p->convertFrom0to1(p->getDefaultValue());
        } else {
            for (const auto& d : plain)
                if (id == d.id) def = d.value;
        }
        // Somewhere else first, then a double-click on the knob or track.
        s.setValue(s.proportionOfLengthToValue(s.valueToProportionOfLength(def) > 0.5 ? 0.1 : 0.9), juce::sendNotificationSync);
        ASSERT_NE(s.getValue(), def) << id;
        stroke(grip(s));
        stroke(grip(s), {}, left, true);
        EXPECT_NEAR(s.getValue(), def, 1e-6) << id;
    }
}

TEST_F(ControlFixture, TransposeMovesInWholeSemitones)
{
    auto& knob = slider("param:L0_transpose");
    const auto from = grip(knob);
    for (const float pixels : {-7.0f, -13.0f, 29.0f, 3.0f}) {
        const float before = processor->param("L0_transpose");
        stroke(from, {from + juce::Point<float>(0.0f, pixels / 2.0f), from + juce::Point<float>(0.0f, pixels)});
        const float t = processor->param("L0_transpose");
        EXPECT_NE(t, before) << pixels;
        EXPECT_FLOAT_EQ(t, std::round(t)) << pixels;
    }
    EXPECT_EQ(knob.getTextFromValue(knob.getValue()).getLastCharacters(3), " st");
}

TEST_F(ControlFixture, TheWheelStepsKnobsSlidersAndListsFinerWithShift)
{
    // Continuous controls: a notch moves 2 % of the travel, with Shift 0.2 %.
    for (const char* id : {"param:L0_cutoff", "param:master", "edit:Smooth"}) {
        auto& s = slider(id);
        s.setValue(s.proportionOfLengthToValue(0.5), juce::sendNotificationSync);
        wheel(s, 1.0f);
        EXPECT_NEAR(s.valueToProportionOfLength(s.getValue()), 0.52, 1e-3) << id;
        wheel(s, -1.0f, true);
        EXPECT_NEAR(s.valueToProportionOfLength(s.getValue()), 0.518, 1e-3) << id << " with Shift";
    }
    EXPECT_FLOAT_EQ(processor->param("L0_cutoff"), static_cast<float>(slider("param:L0_cutoff").getValue())) << "the parameter follows";
    // Stepped controls move one step a notch, Shift or not.
    const std::pair<const char*, double> stepped[] = {{"edit:Length", 1.0}, {"param:L0_transpose", 1.0}};
    for (const auto& [id, step] : stepped) {
        auto& s = slider(id);
        const double before = s.getValue();
        wheel(s, 1.0f);
        EXPECT_DOUBLE_EQ(s.getValue(), before + step) << id;
        wheel(s, -1.0f, true);
        EXPECT_DOUBLE_EQ(s.getValue(), before) << id;
    }
    // Note values: one note value a notch.
    click("button:MILLISECONDS");
    wheel(slider("edit:Time beats"), 1.0f);
    EXPECT_FLOAT_EQ(processor->param("L0_d0time"), 2.0f / 3.0f) << "1/8 then 1/4T";
    // Lists: the next entry, as JUCE's lists take the wheel (a notch and a bit).
    auto& type = list("pick:Type");
    wheel(type, -2.0f);
    EXPECT_EQ(type.getSelectedItemIndex(), 1);
    pump();   // a list tells of its change later
    EXPECT_EQ(processor->snapshot().layers[0].type, 1);
}

TEST_F(ControlFixture, ARightClickOnEveryParameterControlOpensItsMenuAndMovesNothing)
{
    click("button:MILLISECONDS");
    for (const auto& id : sliders()) {
        auto& s = slider(id);
        const double before = s.getValue();
        const auto p = grip(s, 0.15f);
        stroke(p, {p + juce::Point<float>(0.0f, -20.0f)}, right);
        EXPECT_TRUE(menuShown()) << id;
        EXPECT_DOUBLE_EQ(s.getValue(), before) << id;
    }
}

TEST_F(ControlFixture, TheMenuResetsTypesAndCarriesTheProcessorsEntries)
{
    juce::StringArray learned;
    processor->controlMenu.push_back({"Learn MIDI CC", [&learned](const juce::String& id) { learned.add(id); }});
    editor->rebuild();

    auto& cutoff = slider("param:L0_cutoff");
    const auto menu = EditorInspector::controlMenu(*editor, cutoff);
    EXPECT_EQ(texts(menu), juce::StringArray(juce::String("Reset to default"), typeAValue, juce::String("Learn MIDI CC")));
    cutoff.setValue(300.0, juce::sendNotificationSync);
    item(menu, "Reset to default")->action();
    EXPECT_FLOAT_EQ(processor->param("L0_cutoff"), 12000.0f);
    item(menu, "Learn MIDI CC")->action();
    EXPECT_EQ(learned, juce::StringArray({"L0_cutoff"}));
    item(menu, typeAValue)->action();
    auto* box = dynamic_cast<juce::Label*>(cutoff.getChildComponent(0));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isBeingEdited());
    box->getCurrentTextEditor()->setText("2.5 kHz", false);
    box->hideEditor(false);
    EXPECT_FLOAT_EQ(processor->param("L0_cutoff"), 2500.0f);

    // A plain control has the editor's own entries only.
    EXPECT_EQ(texts(EditorInspector::controlMenu(*editor, slider("edit:Length"))), juce::StringArray(juce::String("Reset to default"), typeAValue));
}

TEST_F(ControlFixture, EveryControlHasAOneLineTooltip)
{
    click("button:MILLISECONDS");
    juce::Array<juce::Component*> all;
    for (auto* w : EditorInspector::controls(*editor))
        if (dynamic_cast<juce::Label*>(w) == nullptr) all.add(w);
    for (const char* id : {"ui:zoom", "ui:fit", "ui:search", "ui:source", "ui:category", "ui:bank", "ui:keyboard", "ui:steps",
                           "ui:envelope", "env:stage", "env:level", "env:rate"})
        all.add(&part(id));
    for (auto* w : all) {
        auto* client = dynamic_cast<juce::TooltipClient*>(w);
        ASSERT_NE(client, nullptr) << w->getComponentID();
        const juce::String tip = client->getTooltip();
        EXPECT_TRUE(tip.isNotEmpty()) << w->getComponentID();
        EXPECT_FALSE(tip.containsAnyOf("\r\n")) << w->getComponentID();
        // Short enough that the tooltip window shows it on one line.
        const auto shown = w->getLookAndFeel().getTooltipBounds(tip, {}, {0, 0, 4000, 4000});
        const auto oneLine = w->getLookAndFeel().getTooltipBounds("Level", {}, {0, 0, 4000, 4000});
        EXPECT_EQ(shown.getHeight(), oneLine.getHeight()) << w->getComponentID() << ": " << tip;
    }
    // The list's rows say it too.
    EXPECT_TRUE(part<juce::ListBox>("ui:bank").getModel()->getTooltipForRow(0).isNotEmpty());
}

TEST_F(ControlFixture, OneLookInTheFiveColours)
{
    using orbek::nesko::Theme;
    const juce::Colour five[] = {orbek::nesko::ink, orbek::nesko::blue, orbek::nesko::paper, orbek::nesko::lcd,
                                 orbek::nesko::dark, juce::Colours::white};
    const auto ofThePanel = [&](juce::Colour c) {
        for (const auto f : five)
            if (c.withAlpha(1.0f) == f) return true;
        return c.getAlpha() == 0;
    };
    // Every part of the window, pop-ups and dialogs opened from it included, draws with the one theme.
    for (const char* id : {"ui:keyboard", "ui:search", "ui:bank", "pick:Type", "param:L0_cutoff", "ui:zoom"})
        EXPECT_NE(dynamic_cast<Theme*>(&part(id).getLookAndFeel()), nullptr) << id;
    const int colours[] = {
        juce::PopupMenu::backgroundColourId, juce::PopupMenu::textColourId, juce::PopupMenu::highlightedBackgroundColourId,
        juce::PopupMenu::highlightedTextColourId, juce::TextEditor::backgroundColourId, juce::TextEditor::textColourId,
        juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId, juce::ListBox::backgroundColourId,
        juce::ComboBox::backgroundColourId, juce::ComboBox::textColourId, juce::TooltipWindow::backgroundColourId,
        juce::TooltipWindow::textColourId, juce::AlertWindow::backgroundColourId, juce::AlertWindow::textColourId,
        juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
        juce::MidiKeyboardComponent::whiteNoteColourId, juce::MidiKeyboardComponent::blackNoteColourId,
        juce::DirectoryContentsDisplayComponent::highlightColourId, juce::DirectoryContentsDisplayComponent::textColourId,
        juce::FileBrowserComponent::filenameBoxBackgroundColourId, juce::FileBrowserComponent::currentPathBoxBackgroundColourId,
        juce::ResizableWindow::backgroundColourId,
    };
    auto& keyboard = part("ui:keyboard");
    for (const int id : colours) EXPECT_TRUE(ofThePanel(keyboard.findColour(id))) << std::hex << id << " " << keyboard.findColour(id).toString();

    // A file dialog JUCE draws opens in the window, in the panel's colours.
    editor->file(Editor::loadPerformance);
    juce::FileChooserDialogBox* box = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* b = dynamic_cast<juce::FileChooserDialogBox*>(child)) box = b;
    if (!juce::FileChooser::isPlatformDialogAvailable()) {
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getBackgroundColour(), orbek::nesko::paper);
        EXPECT_NE(dynamic_cast<Theme*>(&box->getLookAndFeel()), nullptr);
    }
    EditorInspector::closeDialog(*editor);
}
