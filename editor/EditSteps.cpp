#include "editor/EditSteps.h"

#include <algorithm>

namespace orbek::nesko {

EditSteps::EditSteps(Processor& p) : processor(p)
{
    for (auto* parameter : processor.getParameters()) parameter->addListener(this);
}

EditSteps::~EditSteps()
{
    for (auto* parameter : processor.getParameters()) parameter->removeListener(this);
}

void EditSteps::act(const std::function<void()>& edit)
{
    press();
    const juce::ScopeGuard done{[this] { release(); }};
    edit();
}

void EditSteps::quietly(const std::function<void()>& action)
{
    ++held;
    const juce::ScopeGuard done{[this] { release(); }};
    action();
}

void EditSteps::press()
{
    if (held++ == 0) processor.remember();
}

void EditSteps::release() { held = std::max(held - 1, 0); }

// A knob's gesture, a typed value or a reset to default: each starts a step
// unless it is part of one already open.
void EditSteps::parameterGestureChanged(int, bool starting)
{
    if (starting && held == 0) processor.remember();
}

} // namespace orbek::nesko
