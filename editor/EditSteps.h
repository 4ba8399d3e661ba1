// Where each of the user's edits in the window begins, so that undo takes back
// one at a time: a click or a choice, a drag from press to release, a knob
// turned from the start of its gesture to its end, a whole load or randomize.
// Host automation starts no step: hosts set values without a gesture.
#pragma once

#include <functional>

#include "plugin/Processor.h"

namespace orbek::nesko {

class EditSteps : private juce::AudioProcessorParameter::Listener {
public:
    explicit EditSteps(Processor& processor);
    ~EditSteps() override;

    // Runs `edit` as one step, whatever it changes.
    void act(const std::function<void()>& edit);
    // Runs `action` (an undo or redo itself) without starting a step.
    void quietly(const std::function<void()>& action);
    // A drag is one step from press to release.
    void press();
    void release();
    // Drops any press whose release will not come (its widget is gone).
    void letGo() { held = 0; }

private:
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override;

    Processor& processor;
    int held = 0;   // steps open now; gestures within them are part of them
};

} // namespace orbek::nesko
