/*
 * Builds a sorted table of note lengths once and answers all questions from it: which entry is
 * nearest to a length, what a length is called, and how a slider travels over the entries.
 * Nearness and travel are both measured on logarithms of beats, so equal ratios count as equal
 * distances. The slider range gives each gap between neighbouring entries the same share of the
 * travel, however many beats it spans.
 */
#include "editor/NoteValues.h"

#include <algorithm>
#include <cmath>

namespace orbek::nesko {

namespace {

constexpr double shortest = 0.125;   // 1/32
constexpr double longest = 8.0;      // 2 bars

std::vector<NoteValue> makeNoteValues()
{
    const std::pair<const char*, double> straight[] = {{"1/32", 0.125}, {"1/16", 0.25}, {"1/8", 0.5}, {"1/4", 1.0},
                                                       {"1/2", 2.0},    {"1 bar", 4.0}, {"2 bars", 8.0}};
    std::vector<NoteValue> values;
    for (const auto& [name, beats] : straight) {
        const juce::String n(name);
        const bool bars = n.contains("bar");
        values.push_back({n, beats});
        values.push_back({n + ".", beats * 1.5});
        values.push_back({n + (bars ? " T" : "T"), beats * 2.0 / 3.0});
    }
    std::vector<NoteValue> inside;
    for (const auto& v : values)
        if (v.beats >= shortest - 1e-9 && v.beats <= longest + 1e-9) inside.push_back(v);
    std::sort(inside.begin(), inside.end(), [](const NoteValue& a, const NoteValue& b) { return a.beats < b.beats; });
    return inside;
}

} // namespace

const std::vector<NoteValue>& noteValues()
{
    // Built on the first call and kept until the program ends, so references to it stay valid.
    static const std::vector<NoteValue> values = makeNoteValues();
    return values;
}

int nearestNote(double beats)
{
    const auto& values = noteValues();
    // The floor keeps the logarithm finite for zero or negative input. 6.95 beats is nearest to 8
    // here, although 6 is closer in plain beats; an exact tie keeps the shorter value.
    const double b = std::log(std::max(beats, 1e-6));
    int best = 0;
    for (int i = 1; i < static_cast<int>(values.size()); ++i)
        if (std::abs(std::log(values[static_cast<std::size_t>(i)].beats) - b)
            < std::abs(std::log(values[static_cast<std::size_t>(best)].beats) - b))
            best = i;
    return best;
}

juce::NormalisableRange<double> noteRange()
{
    const auto& values = noteValues();
    const int last = static_cast<int>(values.size()) - 1;
    const auto logBeats = [&values](int i) { return std::log(values[static_cast<std::size_t>(i)].beats); };
    // Between two note values the travel is shared on a logarithmic scale.
    auto fromShare = [last, logBeats](double, double, double share) {
        const double x = juce::jlimit(0.0, 1.0, share) * last;
        // Stopping at last - 1 keeps i + 1 inside the table: a share of 1 becomes the far end of
        // the last gap. With 18 gaps, a share of 0.5 gives x = 9, which is 1 beat.
        const int i = juce::jlimit(0, last - 1, static_cast<int>(std::floor(x)));
        return std::exp(logBeats(i) + (x - i) * (logBeats(i + 1) - logBeats(i)));
    };
    auto toShare = [last, logBeats](double, double, double beats) {
        const double b = std::log(std::max(beats, 1e-6));
        int i = 0;
        while (i < last - 1 && b > logBeats(i + 1)) ++i;
        const double within = juce::jlimit(0.0, 1.0, (b - logBeats(i)) / (logBeats(i + 1) - logBeats(i)));
        return (i + within) / last;
    };
    auto snap = [&values](double, double, double beats) { return values[static_cast<std::size_t>(nearestNote(beats))].beats; };
    return {values.front().beats, values.back().beats, fromShare, toShare, snap};
}

juce::String noteName(double beats)
{
    const auto& v = noteValues()[static_cast<std::size_t>(nearestNote(beats))];
    // The tolerance is relative, a thousandth of the note value: 1.0005 beats still reads "1/4",
    // 1.01 gives an empty string.
    return std::abs(v.beats - beats) <= v.beats * 1e-3 ? v.name : juce::String();
}

} // namespace orbek::nesko
