// Entries the processor adds to the editor's right-click menu on a parameter
// control, after the editor's own ("Reset to default", "Type a value..."); a
// later "Learn MIDI CC" is one of these.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace orbek::nesko {

struct ControlMenuItem {
    juce::String text;
    // Runs on the message thread with the ID of the parameter right-clicked.
    std::function<void(const juce::String& parameterID)> run;
};

using ControlMenu = std::vector<ControlMenuItem>;

} // namespace orbek::nesko
