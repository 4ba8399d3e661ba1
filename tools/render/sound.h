// What the renderer renders: a whole performance (from a file, the factory,
// INIT or the demo), or one tone on layer A of INIT (a factory tone, or a
// sound or system-exclusive file).
#pragma once

#include "plugin/Processor.h"

namespace render {

struct Sound {
    enum class Kind { init, performanceFile, factory, demo, tone, soundFile };
    Kind kind = Kind::init;
    juce::String value;   // the file, or the number or name of the factory performance or tone
};

// A factory performance (0-69) or factory tone (0-2041) by number, or by its
// name (any case). The error names what was not found.
juce::Result findPerformance(const juce::String& numberOrName, int& index);
juce::Result findTone(const juce::String& numberOrName, int& index);

// Makes `sound` the processor's performance; nothing is changed on an error.
juce::Result loadSound(orbek::nesko::Processor& processor, const Sound& sound);

} // namespace render
