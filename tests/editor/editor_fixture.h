// An editor on a fresh processor with its settings file in a temporary
// folder, and the means to click, drag and type at its parts.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "editor/Editor.h"

namespace orbek::nesko {

struct EditorInspector {
    static float scale(const Editor& e) { return e.scale; }
    static juce::OwnedArray<juce::Component>& controls(Editor& e) { return e.controls; }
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
        editor = std::make_unique<Editor>(*processor, temp.settings());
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
};

} // namespace zandrimo::test
