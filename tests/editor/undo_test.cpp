// Undo and redo of the edits made in the window, one step per click, choice,
// load or drag; host automation makes none.
#include "editor_fixture.h"

#include "core/cz_bank.h"
#include "core/cz_edit.h"
#include "model/Performances.h"
#include "tests/support/same_config.h"
#include "x_keys.h"

using namespace zandrimo::test;

namespace {

// Makes edits through the editor's widgets and compares the processor's state before an edit,
// after it, after undo and after redo. UndoFixture opens the editor for each test and supplies the
// helpers: typeValue() and key() act as a user does, automate() moves a parameter as a host does.
// These pump before they return, so a test can read the result at once. Whole configs are compared
// through edited(), which has to be applied to both sides.
const juce::KeyPress undoKey('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress redoKey('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress otherRedoKey('y', juce::ModifierKeys::commandModifier, 0);

struct UndoFixture : EditorFixture {
    void SetUp() override { open(); }
    Config cfg() { return processor->snapshot(); }
    // The performance as an undo brings it back: everything but "run", which
    // starts and stops the motion clocks and stays as it is.
    Config edited(Config c)
    {
        c.run = 0;
        return c;
    }
    void key(const juce::KeyPress& k)
    {
        // The key goes straight to the editor, so no desktop window or focus is needed. The return
        // value must be true: the editor has to claim the shortcut.
        EXPECT_TRUE(editor->keyPressed(k));
        pump();
    }
    // A parameter moved the way a host automates it: no gesture.
    void automate(const juce::String& id, float normalised)
    {
        auto* p = processor->parameters.getParameter(id);
        // setValue() alone does not tell the parameter's listeners; the next call does. The value
        // is normalised, 0 to 1, not in the parameter's own units.
        p->setValue(normalised);
        p->sendValueChangedMessageToListeners(normalised);
        pump();
    }
    juce::Point<float> centre(const juce::String& id) { return part(id).getLocalBounds().getCentre().toFloat(); }
    // A value typed into a slider's text box, the way a user does.
    void typeValue(const juce::String& id, const juce::String& text)
    {
        juce::Label* box = nullptr;
        for (auto* child : slider(id).getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child)) box = label;
        // A failed ASSERT leaves only this helper, and the calling test runs on.
        ASSERT_NE(box, nullptr) << id;
        box->showEditor();
        ASSERT_NE(box->getCurrentTextEditor(), nullptr) << id;
        box->getCurrentTextEditor()->setText(text, false);
        // The argument means "discard the contents": false commits the typed text, true would drop
        // it.
        box->hideEditor(false);
        pump();
    }
    juce::File soundFile(int tone)
    {
        // A second processor loads and exports the sound, so making the file leaves the processor
        // under test as it is.
        Processor other;
        other.factory(0, tone);
        const juce::File file = temp.path().getChildFile("tone.orbeksound");
        EXPECT_TRUE(other.exportSound(0, file));
        return file;
    }
};

// One row of the table below: "make" is the edit that a single undo must take back. "before"
// prepares for it and runs ahead of the first snapshot, so its own changes are not part of the
// comparison; rows that need no preparation leave it out.
struct Edit {
    const char* what;
    std::function<void(UndoFixture&)> make;
    std::function<void(UndoFixture&)> before = [](UndoFixture&) {};
};

} // namespace

