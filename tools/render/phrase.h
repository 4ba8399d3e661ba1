// What the renderer plays: MIDI events stamped in seconds, from a standard
// MIDI file or one of the built-in phrases.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render {

struct Phrase {
    juce::MidiMessageSequence events;   // time stamps in seconds, in time order
    double end() const;                  // time of the last event, 0 when there is none
};

// Standard MIDI files larger than this are not read.
constexpr juce::int64 maxMidiFileBytes = 16 * 1024 * 1024;

// A type 0 or type 1 file, timed by its own tempo map; all tracks play, meta
// events are left out, and a note still held at the end of its track is
// released there.
juce::Result readMidiFile(const juce::File& file, Phrase& phrase);

// "chord", "scale", "arp" or "demo"; false for any other name.
bool builtInPhrase(const juce::String& name, Phrase& phrase);
juce::StringArray builtInPhraseNames();

} // namespace render
