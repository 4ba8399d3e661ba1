// An editor on a fresh processor with its settings file in a temporary
// folder, and the means to click, drag and type at its parts.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "editor/Editor.h"

namespace juce {

// Lists of texts in test messages, as texts.
inline void PrintTo(const StringArray& texts, std::ostream* out)
{
    constexpr int shown = 12;
    *out << texts.size() << " {\"" << texts.joinIntoString("\", \"", 0, shown) << (texts.size() > shown ? "\", ...}" : "\"}");
}

} // namespace juce

namespace orbek::nesko {

struct EditorInspector {
    static float scale(const Editor& e) { return e.scale; }
    static juce::OwnedArray<juce::Component>& controls(Editor& e) { return e.controls; }
    static juce::String presetName(const Editor& e) { return e.processor.loadedTitle(); }
    static juce::AlertWindow* question(const Editor& e) { return e.asking.get(); }
    static const juce::StringArray& extraPresetPaths(const Editor& e) { return e.extraPresetPaths; }
    static juce::FileChooser* chooser(const Editor& e) { return e.chooser.get(); }
    static void closeDialog(Editor& e) { e.chooser.reset(); }
    static juce::PopupMenu controlMenu(Editor& e, juce::Slider& s) { return e.controlMenu(s); }
    static juce::PopupMenu stepMenu(Editor& e, int step) { return e.stepMenu(step); }
    // The browser's rows as the list draws them.
    static juce::StringArray rows(const Editor& e)
    {
        juce::StringArray texts;
        for (int row = 0; row < static_cast<int>(e.rows.size()); ++row) texts.add(e.rowText(row));
        return texts;
    }
};

} // namespace orbek::nesko

namespace zandrimo::test {

using orbek::nesko::Config;
using orbek::nesko::Editor;
using orbek::nesko::EditorInspector;
using orbek::nesko::EnvelopeGraph;
using orbek::nesko::Processor;

// A temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("zandrimo-editor-test", "", false))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }
    const juce::File& path() const { return folder; }
    juce::File settings() const { return folder.getChildFile("Window.settings"); }
    // Stands in for the user's documents folder, which holds "Orbek Nesko".
    juce::File documents() const { return folder.getChildFile("Documents"); }

private:
    juce::File folder;
};

// Runs the message loop for a while: timers, async updates, window events.
inline void pump(int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Runs the message loop until `done` holds or `limit` milliseconds pass, so a
// loaded machine that delays timers slows the test instead of failing it.
template <typename Condition>
bool pumpUntil(Condition done, int limit = 3000)
{
    for (int waited = 0; !done() && waited < limit; waited += 10) pump(10);
    return done();
}

// The component with this ID anywhere below `root`.
template <typename T = juce::Component>
T* find(juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren()) {
        if (child->getComponentID() == id)
            if (auto* found = dynamic_cast<T*>(child)) return found;
        if (auto* found = find<T>(*child, id)) return found;
    }
    return nullptr;
}

// The user area of the display under the mouse, where a new editor opens.
inline juce::Rectangle<int> displayHere()
{
    if (const auto* d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(juce::Desktop::getMousePosition()))
        return d->userArea;
    return {0, 0, 1280, 800};
}

// A mouse event at `at` on `target`, in its own coordinates.
inline juce::MouseEvent mouseAt(juce::Component& target, juce::Point<float> at, juce::Point<float> downAt,
                                juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, downAt, now, 1, at != downAt);
}

// Presses at `from`, drags through `path` and lets go at its end.
inline void drag(juce::Component& target, juce::Point<float> from, std::initializer_list<juce::Point<float>> path,
                 juce::ModifierKeys mods = {})
{
    const auto held = mods.withFlags(juce::ModifierKeys::leftButtonModifier);
    target.mouseDown(mouseAt(target, from, from, held));
    juce::Point<float> last = from;
    for (const auto p : path) {
        target.mouseDrag(mouseAt(target, p, from, held));
        last = p;
    }
    target.mouseUp(mouseAt(target, last, from, mods));
}

