/*
 * Builds the timed MIDI events that the renderer plays, either by merging the tracks of a MIDI
 * file or from short note lists written in beats. Both ways end alike: time stamps in seconds,
 * events sorted, then note-ons paired with their note-offs. The result reaches the caller's phrase
 * only on success, so a failure leaves that phrase as it was.
 */
#include "phrase.h"

#include <vector>

namespace render {

double Phrase::end() const
{
    return events.getNumEvents() > 0 ? events.getEndTime() : 0.0;
}

juce::Result readMidiFile(const juce::File& file, Phrase& phrase)
{
    const auto name = file.getFullPathName();
    if (!file.existsAsFile()) return juce::Result::fail("cannot read MIDI file " + name + ": no such file");
    if (file.getSize() > maxMidiFileBytes) return juce::Result::fail("MIDI file " + name + " is too large");
    juce::FileInputStream in(file);
    if (!in.openedOk()) return juce::Result::fail("cannot read MIDI file " + name);

    juce::MidiFile midi;
    int type = -1;
    if (!midi.readFrom(in, true, &type) || midi.getNumTracks() == 0)
        return juce::Result::fail(name + " is not a standard MIDI file");
    // Type 2 tracks are independent patterns, while the loop below lays all tracks on one
    // timeline.
    if (type != 0 && type != 1)
        return juce::Result::fail(name + " is a type " + juce::String(type) + " MIDI file; types 0 and 1 are played");
    // Must come before the loop, because the conversion needs the tempo events that the loop drops
    // as meta events.
    midi.convertTimestampTicksToSeconds();

    Phrase read;
    for (int t = 0; t < midi.getNumTracks(); ++t) {
        for (const auto* held : *midi.getTrack(t)) {
            const juce::MidiMessage& m = held->message;
            if (m.isMetaEvent()) continue;
            // renderPhrase rounds these times to frame numbers, which NaN or infinity cannot give.
            if (!std::isfinite(m.getTimeStamp()) || m.getTimeStamp() < 0)
                return juce::Result::fail(name + " has an event at an impossible time");
            read.events.addEvent(m);
        }
    }
    read.events.sort();
    read.events.updateMatchedPairs();
    phrase = std::move(read);
    return juce::Result::ok();
}

namespace {

constexpr double kBeat = 0.5;           // 120 beats per minute
constexpr juce::uint8 kVelocity = 100;

struct Note {
    int key;
    double start, length;   // beats
};

Phrase fromNotes(const std::vector<Note>& notes)
{
    Phrase phrase;
    for (const Note& n : notes) {
        phrase.events.addEvent(juce::MidiMessage::noteOn(1, n.key, kVelocity).withTimeStamp(n.start * kBeat));
        phrase.events.addEvent(juce::MidiMessage::noteOff(1, n.key).withTimeStamp((n.start + n.length) * kBeat));
    }
    phrase.events.sort();
    phrase.events.updateMatchedPairs();
    return phrase;
}

// One note after another, each `step` beats apart and sounding `gate` of that.
void run(std::vector<Note>& notes, double from, double step, double gate, std::initializer_list<int> keys)
{
    for (int key : keys) {
        notes.push_back({key, from, step * gate});
        from += step;
    }
}

} // namespace

// Keep in step with the names builtInPhrase compares against; that comparison is case-sensitive.
juce::StringArray builtInPhraseNames() { return {"chord", "scale", "arp", "demo"}; }

bool builtInPhrase(const juce::String& name, Phrase& phrase)
{
    std::vector<Note> notes;
    if (name == "chord") {
        // Two bars of a held C major chord.
        for (int key : {48, 60, 64, 67}) notes.push_back({key, 0.0, 8.0});
    } else if (name == "scale") {
        // C major up and down over two octaves in eighths.
        run(notes, 0.0, 0.5, 0.9, {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72});
        // The 15 rising notes take 15 x 0.5 = 7.5 beats, so the descent starts there, without
        // repeating the top note.
        run(notes, 7.5, 0.5, 0.9, {71, 69, 67, 65, 64, 62, 60, 59, 57, 55, 53, 52, 50, 48});
        // The last note starts at beat 7.5 + 13 x 0.5 = 14 and is held to beat 16, 8 seconds in.
        notes.back().length = 2.0;
    } else if (name == "arp") {
        // Four bars of sixteenths over C, A minor, F and G.
        const int roots[4] = {48, 45, 41, 43};
        for (int bar = 0; bar < 4; ++bar) {
            const int r = roots[bar];
            const bool minor = bar == 1;
            // Bar 1 has root 45, so its third is 48; the sixteen keys at 0.25 beats fill the bar's
            // 4 beats.
            const int third = r + (minor ? 3 : 4);
            run(notes, 4.0 * bar, 0.25, 0.7,
                {r, third, r + 7, r + 12, third + 12, r + 19, r + 24, r + 19,
                 third + 12, r + 12, r + 7, third, r, third, r + 7, r + 12});
        }
    } else if (name == "demo") {
        // A held chord, a short melody over it, then the release.
        for (int key : {48, 55, 60, 64}) notes.push_back({key, 0.0, 6.0});
        // Eight half-beat notes lead from beat 6 to 10, the next two to 12, and the final note
        // ends at beat 14.
        run(notes, 6.0, 0.5, 0.9, {67, 69, 71, 72, 74, 72, 71, 69});
        run(notes, 10.0, 1.0, 0.9, {67, 71});
        notes.push_back({72, 12.0, 2.0});
    } else {
        return false;
    }
    phrase = fromNotes(notes);
    return true;
}

} // namespace render
