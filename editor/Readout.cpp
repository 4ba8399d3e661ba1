/*
 * Turns control values into display text and typed text back into values, both steered by a unit.
 * The text method picks a format for the unit, while value pulls the first figure out of what was
 * typed and scales it back to the control's own range. readoutFor picks the unit from a parameter
 * name. A unit whose text is scaled needs a matching branch in both methods, or a typed value
 * lands at the wrong scale.
 */
#include "editor/Readout.h"

#include <cmath>
#include <optional>

#include "editor/NoteValues.h"

namespace orbek::nesko {

namespace {

// A number with as many decimals as its size deserves: "2.50", "25.0", "250".
juce::String figure(double v)
{
    const double a = std::abs(v);
    return juce::String(v, a < 10.0 ? 2 : (a < 100.0 ? 1 : 0));
}

// Negative numbers bring their own minus, so only the plus is added here; zero gets neither.
juce::String sign(double v) { return v > 0.0 ? "+" : ""; }

// Rounds half away from zero, and never shows "-0".
long whole(double v)
{
    const long n = std::lround(v);
    return n == 0 ? 0 : n;
}

juce::String time(double seconds)
{
    // The limit is tested in seconds and figure then sets the decimals: 0.02 gives "20.0 ms", 1.2
    // gives "1.20 s".
    if (std::abs(seconds) < 1.0) return figure(seconds * 1000.0) + " ms";
    return figure(seconds) + " s";
}

// The number in a typed text, wherever it starts: "L30" gives 30, "-6 dB" gives -6.
std::optional<double> number(const juce::String& typed)
{
    const int start = typed.indexOfAnyOf("+-.0123456789");
    if (start < 0) return {};
    const juce::String rest = typed.substring(start);
    // A lone sign or dot is no number. Without this test "-" would read as 0 and the control would
    // jump there instead of keeping its value.
    if (!rest.containsAnyOf("0123456789")) return {};
    return rest.getDoubleValue();
}

} // namespace

juce::String Readout::text(double v) const
{
    switch (unit) {
    case Unit::number: return juce::String(v, 2);
    case Unit::signedNumber: return sign(v) + juce::String(v, 2);
    case Unit::whole: return juce::String(whole(v));
    case Unit::percent: return juce::String(whole(v * 100.0)) + "%";
    // The sign is taken from the rounded figure, so 0.004 shows as "0%" and not "+0%".
    case Unit::signedPercent: return sign(whole(v * 100.0)) + juce::String(whole(v * 100.0)) + "%";
    // Values this close to zero are replaced by it, so -0.03 does not print as "-0.0 dB".
    case Unit::decibels: return juce::String(std::abs(v) < 0.05 ? 0.0 : v, 1) + " dB";
    case Unit::hertz: return std::abs(v) >= 1000.0 ? figure(v / 1000.0) + " kHz" : figure(v) + " Hz";
    case Unit::seconds: return time(v);
    case Unit::milliseconds: return time(v / 1000.0);
    case Unit::semitones: {
        const bool round = std::abs(v - std::round(v)) < 0.005;
        return sign(v) + (round ? juce::String(whole(v)) : juce::String(v, 2)) + " st";
    }
    case Unit::pan: {
        // The side is chosen after rounding: -0.3 gives "L30", but -0.004 rounds to 0 and gives
        // "C".
        const long p = whole(v * 100.0);
        return p == 0 ? juce::String("C") : (p < 0 ? "L" : "R") + juce::String(std::abs(p));
    }
    case Unit::bpm: return juce::String(whole(v)) + " BPM";
    case Unit::steps: return juce::String(whole(v)) + (whole(v) == 1 ? " step" : " steps");
    case Unit::times: return juce::String(v, 2) + "x";
    case Unit::beats: {
        const juce::String name = noteName(v);
        return name.isNotEmpty() ? name : juce::String(v, 2) + " beats";
    }
    }
    return juce::String(v, 2);
}

double Readout::value(const juce::String& typed, double current) const
{
    const juce::String t = typed.trim().toLowerCase();
    // Note names are tried before the number search, which would read "1/8" as 1.
    if (unit == Unit::beats)
        for (const auto& note : noteValues())
            if (t == note.name.toLowerCase()) return note.beats;
    // These words hold no digit, so further down they would leave the current value in place.
    if (unit == Unit::pan && (t == "c" || t == "centre" || t == "center")) return 0.0;

    const auto n = number(t);
    if (!n) return current;
    switch (unit) {
    case Unit::percent:
    case Unit::signedPercent: return *n / 100.0;
    case Unit::pan: return (t.startsWith("l") ? -*n : *n) / 100.0;
    case Unit::hertz: return t.contains("k") ? *n * 1000.0 : *n;
    case Unit::seconds: return t.endsWith("ms") ? *n / 1000.0 : *n;
    // "ms" also ends in "s" and has to be ruled out first: "1.5 s" gives 1500, while "20 ms" and a
    // bare "20" give 20.
    case Unit::milliseconds: return t.endsWith("s") && !t.endsWith("ms") ? *n * 1000.0 : *n;
    default: return *n;
    }
}

Readout readoutFor(const juce::String& name)
{
    // A delay tap's fields: "d" + tap + field.
    const juce::String field = name.length() > 2 && name[0] == 'd' && juce::CharacterFunctions::isDigit(name[1])
                                   ? name.substring(2)
                                   : name;
    // "d1time" arrives here as "time"; "drive" and "decay" stay whole because their second
    // character is no digit.
    const std::pair<const char*, Unit> units[] = {
        {"volume", Unit::percent},      {"pan", Unit::pan},              {"balance", Unit::signedPercent},
        {"transpose", Unit::semitones}, {"cutoff", Unit::hertz},         {"resonance", Unit::percent},
        {"highpass", Unit::hertz},      {"drive", Unit::percent},        {"envAmount", Unit::signedPercent},
        {"lfoAmount", Unit::percent},   {"lfoRate", Unit::hertz},        {"attack", Unit::seconds},
        {"decay", Unit::seconds},       {"sustain", Unit::percent},      {"release", Unit::seconds},
        {"cross", Unit::percent},       {"tone", Unit::hertz},           {"delayMod", Unit::percent},
        {"reverb", Unit::percent},      {"reverbDecay", Unit::percent},  {"time", Unit::milliseconds},
        {"level", Unit::percent},       {"feedback", Unit::percent},     {"tempo", Unit::bpm},
        {"master", Unit::decibels},     {"movement", Unit::percent},     {"brightness", Unit::signedNumber},
        {"space", Unit::percent},       {"morph", Unit::percent},        {"voices", Unit::whole},
    };
    for (const auto& [n, unit] : units)
        if (field == n) return {unit};
    // An unlisted name falls back to Unit::number, two plain decimals.
    return {};
}

} // namespace orbek::nesko
