// The five widget makers of the control panel. Every widget they make is a
// child of the surface, owned by `controls` until the next rebuild, and named
// by its component ID so that other code can find it.
#include "editor/Editor.h"

#include <cmath>

#include "editor/Tooltips.h"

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

// Names a control and gives it its tooltip.
void name(juce::Component& widget, const juce::String& id)
{
    widget.setComponentID(id);
    attachTooltip(widget);
}

// Frequencies and milliseconds: most of the travel goes to the low end.
double skewFor(double min, double max) { return min > 0.0 && max >= 1000.0 ? 0.3 : 1.0; }

// A layer's button: dimmed while the layer is off, marked while it is soloed.
class LayerButton : public juce::TextButton {
public:
    LayerButton(const juce::String& text, bool layerOff, bool layerSolo) : TextButton(text), off(layerOff), solo(layerSolo) {}

    void paintButton(juce::Graphics& g, bool over, bool down) override
    {
        if (off) g.beginTransparencyLayer(0.4f);
        TextButton::paintButton(g, over, down);
        if (off) g.endTransparencyLayer();
        if (!solo) return;
        const auto badge = getLocalBounds().removeFromRight(44).reduced(5, 6).toFloat();
        g.setColour(lcd);
        g.fillRoundedRectangle(badge, 3.0f);
        g.setColour(ink);
        g.setFont(font(11.0f));
        g.drawText("SOLO", badge, juce::Justification::centred, false);
    }

private:
    bool off, solo;
};

} // namespace

juce::Label& Editor::text(const juce::String& label, int x, int y, int w, int h)
{
    auto* widget = adopt(controls, surface, new juce::Label({}, label));
    widget->setColour(juce::Label::textColourId, ink);
    widget->setFont(font(13.0f));
    widget->setBounds(x, y, w, h);
    return *widget;
}

PanelSlider& Editor::control(const juce::String& label, float min, float max, float value, int x, int y, int w,
                              std::function<void(float)> onChange, bool rotary)
{
    auto* slider = adopt(controls, surface, new PanelSlider());
    slider->setSliderStyle(rotary ? juce::Slider::RotaryHorizontalVerticalDrag : juce::Slider::LinearHorizontal);
    slider->setTextBoxStyle(juce::Slider::TextBoxBelow, false, w, textBoxHeight);
    slider->setTravel({min, max, countsWholeSteps(label, max) ? 1.0 : 0.0, skewFor(min, max)});
    name(*slider, "edit:" + label);
    slider->onMenu = [this](PanelSlider& s) { showMenu(controlMenu(s), s); };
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

PanelSlider& Editor::knob(const juce::String& label, const juce::String& parameterID, int x, int y, int w, bool rotary)
{
    auto* parameter = processor.parameters.getParameter(parameterID);
    jassert(parameter != nullptr);
    const auto range = parameter->getNormalisableRange();
    // The attachment sets the parameter, within its gestures.
    auto& slider = control(label, range.start, range.end, processor.param(parameterID), x, y, w, nullptr, rotary);
    name(slider, "param:" + parameterID);
    sliderAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processor.parameters, parameterID, slider));
    // The attachment gives the slider the parameter's plain linear range; the
    // panel's own travel comes back: skewed frequencies and times, and whole
    // semitones for the transposition (the parameter itself stays continuous for hosts).
    const juce::String setting = parameterID.fromFirstOccurrenceOf("_", false, false).isEmpty()
                                     ? parameterID
                                     : parameterID.fromFirstOccurrenceOf("_", false, false);
    const Readout readout = readoutFor(setting);
    slider.setTravel({range.start, range.end, readout.unit == Unit::semitones ? 1.0 : 0.0, skewFor(range.start, range.end)});
    slider.setValue(processor.param(parameterID), juce::dontSendNotification);
    present(slider, readout, range.convertFrom0to1(parameter->getDefaultValue()));
    return slider;
}

juce::ComboBox& Editor::pick(const juce::String& label, const juce::StringArray& items, int selectedIndex, int x, int y,
                             int w, std::function<void(int)> onChange)
{
    text(label, x, y, w, pickLabelHeight);
    auto* list = adopt(controls, surface, new juce::ComboBox());
    name(*list, "pick:" + label);
    list->setWantsKeyboardFocus(false);
    list->setScrollWheelEnabled(true);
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
    return style(*adopt(controls, surface, new juce::TextButton(label)), label, x, y, w, on, std::move(onClick));
}

juce::TextButton& Editor::layerButton(int index, const Layer& shown)
{
    const juce::String label = layerLabel(index, shown);
    auto& widget = *adopt(controls, surface, new LayerButton(label, shown.enabled == 0, shown.solo != 0));
    return style(widget, label, 20 + 245 * index, 79, 235, layer == index, [this, index] {
        layer = index;
        bank.deselectAllRows();
        triggerAsyncUpdate();
    });
}

juce::TextButton& Editor::style(juce::TextButton& widget, const juce::String& label, int x, int y, int w, bool on,
                                std::function<void()> onClick)
{
    name(widget, "button:" + label);
    widget.setWantsKeyboardFocus(false);
    widget.setColour(juce::TextButton::buttonColourId, on ? blue : dark);
    widget.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    widget.setBounds(x, y, w, buttonHeight);
    widget.onClick = [this, click = std::move(onClick)] { edits.act(click); };
    return widget;
}

} // namespace orbek::nesko
