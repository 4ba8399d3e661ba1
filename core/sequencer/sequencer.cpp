// Transport and track playback: steps, due events, track voices and the metronome.
#include "core/cz_sequencer.h"
#include "core/voice/notes.h"
#include "hooks.h"
#include "track.h"

// Advances the step position and turns the track events that fall due into voices. The position
// comes from sequence_tick on the internal clock or from sequence_clock under sync, and both call
// sequence_step when a step is full. That function clears the played marks, brings open recordings
// up to date and runs sequence_events. For each unmuted channel sequence_events collects due
// events, starts them and releases track voices whose time is up. It leaves the next position of
// interest in next_due, so the ticks in between cost one comparison.
enum { CLICK_TICKS = 600 };   // 15 ms at 40 000 ticks per second

// The next step begins: its clicks, recordings and due events.
static void sequence_step(CzState* state);
// Starts the events now due and releases track voices whose time is up; sets
// next_due to the position in the step of the next thing to do.
static void sequence_events(CzState* state);

void cz_transport(CzState* state, unsigned start)
{
    if (!state) return;
    // Open recordings are closed first, because their final duration is computed from the step
    // count and position reset below. CZ_CHANNELS as the channel selects all of them.
    record_finish(state, CZ_CHANNELS, 0);
    cz_panic(state);
    state->running = start ? 1 : 0;
    if (!start) state->recording = 0;
    state->step = 0;
    state->clock = 0;
    state->seq_phase = 0;
    // sequence_step increments before it plays, so -1 makes the first step number 0.
    state->step_count = -1;
    state->next_due = 0;
    if (start) sequence_step(state);
}

void sequence_tick(CzState* state)
{
    if (state->sync) {
        // Under sync the position moves only in sequence_clock; the tick merely checks whether
        // that position has reached something due.
        if (state->clock * (uint32_t)TRACK_CLOCK_UNITS >= state->next_due) sequence_events(state);
        return;
    }
    // At tempo 120 this adds 480 units, so a step of 2 400 000 takes 5000 ticks, or 125 ms.
    state->seq_phase += 4u * state->tempo;
    if (state->seq_phase < TRACK_STEP_UNITS) {
        if (state->seq_phase >= state->next_due) sequence_events(state);
        return;
    }
    // Keeps the overshoot for the next step so that the tempo does not drift.
    state->seq_phase -= TRACK_STEP_UNITS;
    sequence_step(state);
    if (state->running && state->seq_phase >= state->next_due) sequence_events(state);
}

void sequence_clock(CzState* state)
{
    state->clock += 1;
    // Six MIDI clocks at 24 per beat make one step, a quarter of a beat.
    if (state->clock >= 6) {
        state->clock = 0;
        sequence_step(state);
    }
}

static void metronome_click(CzState* state)
{
    int32_t count = state->step_count;
    if (count % 4 != 0) return;
    // Setting 2 clicks whenever the transport steps, setting 1 only while recording.
    if (state->metronome != 2 && !(state->metronome == 1 && state->recording)) return;
    state->click_left = CLICK_TICKS;
    state->click_phase = 0;
    // Clicks fall on every fourth step, and every sixteenth is accented, beginning with step 0.
    state->click_accent = count % 16 == 0 ? 1 : 0;
}

static void sequence_step(CzState* state)
{
    // The marks keep an event from starting twice within a step. They have to be cleared before
    // sequence_events runs, or an event would stay silent on the next pass of the loop.
    for (auto& bits : state->played)
        for (uint8_t& byte : bits) byte = 0;
    state->step = (uint8_t)((state->step + 1) % CZ_TRACK_STEPS);
    state->step_count = (int32_t)((uint32_t)state->step_count + 1u);   // wraps instead of overflowing
    metronome_click(state);
    for (CzRecording& recording : state->recordings)
        if (recording.active) record_duration(state, &recording, 0);
    sequence_events(state);
}

// Events of one pass that will be started, at most `limit` of them; when more are
// due, the latest ones by position win (the higher index on equal positions).
struct Candidates {
    uint16_t entry[CZ_VOICES];
    unsigned count;
    unsigned limit;
};

static int later(const CzChannel& channel, unsigned a, unsigned b)
{
    unsigned ta = channel.events[a].time, tb = channel.events[b].time;
    // Equal times are decided by the index, so two different events never compare as equal.
    return ta > tb || (ta == tb && a > b);
}

static void offer(Candidates& list, const CzChannel& channel, unsigned entry)
{
    if (list.count < list.limit) {
        list.entry[list.count++] = (uint16_t)entry;
        return;
    }
    // The list is full: the earliest entry gives way if the new one is later. With a limit of 2
    // and times 100 and 40 listed, an event at 70 replaces the one at 40.
    unsigned earliest = 0;
    for (unsigned i = 1; i < list.count; ++i)
        if (later(channel, list.entry[earliest], list.entry[i])) earliest = i;
    if (later(channel, entry, list.entry[earliest])) list.entry[earliest] = (uint16_t)entry;
}

// An event still being recorded is already sounding from the live key, so playback must not start
// it as well.
static int held_by_recording(const CzState* state, unsigned c, unsigned entry)
{
    for (const CzRecording& recording : state->recordings)
        if (recording.active && recording.channel == c && recording.event == entry) return 1;
    return 0;
}

