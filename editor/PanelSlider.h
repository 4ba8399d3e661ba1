// The panel's knobs and sliders: dragged relative to where the mouse went
// down (a click alone changes nothing), reset by a double-click, stepped by
// the mouse wheel (finer with Shift), and a right-click opens their menu
// instead of moving them.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orbek::nesko {

class PanelSlider : public juce::Slider {
public:
    PanelSlider();

    // Opens the control's menu; set by the panel.
    std::function<void(PanelSlider&)> onMenu;

    // The travel: range, steps and skew. The wheel needs to know where the
    // steps are, which a slider does not say.
    void setTravel(juce::NormalisableRange<double> range);

    // The share of the travel one wheel notch moves: coarse, and with Shift held.
    static constexpr double wheelStep = 0.02;
    static constexpr double fineWheelStep = 0.002;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    bool menuClick = false;   // the press that opened the menu moves nothing until released
    juce::NormalisableRange<double> travel;
};

} // namespace orbek::nesko
