/*
 * Adapts a JUCE slider to the panel: popup clicks go to a callback instead of moving the value,
 * and the wheel moves it by a share of the travel. The wheel code snaps through its own copy of
 * the range, so a stepped range has to be given through setTravel().
 */
#include "editor/PanelSlider.h"

#include <cmath>

namespace orbek::nesko {

namespace {

// One wheel notch, as the wheel reports it on Linux, Windows and macOS mice.
constexpr float notch = 50.0f / 256.0f;

} // namespace

PanelSlider::PanelSlider()
{
    setSliderSnapsToMousePosition(false);
    setScrollWheelEnabled(true);
    setWantsKeyboardFocus(false);
    setPopupMenuEnabled(false);
}

void PanelSlider::mouseDown(const juce::MouseEvent& e)
{
    // Remembered for the whole gesture, so that Slider never receives a drag or release without
    // its press.
    menuClick = e.mods.isPopupMenu();
    if (!menuClick) {
        Slider::mouseDown(e);
        return;
    }
    if (onMenu) onMenu(*this);
}

void PanelSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!menuClick) Slider::mouseDrag(e);
}

void PanelSlider::mouseUp(const juce::MouseEvent& e)
{
    if (!menuClick) Slider::mouseUp(e);
    menuClick = false;
}

void PanelSlider::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu()) Slider::mouseDoubleClick(e);
}

void PanelSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!isEnabled() || getMaximum() <= getMinimum() || e.mods.isAnyMouseButtonDown()) return;
    // The stronger axis wins, with the horizontal one's sign flipped.
    const float amount = std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (amount == 0.0f) return;
    const double notches = static_cast<double>((wheel.isReversed ? -amount : amount) / notch);
    const double share = notches * (e.mods.isShiftDown() ? fineWheelStep : wheelStep);
    const double value = getValue();
    const double start = valueToProportionOfLength(value);
    // A control with steps (whole numbers, note values) moves at least one step a notch.
    double target = value;
    // Adds further shares until the snapped value differs from the current one. At the end of the
    // range it never does, so the bound on `moved` ends the loop.
    for (double moved = share; target == value && std::abs(moved) <= 1.0 + std::abs(share); moved += share)
        target = travel.snapToLegalValue(proportionOfLengthToValue(juce::jlimit(0.0, 1.0, start + moved)));
    setValue(target, juce::sendNotificationSync);
}

void PanelSlider::setTravel(juce::NormalisableRange<double> range)
{
    // Copied before the move below hands `range` over.
    travel = range;
    setNormalisableRange(std::move(range));
}

} // namespace orbek::nesko
