// Helpers shared by the sequencer, the recorder and the track store; not exported.
//
// Clock units: a step is 2 400 000 units (the internal step clock, or six MIDI
// clocks of 400 000); 9375 units make one 1/256 of a step.
#pragma once

#include "core/cz_state.h"

enum {
    TRACK_STEP_UNITS = 2400000,
    TRACK_CLOCK_UNITS = 400000,
    TRACK_UNIT = 9375,
    TRACK_NONE = 0xFFFF
};

// Position within the current step, in clock units.
static inline uint32_t track_position(const CzState* state)
{
    return state->sync ? (uint32_t)state->clock * TRACK_CLOCK_UNITS : state->seq_phase;
}

// Absolute times count 1/256 step since the transport started and run modulo
// 2^32 (past 2^23 steps step_count * 256 leaves the int range): compare two of
// them only through their difference, (int32_t)(a - b).

// The absolute time at which the current step began: step_count * 256.
static inline uint32_t track_step_start(const CzState* state)
{
    return (uint32_t)state->step_count * 256u;
}

// Now: step_count * 256 + position in 1/256 step.
static inline uint32_t track_now(const CzState* state)
{
    return track_step_start(state) + track_position(state) / TRACK_UNIT;
}

// The step of a channel's loop being played. Counted from step_count rather than
// the 128-step counter so that loops whose length does not divide 128 stay even.
static inline unsigned track_step(const CzState* state, const CzChannel* channel)
{
    int32_t length = channel->length ? channel->length : 1;
    int32_t s = state->step_count % length;
    return (unsigned)(s < 0 ? s + length : s);
}

static inline int played_test(const CzState* state, unsigned channel, unsigned event)
{
    return (state->played[channel][event >> 3] >> (event & 7)) & 1;
}

static inline void played_mark(CzState* state, unsigned channel, unsigned event)
{
    state->played[channel][event >> 3] |= (uint8_t)(1u << (event & 7));
}

// Duration update of a recording: its event lasts from the note-on to now.
// With finish set the recording also ends.
void record_duration(CzState* state, CzRecording* recording, int finish);
