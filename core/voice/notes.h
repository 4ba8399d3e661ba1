// Starting and releasing voices: what the MIDI input, the arpeggiator and the
// sequencer play notes through. Not exported.
//
// The voice path and the sequencer call each other, and that circle is wanted.
// The voice path owns the two things that drive the sequencer and arpeggiator:
// the tick clock (the renderer steps the transport and the arpeggiator once per
// tick, before the voices of that tick render, so a note they start sounds from
// that very tick) and the MIDI input (clock, start and stop messages; keys of the
// arpeggiator's channel; live notes the recorder writes down). The sequencer and
// arpeggiator then start and release voices through the functions below, and a
// live note-off tells the recorder where the note ended. The sequencer's side of
// the circle is declared in core/sequencer/hooks.h.
#pragma once

#include "core/cz_state.h"

// Starts a note in a free, matching or stolen slot; velocity 0 is a note-off.
// live: 1 for a played key (MIDI or arpeggiator), 0 for a track note.
void note_start(CzState* state, unsigned channel, unsigned note, unsigned velocity, unsigned live);
// Releases the live voices of a key (or marks them held by the sustain pedal),
// and ends the key's recording.
void live_note_off(CzState* state, unsigned channel, unsigned note);
// Lets the voice go: every envelope jumps to its release.
void voice_release(CzVoice* voice);