static void collect_due(CzState* state, unsigned c, Candidates& list)
{
    const CzChannel& channel = state->channels[c];
    uint32_t position = track_position(state);
    unsigned count = channel.event_count;
    if (count > CZ_TRACK_EVENTS) count = CZ_TRACK_EVENTS;
    // A loop longer than the 128 steps a track holds (a project no validity
    // check would pass) plays its steps past the track as empty ones.
    const unsigned step = track_step(state, &channel);
    if (step >= CZ_TRACK_STEPS) return;
    unsigned entry = channel.index[step];
    // The visit count ends the walk even if a damaged chain runs in a circle.
    for (unsigned visits = 0; visits < CZ_TRACK_EVENTS && entry < count; ++visits) {
        const CzEvent& event = channel.events[entry];
        if (!played_test(state, c, entry)) {
            // The low 8 bits of the time are the offset within the step: time 640 lies in step 2
            // at offset 128, due at 1 200 000 units.
            uint32_t due = (uint32_t)(event.time % 256) * TRACK_UNIT;
            if (position < due) {
                if (due < state->next_due) state->next_due = due;
            } else {
                // Marked before the choice of candidates, so an event that loses its place to a
                // later one is not tried again in this step.
                played_mark(state, c, entry);
                if (!held_by_recording(state, c, entry)) offer(list, channel, entry);
            }
        }
        entry = event.next;
    }
}

static CzVoice* sounding_event(CzState* state, unsigned c, unsigned entry)
{
    for (CzVoice& voice : state->voices)
        if (voice.active && voice.gate && voice.track && voice.channel == c && voice.event == entry) return &voice;
    return nullptr;
}

static CzVoice* newest_voice(CzState* state)
{
    for (CzVoice& voice : state->voices)
        if (voice.active && voice.serial == state->serial) return &voice;
    return nullptr;
}

static void start_event(CzState* state, unsigned c, unsigned entry)
{
    const CzChannel& channel = state->channels[c];
    const CzEvent& event = channel.events[entry];
    // Absolute end time, modulo 2^32: with step_count 10, an event at time 640 lasting 64 ends at
    // 2560 + 128 + 64 = 2752.
    uint32_t end = track_step_start(state) + event.time % 256 + event.duration;
    if (event.duration >= (unsigned)channel.length * 256) {
        if (CzVoice* voice = sounding_event(state, c, entry)) {
            voice->end_time = end;   // lasts the whole loop: keep it sounding
            return;
        }
    }
    uint32_t serial = state->serial;
    note_start(state, c, event.note, event.velocity, 0);
    // An unchanged serial means that no voice was started, and newest_voice would then return an
    // older one to be tagged wrongly.
    if (state->serial == serial) return;
    if (CzVoice* voice = newest_voice(state)) {
        // These three fields hand the voice to the track: stop_ended releases it by end_time, and
        // sounding_event finds it again by its event index.
        voice->track = 1;
        voice->event = (uint16_t)entry;
        voice->end_time = end;
    }
}

static void start_candidates(CzState* state, unsigned c, Candidates& list)
{
    // Chains run from the newest entry to the oldest and offer replaces in place, so the list
    // arrives unsorted.
    for (unsigned i = 1; i < list.count; ++i)   // ascending event index
        for (unsigned j = i; j > 0 && list.entry[j - 1] > list.entry[j]; --j) {
            uint16_t t = list.entry[j];
            list.entry[j] = list.entry[j - 1];
            list.entry[j - 1] = t;
        }
    for (unsigned i = 0; i < list.count; ++i) start_event(state, c, list.entry[i]);
}

static void stop_ended(CzState* state, unsigned c)
{
    uint32_t now = track_now(state);
    for (CzVoice& voice : state->voices) {
        if (!voice.active || !voice.gate || !voice.track || voice.channel != c) continue;
        // The signed difference stays correct when the absolute time wraps around.
        int32_t left = (int32_t)(voice.end_time - now);
        int32_t within = (int32_t)(voice.end_time - track_step_start(state));
        if (left <= 0) {
            voice_release(&voice);
        } else if (within < 256) {
            uint32_t due = (uint32_t)within * TRACK_UNIT;
            if (due < state->next_due) state->next_due = due;
        }
    }
}

static void sequence_events(CzState* state)
{
    // Starts at the end of the step, meaning nothing more to do; collect_due and stop_ended only
    // lower it.
    state->next_due = TRACK_STEP_UNITS;
    unsigned channels = state->channel_mode == 0 ? 1 : CZ_CHANNELS;
    unsigned limit = state->channel_mode == 1 ? 1 : state->voice_limit;
    if (limit < 1) limit = 1;
    // The limit must not exceed the size of the candidate array.
    if (limit > CZ_VOICES) limit = CZ_VOICES;
    for (unsigned c = 0; c < channels; ++c) {
        if (state->channels[c].mute) continue;
        Candidates list;
        list.count = 0;
        list.limit = limit;
        collect_due(state, c, list);
        start_candidates(state, c, list);
        // Runs after the starts on purpose: a note lasting the whole loop has just had its end
        // time moved on, and checking earlier would release it at the loop point.
        stop_ended(state, c);
    }
}
