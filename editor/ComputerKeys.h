// The computer keys play the on-screen keyboard from anywhere in the window,
// except while a text field is being typed in.
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace orbek::nesko {

// Listens on the window's top-level component: every key that the focused
// widget does not use passes there on its way up, whichever widget (or the
// host's or stand-alone's own frame) has the focus.
class ComputerKeys : public juce::KeyListener, private juce::FocusChangeListener {
public:
    explicit ComputerKeys(juce::MidiKeyboardComponent& keyboard);
    ~ComputerKeys() override;

    // Follows the window the editor is in now.
    void listenTo(juce::Component* top);

    bool keyPressed(const juce::KeyPress& key, juce::Component*) override;
    bool keyStateChanged(bool down, juce::Component*) override;

private:
    void globalFocusChanged(juce::Component* focused) override;

    juce::MidiKeyboardComponent& keyboard;
    juce::Component::SafePointer<juce::Component> window;
};

} // namespace orbek::nesko
