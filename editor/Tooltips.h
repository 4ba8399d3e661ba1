// One line for every control, saying what it does, shown when the mouse rests on it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orbek::nesko {

// The tooltip of a control by its component ID; empty for anything else.
juce::String tooltipFor(const juce::String& componentID);
// Gives a control the tooltip of its component ID.
void attachTooltip(juce::Component& control);

} // namespace orbek::nesko
