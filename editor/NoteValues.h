// The note values a beat-synced time offers: straight, dotted and triplet
// values from 1/32 to 2 bars, in beats (a quarter note is one beat).
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orbek::nesko {

struct NoteValue {
    juce::String name;   // "1/8", "1/8." (dotted), "1/8T" (triplet), "1 bar"
    double beats;
};

// Shortest first.
const std::vector<NoteValue>& noteValues();
// The index of the note value nearest to `beats` (on a logarithmic scale).
int nearestNote(double beats);
// The name of `beats` when it is a note value, else empty.
juce::String noteName(double beats);
// A slider range over the note values, evenly spaced, that snaps to them.
juce::NormalisableRange<double> noteRange();

} // namespace orbek::nesko
