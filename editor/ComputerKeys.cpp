#include "editor/ComputerKeys.h"

namespace orbek::nesko {

namespace {

bool typing() { return dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()) != nullptr; }

} // namespace

ComputerKeys::ComputerKeys(juce::MidiKeyboardComponent& k) : keyboard(k) { juce::Desktop::getInstance().addFocusChangeListener(this); }

ComputerKeys::~ComputerKeys()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    listenTo(nullptr);
}

void ComputerKeys::listenTo(juce::Component* top)
{
    if (window.getComponent() == top) return;
    if (window != nullptr) window->removeKeyListener(this);
    window = top;
    if (top != nullptr) top->addKeyListener(this);
}

bool ComputerKeys::keyPressed(const juce::KeyPress& key, juce::Component*) { return !typing() && keyboard.keyPressed(key); }

bool ComputerKeys::keyStateChanged(bool down, juce::Component*) { return !typing() && keyboard.keyStateChanged(down); }

// A key let go while a text field or another window has the focus never
// reaches the keyboard, so its note ends as the focus goes.
void ComputerKeys::globalFocusChanged(juce::Component* focused)
{
    if (focused == nullptr || typing() || window == nullptr || !window->isParentOf(focused))
        keyboard.focusLost(juce::Component::focusChangedDirectly);
}

} // namespace orbek::nesko
