// What the panel's sliders show and read, and the right-click menus of the
// sliders and the step editor.
#include "editor/Editor.h"

namespace orbek::nesko {

void Editor::present(juce::Slider& slider, Readout readout, double defaultValue)
{
    slider.textFromValueFunction = [readout](double v) { return readout.text(v); };
    slider.valueFromTextFunction = [readout, &slider](const juce::String& typed) { return readout.value(typed, slider.getValue()); };
    slider.setDoubleClickReturnValue(true, defaultValue);
    slider.updateText();
}

juce::PopupMenu Editor::controlMenu(juce::Slider& slider)
{
    const juce::Component::SafePointer<juce::Slider> target(&slider);
    juce::PopupMenu menu;
    menu.addItem("Reset to default", slider.isDoubleClickReturnEnabled(), false, [target] {
        if (target != nullptr) target->setValue(target->getDoubleClickReturnValue(), juce::sendNotificationSync);
    });
    menu.addItem(juce::String::fromUTF8("Type a value\xe2\x80\xa6"), [target] {
        if (target != nullptr) target->showTextBox();
    });
    const juce::String id = slider.getComponentID();
    if (id.startsWith("param:") && !processor.controlMenu.empty()) {
        menu.addSeparator();
        const juce::String parameterID = id.fromFirstOccurrenceOf("param:", false, false);
        for (const auto& item : processor.controlMenu)
            menu.addItem(item.text, [run = item.run, parameterID] {
                if (run) run(parameterID);
            });
    }
    return menu;
}

juce::PopupMenu Editor::stepMenu(int stepIndex)
{
    juce::PopupMenu menu;
    menu.addItem("Reset step " + juce::String(stepIndex + 1), [this, stepIndex] {
        processor.edit([this, stepIndex](Config& c) {
            c.layers[layer].lanes[lane].values[stepIndex] = lane == laneLevel ? 1.0f : 0.0f;
        });
        stepEditor->repaint();
    });
    menu.addItem("Reset lane", [this] { resetLane(); });
    return menu;
}

// Menus open inside the window, in the panel's colours, as plug-in hosts prefer.
void Editor::showMenu(juce::PopupMenu menu, juce::Component& target)
{
    menu.setLookAndFeel(&theme);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&target).withParentComponent(this));
}

// Back to the start: eight steps a sixteenth long, at rest (level at full).
void Editor::resetLane()
{
    const bool level = lane == laneLevel;
    processor.edit([this, level](Config& c) {
        Lane& l = c.layers[layer].lanes[lane];
        l = Lane{};
        if (level) std::fill(std::begin(l.values), std::end(l.values), 1.0f);
    });
    triggerAsyncUpdate();
}

} // namespace orbek::nesko
