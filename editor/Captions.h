// Short texts that a paint routine draws over and over (step numbers, stage
// labels): laid out once, so drawing one allocates nothing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace orbek::nesko {

class Captions {
public:
    Captions() = default;
    // Each text is laid out on one line, justified within a box of the given
    // size whose top-left corner is the origin.
    Captions(const juce::StringArray& texts, float fontHeight, juce::Rectangle<float> box,
             juce::Justification justification);

    int size() const { return static_cast<int>(layouts.size()); }
    // Draws text `index` in the current colour with its box's corner at `corner`.
    void draw(juce::Graphics& g, int index, juce::Point<float> corner) const;

private:
    std::vector<juce::GlyphArrangement> layouts;
};

} // namespace orbek::nesko
