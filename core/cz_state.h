// The whole state of one tone core and the voice-path entry points.
//
// Units: pitch in 1/512 semitone (0 is MIDI note 7 at octave 0); phase is 32 bits
// with one wave cycle = 2^31 (bit 31 selects the first or second cycle of a pair);
// envelopes count in raw units (DCA level L is L * 2^18); the core ticks 40 000
// times a second and delivers 44 100 frames a second.
#pragma once

#include "cz_patch.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CZ_CHANNELS = 5,
    CZ_VOICES = 64,
    CZ_OUTPUTS = 6,        // dry L, dry R, send 1 L, send 1 R, send 2 L, send 2 R
    CZ_TRACK_EVENTS = 640,
    CZ_TRACK_STEPS = 128,
    CZ_RECORDINGS = 64
};

typedef struct CzEnvelope {
    uint32_t value;
    uint32_t target;
    uint32_t rate;         // advance per tick
    uint8_t step;          // 0-7
    uint8_t end;           // end step
    uint8_t falling;
    uint8_t holding;       // waiting at a sustain step
    uint8_t sustain;       // the current step is a sustain step
    uint8_t ended;
} CzEnvelope;

typedef struct CzLine {
    CzEnvelope dca, dcw, dco;
    uint32_t phase;        // bits 20-30 position 0-2047, bit 31 first/second cycle
    uint32_t increment;
    uint16_t pitch;        // base pitch, 0-57 856
    uint16_t dcw_limit;
    int16_t motion_pitch;  // set by the layer engine
    int16_t motion_dcw;    // set by the layer engine
    int16_t trim;          // gain (trim + 32768) / 32768
    int16_t mod_pitch;     // from line 0 or from noise
    uint8_t wave[2];
    uint8_t window;
    uint8_t ring;
    uint8_t mod_type;      // 2 = previous line, 3 = noise
    uint8_t subtract;
    uint8_t block;         // 0 = line-1 block, 1 = line-2 block
    uint8_t dca_key;
    uint8_t dcw_key;
} CzLine;

typedef struct CzVibrato {
    uint16_t phase;
    uint16_t delay;        // vibrato steps left before the oscillator runs
    int16_t output;        // 1/512 semitone
    uint8_t enabled;       // modulation-wheel switch
} CzVibrato;

typedef struct CzVoice {
    CzPatch patch;
    CzLine lines[2];
    uint32_t serial;
    uint32_t end_time;     // release time of a track voice
    int32_t contribution[CZ_OUTPUTS];
    int32_t filter_state[2];   // 16 x sample scale
    uint16_t filter_coeff;     // x 1/1024
    uint16_t filter_mix;       // 0-1024
    uint16_t event;
    uint8_t active;
    uint8_t gate;          // 0 released, 1 key held, 2 held by the sustain pedal
    uint8_t channel;
    uint8_t note;
    uint8_t line_count;
    uint8_t reconfigured;
    uint8_t live;
    uint8_t track;
    uint8_t fade;          // ticks of fade-in left, 0-128
} CzVoice;

// Track time: step * 256 + position (one step is a sixteenth note).
typedef struct CzEvent {
    uint16_t time;
    uint16_t duration;     // 1-0x8000
    uint16_t next;         // next event of the same step, 0xFFFF = none
    uint8_t note;
    uint8_t velocity;
} CzEvent;

typedef struct CzChannel {
    CzPatch patch;
    CzEvent events[CZ_TRACK_EVENTS];
    uint16_t index[CZ_TRACK_STEPS];   // first event of each step, 0xFFFF = none
    uint16_t event_count;
    uint16_t program;      // bank * 128 + program number
    uint8_t volume;
    uint8_t pan;           // 64 = centre
    uint8_t send1;         // reverb send
    uint8_t send2;         // delay send
    uint8_t length;        // loop length in steps, 1-128
    uint8_t mute;
    uint8_t filter;        // bit 0 vibrato allowed; bits 1-7 = 127 - cutoff index (0 = off)
    uint8_t bend_range;    // semitones
} CzChannel;

typedef struct CzArpConfig {
    uint8_t mode;          // 0 off, 1 up, 2 down, 3 up and down, 4 random, 5 as played
    uint8_t division;      // 0-4
    uint8_t octaves;       // 1-3
    uint8_t gate;          // 10-90 percent
    uint8_t hold;
    uint8_t channel;       // 0-4
} CzArpConfig;

