// The recorder: live and arpeggiator notes become track events while recording runs.
#include "core/cz_sequencer.h"
#include "hooks.h"
#include "track.h"

// Writes played notes into a channel's track and lets each event grow while its key sounds.
// record_note puts an event of the shortest duration on the quantized position and ties it to a
// free slot in state->recordings. From then on record_duration rewrites the event's length from
// the time elapsed, at each new step and once more at the end. record_release and record_finish
// close slots. A slot refers to its event by index, so the index and the note are checked before
// the event is touched.
void record_duration(CzState* state, CzRecording* recording, int finish)
{
    CzChannel& channel = state->channels[recording->channel];
    if (recording->event < channel.event_count && recording->event < CZ_TRACK_EVENTS) {
        CzEvent& event = channel.events[recording->event];
        if (event.note == recording->note) {
            int32_t elapsed = (int32_t)(track_now(state) - recording->start);
            uint32_t limit = (uint32_t)channel.length * 256;
            uint32_t duration = elapsed < 1 ? 1 : (uint32_t)elapsed;
            // A note lasts at most one pass of the loop, 4096 units for 16 steps. The lower bound
            // is applied again afterwards because a length of 0 would make the limit 0.
            if (duration > limit) duration = limit;
            if (duration < 1) duration = 1;
            // The change counter moves only when the stored value really differs.
            if (duration != event.duration) {
                event.duration = (uint16_t)duration;
                state->changes[recording->channel] += 1;
            }
        }
    }
    if (finish) {
        recording->active = 0;
        state->finished += 1;
    }
}

void record_finish(CzState* state, unsigned channel, int key_up_only)
{
    for (CzRecording& recording : state->recordings) {
        if (!recording.active) continue;
        if (channel < CZ_CHANNELS && recording.channel != channel) continue;
        if (key_up_only && recording.held) continue;
        record_duration(state, &recording, 1);
    }
}

// Start of a note on the recording grid, within the loop (units of 1/256 step).
static uint32_t quantized(unsigned grid, uint32_t o)
{
    // Adds half a grid unit and clears the low bits, which rounds to the nearest line: on grid 3,
    // 300 becomes 256. Triplet lines are not whole units, so cases 5 and 6 round three times the
    // value and divide afterwards: on grid 5, 300 gives 1024, then 1025 / 3 = 341.
    switch (grid) {
    case 1: return (o + 512) & ~1023u;
    case 2: return (o + 256) & ~511u;
    case 3: return (o + 128) & ~255u;
    case 4: return (o + 64) & ~127u;
    case 5: return (((3 * o + 512) & ~1023u) + 1) / 3;    // eighth triplets
    case 6: return (((3 * o + 256) & ~511u) + 1) / 3;     // sixteenth triplets
    default: return o;
    }
}

static CzRecording* free_recording(CzState* state)
{
    for (CzRecording& recording : state->recordings)
        if (!recording.active) return &recording;
    return nullptr;
}

void record_note(CzState* state, unsigned channel, unsigned note, unsigned velocity)
{
    if (!state->recording || !state->running || channel >= CZ_CHANNELS) return;

    // A repeated note ends its earlier recording first; in channel mode 1 any new note ends
    // whatever the channel was recording.
    for (CzRecording& recording : state->recordings)
        if (recording.active && recording.channel == channel && (recording.note == note || state->channel_mode == 1))
            record_duration(state, &recording, 1);

    CzChannel& track = state->channels[channel];
    unsigned length = track.length ? track.length : 1;
    unsigned s = track_step(state, &track);
    uint32_t o = s * 256 + track_position(state) / TRACK_UNIT;
    // The modulo takes a note rounded up to the loop's end back to its start: with 16 steps on
    // grid 3, 4090 rounds to 4096 and becomes 0.
    uint32_t u = quantized(state->quantize, o) % (length * 256);

    CzRecording* recording = free_recording(state);
    if (!recording || velocity < 1 || velocity > 127 || note > 127 || u > 0x7FFF) {
        state->dropped += 1;
        return;
    }
    int event = cz_event_put(&track, u, 1, note, velocity);
    if (event < 0) {
        state->dropped += 1;
        return;
    }
    state->changes[channel] += 1;
    // The start is the time actually played, not the quantized one, so the duration matches how
    // long the note was held.
    recording->start = track_now(state);
    recording->event = (uint16_t)event;
    recording->channel = (uint8_t)channel;
    recording->note = (uint8_t)note;
    recording->active = 1;
    recording->held = 1;
    state->recorded += 1;
    // The player is already hearing this note, so its event is marked as played for the current
    // step. If rounding moved it to a later step, held_by_recording keeps it silent as long as the
    // recording is active.
    if (u / 256 == s) played_mark(state, channel, (unsigned)event);
}

void record_release(CzState* state, unsigned channel, unsigned note)
{
    for (CzRecording& recording : state->recordings) {
        if (!recording.active || recording.channel != channel || recording.note != note) continue;
        recording.held = 0;
        // Under sustain the slot stays open with held at 0, and record_finish with key_up_only can
        // close it later.
        if (channel >= CZ_CHANNELS || !state->sustain[channel]) record_duration(state, &recording, 1);
    }
}
