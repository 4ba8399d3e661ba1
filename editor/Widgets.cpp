// The five widget makers of the control panel. Every widget they make is a
// child of the surface, owned by `controls` until the next rebuild, and named
// by its component ID so that other code can find it.
#include "editor/Editor.h"

#include <cmath>

namespace orbek::nesko {

namespace {

constexpr int labelHeight = 18;
constexpr int linearHeight = 42;
constexpr int rotaryHeight = 76;
constexpr int smallRotaryHeight = 70;   // for knobs exactly 80 wide
constexpr int textBoxHeight = 20;
constexpr int pickLabelHeight = 20;
constexpr int pickHeight = 27;
constexpr int buttonHeight = 30;

bool countsWholeSteps(const juce::String& label, float max)
{
    return max == 99.0f || label == "Length" || label == "Voices per layer";
}

bool showsWholeNumbers(const juce::String& label, float max)
{
    return max == 99.0f || label == "Length" || label == "Tempo" || label == "Voices per layer";
}

// Hands a new widget to the panel: shown on the surface, owned by `controls`.
template <typename Widget>
Widget* adopt(juce::OwnedArray<juce::Component>& controls, juce::Component& surface, Widget* widget)
{
    controls.add(widget);
    surface.addAndMakeVisible(widget);
    return widget;
}

} // namespace

juce::Label& Editor::text(const juce::String& label, int x, int y, int w, int h)
{
    auto* widget = adopt(controls, surface, new juce::Label({}, label));
    widget->setColour(juce::Label::textColourId, ink);
    widget->setFont(font(13.0f));
    widget->setBounds(x, y, w, h);
    return *widget;
}

juce::Slider& Editor::control(const juce::String& label, float min, float max, float value, int x, int y, int w,
                              std::function<void(float)> onChange, bool rotary)
{
    auto* slider = adopt(controls, surface, new juce::Slider());
    slider->setSliderStyle(rotary ? juce::Slider::RotaryHorizontalVerticalDrag : juce::Slider::LinearHorizontal);
    slider->setTextBoxStyle(juce::Slider::TextBoxBelow, false, w, textBoxHeight);
    slider->setRange(min, max, countsWholeSteps(label, max) ? 1.0 : 0.0);
    slider->setComponentID("edit:" + label);
    slider->setScrollWheelEnabled(false);
    // Frequencies and milliseconds: most of the travel goes to the low end.
    if (min > 0.0f && max >= 1000.0f) slider->setSkewFactor(0.3);
    slider->setValue(value, juce::dontSendNotification);
    slider->setNumDecimalPlacesToDisplay(showsWholeNumbers(label, max) ? 0 : 2);
    slider->setColour(juce::Slider::thumbColourId, blue);
    slider->setColour(juce::Slider::rotarySliderFillColourId, blue);
    slider->setColour(juce::Slider::textBoxTextColourId, ink);
    slider->setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    const int h = rotary ? (w == 80 ? smallRotaryHeight : rotaryHeight) : linearHeight;
    slider->setBounds(x, y + labelHeight, w, h);
    // A drag is one undo step from press to release; a typed or reset value one of its own.
    slider->onDragStart = [this] { edits.press(); };
    slider->onDragEnd = [this] { edits.release(); };
    if (onChange)
        slider->onValueChange = [this, slider, change = std::move(onChange)] {
            edits.act([&] { change(static_cast<float>(slider->getValue())); });
        };
    text(label, x, y, w, labelHeight);
    return *slider;
}

juce::Slider& Editor::knob(const juce::String& label, const juce::String& parameterID, int x, int y, int w, bool rotary)
{
    auto* parameter = processor.parameters.getParameter(parameterID);
    jassert(parameter != nullptr);
    const auto range = parameter->getNormalisableRange();
    // The attachment sets the parameter, within its gestures.
    auto& slider = control(label, range.start, range.end, processor.param(parameterID), x, y, w, nullptr, rotary);
    slider.setComponentID("param:" + parameterID);
    sliderAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processor.parameters, parameterID, slider));
    const bool whole = parameterID == "voices" || parameterID == "tempo";
    slider.textFromValueFunction = [whole](double v) {
        return whole || std::abs(v) >= 100.0 ? juce::String(juce::roundToInt(v)) : juce::String(v, 2);
    };
    slider.updateText();
    return slider;
}

juce::ComboBox& Editor::pick(const juce::String& label, const juce::StringArray& items, int selectedIndex, int x, int y,
                             int w, std::function<void(int)> onChange)
{
    text(label, x, y, w, pickLabelHeight);
    auto* list = adopt(controls, surface, new juce::ComboBox());
    list->setComponentID("pick:" + label);
    list->setScrollWheelEnabled(false);
    list->addItemList(items, 1);
    list->setSelectedItemIndex(selectedIndex, juce::dontSendNotification);
    list->setBounds(x, y + pickLabelHeight + 1, w, pickHeight);
    list->setColour(juce::ComboBox::backgroundColourId, lcd);
    list->setColour(juce::ComboBox::textColourId, ink);
    list->onChange = [this, list, change = std::move(onChange)] { edits.act([&] { change(list->getSelectedItemIndex()); }); };
    return *list;
}

juce::TextButton& Editor::button(const juce::String& label, int x, int y, int w, bool on, std::function<void()> onClick)
{
    auto* widget = adopt(controls, surface, new juce::TextButton(label));
    widget->setComponentID("button:" + label);
    widget->setColour(juce::TextButton::buttonColourId, on ? blue : dark);
    widget->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    widget->setBounds(x, y, w, buttonHeight);
    widget->onClick = [this, click = std::move(onClick)] { edits.act(click); };
    return *widget;
}

} // namespace orbek::nesko