typedef struct CzArp {
    uint8_t mode, division, octaves, gate, hold, channel;
    uint8_t velocity[128]; // 0 = key not in the pattern
    uint8_t order[128];
    uint8_t held[16];      // keys physically down, one bit each
    uint16_t count;
    uint16_t step;
    uint8_t sounding;
    uint8_t note;
    uint8_t pending;
    uint8_t clock;
    uint32_t phase;
    uint32_t random;
    uint32_t played;
} CzArp;

typedef struct CzRecording {
    uint32_t start;        // step_count * 256 + position at note-on
    uint16_t event;
    uint8_t active;
    uint8_t held;
    uint8_t channel;
    uint8_t note;
} CzRecording;

typedef struct CzState {
    // The project: channels with tones and tracks, tempo, effects and sequencer settings.
    CzChannel channels[CZ_CHANNELS];
    uint16_t tempo;
    uint8_t reverb_level, reverb_time, delay_level, delay_feedback, delay_division;
    uint8_t sync;
    uint8_t quantize;
    uint8_t channel_mode;  // 0 channel 1 only, 1 one voice per channel, 2 shared voices

    uint32_t changes[CZ_CHANNELS];
    CzVoice voices[CZ_VOICES];
    CzVibrato vibrato[CZ_CHANNELS];
    int16_t bend[CZ_CHANNELS];     // 1/512 semitone
    uint8_t sustain[CZ_CHANNELS];
    uint8_t running, step, clock;
    uint8_t scan;
    uint8_t voice_limit;
    uint16_t bank[CZ_CHANNELS];

    uint8_t recording;
    uint8_t played[CZ_CHANNELS][CZ_TRACK_EVENTS / 8];
    uint32_t next_due;
    int32_t step_count;            // -1 before the first step
    CzRecording recordings[CZ_RECORDINGS];
    uint32_t recorded, finished, dropped;

    uint32_t serial;
    uint32_t tick_count;
    uint32_t seq_phase;
    uint32_t vibrato_clock;
    uint32_t noise;
    uint32_t frame_phase;          // 0-440
    int32_t previous[CZ_OUTPUTS];
    int32_t current[CZ_OUTPUTS];
    int32_t residual[CZ_OUTPUTS];
    uint32_t steals;
    uint32_t reconfigures;

    CzArp arp;
    uint32_t click_phase;
    uint16_t click_left;
    uint8_t metronome;             // 0 off, 1 while recording, 2 always
    uint8_t click_accent;
} CzState;

CZ_API void cz_init(CzState* state);
CZ_API void cz_midi(CzState* state, const uint8_t* msg, unsigned len);
CZ_API void cz_midi_prepared(CzState* state, const uint8_t* msg, unsigned len, const CzPatch* tone);
CZ_API void cz_note_on(CzState* state, unsigned channel, unsigned note, unsigned velocity);
CZ_API void cz_note_off(CzState* state, unsigned channel, unsigned note);
CZ_API void cz_panic(CzState* state);
CZ_API int cz_active(const CzState* state);
CZ_API int cz_voice_limit_set(CzState* state, unsigned n);

// cz_tone_check(), then cz_render_samples().
CZ_API void cz_render(CzState* state, int32_t* out, unsigned frames);
CZ_API void cz_render_samples(CzState* state, int32_t* out, unsigned frames);
// Gives the first sounding voice whose tone differs from its channel's the
// channel's tone; at most one voice a call.
CZ_API void cz_tone_check(CzState* state);
// 1 when the core outputs only zeros until new MIDI arrives: no voice below the
// limit, no click, nothing left in its outputs, and neither a running transport
// nor an arpeggio on the core's own clock that could start a note; else 0.
CZ_API int cz_silent(const CzState* state);
// cz_render_samples() of a core that outputs only zeros, without writing them:
// returns 1 when it moved the core's clocks so, 0 (the core untouched) when the
// core may sound and must be rendered.
CZ_API int cz_skip_silent(CzState* state, unsigned frames);
// cz_skip_silent() of a core the caller has found cz_silent(), without looking
// again: 0 only while the scalar reference renderer is forced.
CZ_API int cz_skip_found_silent(CzState* state, unsigned frames);
CZ_API int16_t cz_line_sample(const CzLine* line, int16_t prev);
CZ_API unsigned cz_envelope_tick(CzEnvelope* envelope);
CZ_API void cz_pitch_update(CzLine* line);

#ifdef __cplusplus
}
#endif
