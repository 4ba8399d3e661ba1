// Note tracks, transport and arpeggiator of the tone core.
//
// Track time: one step is a sixteenth note of 256 units; an event's time is
// step * 256 + position, its duration 1-0x8000 units.
#pragma once

#include "cz_state.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts (start != 0: step 0 sounds at once) or stops the transport; both
// finish every recording and silence the core.
CZ_API void cz_transport(CzState* state, unsigned start);

// Adds a note to a track, or updates the event with the same time and note.
// Returns the event index, or -1 for bad arguments, a full or damaged track.
CZ_API int cz_event_put(CzChannel* channel, unsigned time, unsigned duration, unsigned note, unsigned velocity);

// Empties the track of one channel (0-4) or of all five (5 or more) and cuts its voices.
CZ_API void cz_clear_track(CzState* state, unsigned channel);

// 1 when the channel's settings and note track are consistent, else 0.
CZ_API int cz_track_valid(const CzChannel* channel);

// 1 when the project settings and all five channels are valid, else 0.
CZ_API int cz_project_valid(const CzState* state);

// Switches and configures the arpeggiator; an out-of-range configuration is ignored.
CZ_API void cz_arp_configure(CzState* state, const CzArpConfig* config);

#ifdef __cplusplus
}
#endif
