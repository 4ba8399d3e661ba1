// Helpers shared between the tone core's files; not exported.
#pragma once

#include "core/cz_state.h"

// Table rules that other files derive from (cutoff_alpha and cz_cutoff_hz share one).
extern const uint16_t cutoff_hz[128];
extern const uint16_t cutoff_alpha[128];

// For the few small functions of the per-tick path that must be inlined.
#if defined(__GNUC__)
#define CZ_INLINE inline __attribute__((always_inline))
#else
#define CZ_INLINE inline
#endif

// floor(x / n) for n in 1..2048 and the operands of the renderer, with a multiply.
static CZ_INLINE uint32_t cz_div(uint32_t x, uint32_t n)
{
    uint32_t q = (uint32_t)(((uint64_t)x * cz_divisor[n]) >> 32);
    q += (x - n * q >= n);
    return n == 1 ? x : q;
}

static inline unsigned cz_u16le(const uint8_t* p) { return (unsigned)p[0] | ((unsigned)p[1] << 8); }

// Voice path (voice.cpp, envelope.cpp, pitch.cpp)
void note_start(CzState* state, unsigned channel, unsigned note, unsigned velocity, unsigned live);
void live_note_off(CzState* state, unsigned channel, unsigned note);
void voice_release(CzVoice* voice);
void voice_configure(CzState* state, CzVoice* voice);
enum { ENV_DCA, ENV_DCW, ENV_DCO };
unsigned envelope_end(const CzPatch* patch, unsigned block, int kind);
void envelope_enter(CzEnvelope* env, const CzVoice* voice, const CzLine* line, int kind);
void envelope_release(CzEnvelope* env, const CzVoice* voice, const CzLine* line, int kind);
void line_base_pitch(const CzState* state, const CzVoice* voice, CzLine* line, unsigned index);
void vibrato_step(CzState* state);

// Arpeggiator (arp.cpp). The renderer calls arp_tick only while mode != 0, count != 0
// and sync == 0; the MIDI path calls arp_clock for every clock message when sync is set.
void arp_defaults(CzArp* arp);
void arp_key(CzState* state, unsigned key, unsigned velocity);
void arp_clock(CzState* state);
void arp_tick(CzState* state);
void arp_emit(CzState* state);
void arp_clear(CzState* state);
void arp_remove(CzArp* arp, unsigned key);

// Sequencer and recorder (sequencer.cpp). sequence_tick runs once per renderer tick
// while running; sequence_clock once per MIDI clock while sync and running.
void sequence_tick(CzState* state);
void sequence_clock(CzState* state);
void sequence_step(CzState* state);
void sequence_events(CzState* state);
void record_note(CzState* state, unsigned channel, unsigned note, unsigned velocity);
void record_release(CzState* state, unsigned channel, unsigned note);
// Finishes recordings: of one channel (channel < 5) or all (channel >= 5); with
// key_up_only set, only those whose key is no longer held.
void record_finish(CzState* state, unsigned channel, int key_up_only);
