// One CZ tone as a file: the sound file (XML root "ORBEK_SOUND", the tone in
// Base64) and, for reading, a CZ system-exclusive tone dump (".syx").
#pragma once

#include <juce_core/juce_core.h>

#include "core/cz_patch.h"

namespace orbek::nesko {

// The largest sound or single-dump file read.
constexpr juce::int64 maxSoundBytes = 1024 * 1024;

// The valid tone `file` holds (by its extension, a dump or a sound file);
// false, with `tone` untouched, for anything else.
bool readSoundFile(const juce::File& file, CzPatch& tone);

// Writes `tone` as a sound file named after the file, whole or not at all.
bool writeSoundFile(const juce::File& file, const CzPatch& tone);

} // namespace orbek::nesko