TEST_F(UndoFixture, EachKindOfEditIsOneStepBackAndForth)
{
    // The rows run in order on one processor, and each ends redone, so an edit starts from the
    // result of those above it.
    const Edit edits[] = {
        {"knob drag", [](UndoFixture& f) {
             auto& knob = f.part("param:L0_cutoff");
             const auto c = f.centre("param:L0_cutoff");
             // Three mouse moves in one drag must still make a single step; a step per move would
             // leave the first undo part of the way back.
             drag(knob, c, {c + juce::Point<float>(0, -10), c + juce::Point<float>(0, -25), c + juce::Point<float>(3, -40)});
         }},
        {"typed knob value", [](UndoFixture& f) { f.typeValue("param:L0_resonance", "0.77"); }},
        {"knob back to its default", [](UndoFixture& f) {
             auto& knob = f.slider("param:L0_lfoRate");
             // Sets the value that the double-click returns to, so the row does not depend on the
             // knob's own setting.
             knob.setDoubleClickReturnValue(true, 0.2);
             knob.mouseDoubleClick(mouseAt(knob, f.centre("param:L0_lfoRate"), f.centre("param:L0_lfoRate")));
         }},
        {"typed slider value", [](UndoFixture& f) { f.typeValue("edit:Length", "21"); }},
        {"list", [](UndoFixture& f) { f.choose("pick:Type", 2); }},
        {"wave", [](UndoFixture& f) { f.choose("pick:Line 1 wave 1", 4); }},
        {"envelope drag", [](UndoFixture& f) {
             auto& graph = f.part<EnvelopeGraph>("ui:envelope");
             // The point is looked up in the current patch, because the drag has to start where
             // the graph draws it now.
             const auto p = graph.points(f.cfg().layers[0].patch)[1];
             drag(graph, p, {p + juce::Point<float>(0, -8), p + juce::Point<float>(0, -20)});
         }},
        {"envelope key", [](UndoFixture& f) {
             auto& graph = f.part<EnvelopeGraph>("ui:envelope");
             graph.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
         }},
        {"step stroke", [](UndoFixture& f) { drag(f.part("ui:steps"), {40, 10}, {{200, 30}, {400, 50}, {600, 20}}); }},
        {"on and off", [](UndoFixture& f) { f.click("button:SOLO"); }},
        {"random waves", [](UndoFixture& f) { f.click("button:RND WAVES"); }},
        {"undo random", [](UndoFixture& f) { f.click("button:UNDO RANDOM"); }, [](UndoFixture& f) { f.click("button:RND FX"); }},
        {"factory sound", [](UndoFixture& f) { f.part<juce::ListBox>("ui:bank").selectRow(40); }},
        {"factory performance", [](UndoFixture& f) { f.part<juce::ListBox>("ui:bank").selectRow(12); },
         [](UndoFixture& f) { f.list("ui:source").setSelectedItemIndex(1, juce::sendNotificationSync); }},
        {"imported sound", [](UndoFixture& f) { f.editor->fileChosen(Editor::importLayerSound, 0, f.soundFile(91)); },
         [](UndoFixture& f) { f.list("ui:source").setSelectedItemIndex(0, juce::sendNotificationSync); }},
        {"demo", [](UndoFixture& f) { f.click("button:DEMO"); }},
        {"init", [](UndoFixture& f) { f.click("button:INIT"); }},
    };
    processor->factoryPerformance(21);
    // The performance was loaded on the processor directly, so the editor is rebuilt before its
    // widgets are used.
    editor->rebuild();
    for (const auto& e : edits) {
        e.before(*this);
        pump();
        const Config before = edited(cfg());
        e.make(*this);
        pump();
        const Config after = edited(cfg());
        // Without a real change the undo checks would prove nothing, so the test stops here.
        ASSERT_FALSE(sameConfig(before, after)) << e.what << " changed nothing";

        key(undoKey);
        EXPECT_TRUE(sameConfig(edited(cfg()), before)) << e.what << ": one undo takes the whole edit back";
        key(redoKey);
        EXPECT_TRUE(sameConfig(edited(cfg()), after)) << e.what;
        // A second round trip tries the other redo key and leaves the edit in place for the next
        // row.
        key(undoKey);
        key(otherRedoKey);
        EXPECT_TRUE(sameConfig(edited(cfg()), after)) << e.what;
    }
}

TEST_F(UndoFixture, TheButtonsUndoAndRedoAndShowWhetherTheyCan)
{
    pump();
    EXPECT_FALSE(button("button:UNDO").isEnabled());
    EXPECT_FALSE(button("button:REDO").isEnabled());
    typeValue("param:L0_pan", "L60");   // typed as the read-out shows it
    // The buttons get a longer pump before their state is read, here and after each undo.
    pump(80);
    EXPECT_TRUE(button("button:UNDO").isEnabled());
    click("button:UNDO");
    EXPECT_NEAR(processor->param("L0_pan"), 0.0f, 1e-6f);
    pump(80);
    EXPECT_FALSE(button("button:UNDO").isEnabled());
    EXPECT_TRUE(button("button:REDO").isEnabled());
    click("button:REDO");
    EXPECT_NEAR(processor->param("L0_pan"), -0.6f, 1e-6f);
}

