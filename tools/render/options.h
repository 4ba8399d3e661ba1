// The renderer's command line.
#pragma once

#include "render.h"
#include "sound.h"

namespace render {

struct Options {
    Sound sound;
    juce::String midiFile;          // empty: a built-in phrase
    juce::String phrase = "demo";
    juce::String output;
    Settings settings;
    int bits = 24;
    bool quiet = false;
    bool help = false;
};

// Reads the arguments after the program name. The error says what is wrong in one line.
juce::Result parseOptions(const juce::StringArray& args, Options& options);

juce::String helpText();

} // namespace render
