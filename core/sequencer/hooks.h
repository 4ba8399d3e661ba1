// What the voice path calls in the sequencer, recorder and arpeggiator. Not exported.
//
// The voice path owns the tick clock and the MIDI input, which drive these; they
// in turn start and release voices through core/voice/notes.h, where that call
// circle is explained.
#pragma once

#include "core/cz_state.h"

// Arpeggiator (arp.cpp). The renderer calls arp_tick once per tick while
// mode != 0, count != 0 and sync == 0; the MIDI input calls arp_clock for every
// clock message when sync is set, and arp_key for keys of the arpeggiator's channel.
void arp_defaults(CzArp* arp);
void arp_key(CzState* state, unsigned key, unsigned velocity);
void arp_clock(CzState* state);
void arp_tick(CzState* state);
// Empties the pattern and the play state; the configuration stays.
void arp_clear(CzState* state);

// Transport (sequencer.cpp): sequence_tick runs once per renderer tick while
// running; sequence_clock once per MIDI clock while sync and running.
void sequence_tick(CzState* state);
void sequence_clock(CzState* state);

// Recorder (recorder.cpp): live and arpeggiator notes, and their ends.
void record_note(CzState* state, unsigned channel, unsigned note, unsigned velocity);
void record_release(CzState* state, unsigned channel, unsigned note);
// Finishes recordings: of one channel (channel < 5) or all (channel >= 5); with
// key_up_only set, only those whose key is no longer held.
void record_finish(CzState* state, unsigned channel, int key_up_only);