TEST_F(UndoFixture, AHundredStepsBack)
{
    // Types 0.5%, 1.0% and so on up to 60.0%, which makes 120 steps. Only 100 are kept, so undoing
    // them all ends at value 120 - 100 = 20, which is 10% or 0.1.
    for (int i = 1; i <= 120; ++i) typeValue("param:L0_volume", juce::String(0.5 * i, 1) + "%");
    int undone = 0;
    // The bound of 200 ends the loop even if canUndo() stays true.
    while (processor->canUndo() && undone < 200) {
        editor->undo();
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    EXPECT_NEAR(processor->param("L0_volume"), 0.005f * 20, 1e-6f) << "back to the 20th value, the oldest kept";
    pump(80);
    EXPECT_FALSE(button("button:UNDO").isEnabled());
}

TEST_F(UndoFixture, HostAutomationMakesNoStep)
{
    automate("L0_cutoff", 0.2f);
    automate("tempo", 0.7f);
    EXPECT_FALSE(processor->canUndo());

    typeValue("param:L0_drive", "0.5");
    // Automates the very parameter just edited. The undo must still return to 0, the value before
    // the typed 0.5, and not stop at 0.5.
    automate("L0_drive", 0.1f);
    automate("L2_reverb", 0.4f);
    editor->undo();
    EXPECT_NEAR(processor->param("L0_drive"), 0.0f, 1e-6f) << "back before the one edit";
    EXPECT_FALSE(processor->canUndo());
}

#if JUCE_LINUX

TEST_F(UndoFixture, ControlZReachesTheWindowFromTheFocusedKeyboard)
{
    XKeys keys;
    ASSERT_TRUE(keys.ready()) << "the editor tests run with a display";
    // The key events need a native window, which the editor has only while it is on the desktop.
    editor->addToDesktop(0);
    editor->setVisible(true);
    auto& keyboard = part<juce::MidiKeyboardComponent>("ui:keyboard");
    typeValue("param:L0_cutoff", "900");
    const float edited = processor->param("L0_cutoff");
    // Other tests' windows on the display may take the focus: the keyboard
    // takes it back before each try.
    const auto press = [&](char c, unsigned modifiers, const std::function<bool()>& arrived) {
        void* window = editor->getPeer()->getNativeHandle();
        // Sends the key up to three times, but never again once its effect has been seen, since a
        // repeat would undo or redo a further step.
        for (int attempt = 0; attempt < 3 && !arrived(); ++attempt) {
            for (int i = 0; i < 100 && !keyboard.hasKeyboardFocus(false); ++i) {
                keyboard.grabKeyboardFocus();
                pump(20);
            }
            // Modifiers go down before the key and come up after it, in reverse order, as on a
            // real keyboard.
            for (const auto m : {XKeys::control, XKeys::shift})
                if ((modifiers & m) != 0) keys.hold(window, m, true);
            keys.send(window, c, true, modifiers);
            keys.send(window, c, false, modifiers);
            for (const auto m : {XKeys::shift, XKeys::control})
                if ((modifiers & m) != 0) keys.hold(window, m, false);
            for (int i = 0; i < 50 && !arrived(); ++i) pump(10);
        }
    };
    press('z', XKeys::control, [&] { return processor->param("L0_cutoff") != edited; });
    // The parameter and the processor's config must agree after the undo.
    EXPECT_FLOAT_EQ(processor->param("L0_cutoff"), cfg().layers[0].cutoff);
    EXPECT_NE(processor->param("L0_cutoff"), edited);
    press('z', XKeys::control | XKeys::shift, [&] { return processor->param("L0_cutoff") == edited; });
    EXPECT_FLOAT_EQ(processor->param("L0_cutoff"), edited);
    editor->removeFromDesktop();
}

#endif