// A processor and its editor, the editor's settings in a temporary folder.
struct EditorFixture : ::testing::Test {
    TempFolder temp;
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();
    std::unique_ptr<Editor> editor;

    Editor& open()
    {
        editor = std::make_unique<Editor>(*processor, temp.settings(), temp.documents());
        return *editor;
    }
    void close() { editor.reset(); }

    juce::Component& part(const juce::String& id)
    {
        auto* c = find(*editor, id);
        if (c == nullptr) throw std::runtime_error(("no component " + id).toStdString());
        return *c;
    }
    template <typename T>
    T& part(const juce::String& id)
    {
        auto* c = find<T>(*editor, id);
        if (c == nullptr) throw std::runtime_error(("no component " + id).toStdString());
        return *c;
    }
    juce::String status() { return part<juce::Label>("ui:status").getText(); }

    // A panel widget, found afresh: a rebuild replaces every one of them.
    bool has(const juce::String& id) { return find(*editor, id) != nullptr; }
    juce::Slider& slider(const juce::String& id) { return part<juce::Slider>(id); }
    juce::ComboBox& list(const juce::String& id) { return part<juce::ComboBox>(id); }
    juce::TextButton& button(const juce::String& id) { return part<juce::TextButton>(id); }

    // A click on a button as the panel shows it now (after any pending
    // rebuild), and whatever it sets off: its own message, then the deferred rebuild.
    void click(const juce::String& id)
    {
        pump();
        button(id).triggerClick();
        pump();
    }
    // A choice in a list, as the user makes it, then the rebuild it may ask for.
    void choose(const juce::String& id, int index)
    {
        pump();
        list(id).setSelectedItemIndex(index, juce::sendNotificationSync);
        pump();
    }
    // A slider moved to `value` by the user.
    void move(const juce::String& id, double value) { slider(id).setValue(value, juce::sendNotificationSync); }
    bool isOn(const juce::String& id) { return button(id).findColour(juce::TextButton::buttonColourId) == orbek::nesko::blue; }

    // --- The editor as a window of its own, driven through the window system:
    // clicks, drags and wheel turns take the same path as the user's, focus included.
    void show()
    {
        editor->addToDesktop(0);
        editor->setVisible(true);
        pump();
    }
    // A point of `c` in the window; the surface's scale is taken into account.
    juce::Point<float> at(juce::Component& c, juce::Point<float> local) { return editor->getLocalPoint(&c, local); }
    juce::Point<float> centre(juce::Component& c) { return at(c, c.getLocalBounds().toFloat().getCentre()); }

    static constexpr auto left = juce::ModifierKeys::leftButtonModifier;
    static constexpr auto right = juce::ModifierKeys::rightButtonModifier;
    // The mouse's clock: clicks are a second apart unless they make a double-click.
    juce::int64 clock = 1000000;
    void mouse(juce::Point<float> p, juce::ModifierKeys mods)
    {
        clock += 10;
        editor->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, clock);
    }
    // Presses at `from`, moves through `path`, lets go at the end.
    void stroke(juce::Point<float> from, std::initializer_list<juce::Point<float>> path = {}, int button = left,
                bool doubleClick = false)
    {
        clock += doubleClick ? 50 : 1000;
        mouse(from, {});
        mouse(from, juce::ModifierKeys(button));
        juce::Point<float> last = from;
        for (const auto p : path) mouse(last = p, juce::ModifierKeys(button));
        mouse(last, {});
    }
    void clickOn(juce::Component& c, int button = left) { stroke(centre(c), {}, button); }
    void doubleClickOn(juce::Component& c)
    {
        stroke(centre(c));
        stroke(centre(c), {}, left, true);
    }
    // Wheel notches over `c`, as a mouse wheel reports them; Shift held or not.
    void wheel(juce::Component& c, float notches, bool shift = false)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = notches * 50.0f / 256.0f;
        const auto held = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        clock += 1000;
        mouse(centre(c), {});
        editor->getPeer()->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, centre(c), clock, details);
        juce::ModifierKeys::currentModifiers = held;
    }
    static juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }
    static bool typing() { return dynamic_cast<juce::TextEditor*>(focused()) != nullptr; }
};

} // namespace zandrimo::test
