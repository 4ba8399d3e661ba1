// The note track of a channel: an event store with one chain per step.
#include "core/cz_sequencer.h"
#include "core/cz_bank.h"
#include "track.h"

#include <string.h>

// Stores a channel's events in one array and links those of each step into a chain. The channel's
// index holds the first entry of each step, every event names the next, and TRACK_NONE ends the
// chain. cz_event_put appends to the array, so existing entries keep the index by which recordings
// and voices refer to them. Clearing a track therefore also drops its recordings and voices. The
// validity checks build on each other, from settings and events through chains to the whole
// project.
int cz_event_put(CzChannel* channel, unsigned time, unsigned duration, unsigned note, unsigned velocity)
{
    if (!channel || velocity < 1 || velocity > 127 || note > 127) return -1;
    // A time below 0x8000 keeps time / 256 below 128, within the step index.
    if (duration < 1 || duration > 0x8000 || time >= 0x8000) return -1;

    unsigned count = channel->event_count;
    unsigned in_use = count < CZ_TRACK_EVENTS ? count : (unsigned)CZ_TRACK_EVENTS;
    unsigned entry = channel->index[time / 256];
    for (unsigned visits = 0; entry != TRACK_NONE; ++visits) {
        if (entry >= in_use || visits >= CZ_TRACK_EVENTS) return -1;   // damaged chain
        CzEvent* event = &channel->events[entry];
        // The same note at the same time is overwritten, so the track holds no doubles.
        if (event->time == time && event->note == note) {
            event->duration = (uint16_t)duration;
            event->velocity = (uint8_t)velocity;
            return (int)entry;
        }
        entry = event->next;
    }
    // Tested only after the search, so an existing event can still be changed when the track is
    // full.
    if (count >= CZ_TRACK_EVENTS) return -1;

    CzEvent* event = &channel->events[count];
    event->time = (uint16_t)time;
    event->duration = (uint16_t)duration;
    event->note = (uint8_t)note;
    event->velocity = (uint8_t)velocity;
    // The new event goes in front and must take over the old head before the index is overwritten.
    // With entry 0 at time 600 and entry 1 at 640, step 2 starts at 1, which leads to 0 and then
    // to TRACK_NONE.
    event->next = channel->index[time / 256];
    channel->index[time / 256] = (uint16_t)count;
    channel->event_count = (uint16_t)(count + 1);
    return (int)count;
}

static void clear_channel(CzState* state, unsigned c)
{
    // A slot left active would go on writing durations to an index that a new event may soon
    // occupy.
    for (CzRecording& recording : state->recordings)
        if (recording.channel == c) recording.active = 0;
    for (CzVoice& voice : state->voices)
        if (voice.channel == c) {
            voice.active = 0;
            voice.gate = 0;
        }
    CzChannel& channel = state->channels[c];
    state->changes[c] += 1;
    channel.event_count = 0;
    memset(channel.events, 0, sizeof channel.events);
    // Zero is a valid entry number, so empty steps need TRACK_NONE and cannot simply be zeroed.
    for (uint16_t& first : channel.index) first = TRACK_NONE;
}

void cz_clear_track(CzState* state, unsigned channel)
{
    if (!state) return;
    state->dropped = 0;
    // A channel number of CZ_CHANNELS or more clears all tracks.
    for (unsigned c = 0; c < CZ_CHANNELS; ++c)
        if (channel >= CZ_CHANNELS || channel == c) clear_channel(state, c);
}

static int settings_valid(const CzChannel* channel)
{
    return cz_patch_valid(&channel->patch) && channel->program < cz_bank_count + 64 && channel->volume < 128 &&
           channel->pan < 128 && channel->send1 < 128 && channel->send2 < 128 && channel->length >= 1 &&
           channel->length <= 128 && channel->mute <= 1 && channel->bend_range <= 12;
}

static int event_valid(const CzEvent* event, unsigned step)
{
    // The longest duration, 0x8000, is 128 steps of 256 units.
    return event->time / 256 == step && event->duration >= 1 && event->duration <= 0x8000 && event->note < 128 &&
           event->velocity >= 1 && event->velocity <= 127;
}

// Every entry of every chain must be in use and in its own step, and the chains
// together must hold each event once: a chain longer than the store is a cycle.
static int chains_valid(const CzChannel* channel)
{
    unsigned count = channel->event_count;
    unsigned total = 0;
    for (unsigned step = 0; step < CZ_TRACK_STEPS; ++step) {
        unsigned in_chain = 0;
        for (unsigned entry = channel->index[step]; entry != TRACK_NONE; entry = channel->events[entry].next) {
            // The entry is tested before it is used to read the event, and a chain with more links
            // than there are events must be a cycle.
            if (entry >= count || ++in_chain > count) return 0;
            if (!event_valid(&channel->events[entry], step)) return 0;
        }
        total += in_chain;
    }
    // event_valid ties each event to a single step, so no two chains can share one. An event that
    // no chain reaches makes the total too small.
    return total == count;
}

int cz_track_valid(const CzChannel* channel)
{
    if (!channel || !settings_valid(channel)) return 0;
    // Has to come before chains_valid, which bounds its entries by event_count alone.
    if (channel->event_count > CZ_TRACK_EVENTS) return 0;
    return chains_valid(channel);
}

int cz_project_valid(const CzState* state)
{
    if (!state) return 0;
    if (state->tempo < 30 || state->tempo > 300 || state->sync > 1) return 0;
    if (state->reverb_level >= 128 || state->delay_level >= 128 || state->reverb_time > 120) return 0;
    if (state->delay_feedback > 110 || state->delay_division > 8) return 0;
    if (state->quantize > 6 || state->channel_mode > 2) return 0;
    for (const CzChannel& channel : state->channels)
        if (!cz_track_valid(&channel)) return 0;
    return 1;
}
