// How a control shows its value, and how a typed value is read back: with the
// unit a musician expects (dB, Hz and kHz, ms and s, semitones, %, pan as
// L/C/R, note values).
#pragma once

#include <juce_core/juce_core.h>

namespace orbek::nesko {

enum class Unit {
    number,          // "1.25"
    signedNumber,    // "+1.25"
    whole,           // "16"
    percent,         // 0-1 as "70%"
    signedPercent,   // -1..1 as "+35%"
    decibels,        // "-6.0 dB"
    hertz,           // "440 Hz", "12.0 kHz"
    seconds,         // the value in seconds, shown as "20 ms" or "1.20 s"
    milliseconds,    // the value in milliseconds, shown the same way
    semitones,       // "+7 st"
    pan,             // "L30", "C", "R100"
    bpm,             // "124 BPM"
    steps,           // "8 steps"
    times,           // a multiple: "1.50x"
    beats,           // a note value: "1/8", "1/8.", "1/4T"; other lengths as "0.60 beats"
};

struct Readout {
    Unit unit = Unit::number;

    juce::String text(double value) const;
    // The value of a typed text; `current` when the text holds no number.
    // A bare number is in the unit the control's label names (seconds for
    // "Attack sec", milliseconds for a delay time, percent for a percentage).
    double value(const juce::String& typed, double current) const;
};

// The read-out of a parameter, by its name without the layer ("cutoff", "d1pan", "master").
Readout readoutFor(const juce::String& parameterName);

} // namespace orbek::nesko
