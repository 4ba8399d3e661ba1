// Helpers shared by the tone editing files; not exported.
//
// An envelope is addressed by its end byte e: step s has its rate byte at
// e[1 + 2s] and its level byte at e[2 + 2s]; the low seven bits of each are the
// value, bit 7 of a rate is the falling direction, bit 7 of a level the sustain mark.
#pragma once

#include "core/cz_edit.h"

enum { ENV_BYTES = 17 };   // end byte and eight {rate, level} pairs

// The end byte of an envelope, or null for a bad selector.
uint8_t* envelope_at(CzPatch* patch, unsigned line, unsigned envelope);
const uint8_t* envelope_at(const CzPatch* patch, unsigned line, unsigned envelope);

static inline uint8_t& rate_byte(uint8_t* e, unsigned step) { return e[1 + 2 * step]; }
static inline uint8_t& level_byte(uint8_t* e, unsigned step) { return e[2 + 2 * step]; }
static inline unsigned rate_value(const uint8_t* e, unsigned step) { return e[1 + 2 * step] & 127u; }
static inline unsigned level_value(const uint8_t* e, unsigned step) { return e[2 + 2 * step] & 127u; }
static inline bool falling(const uint8_t* e, unsigned step) { return (e[1 + 2 * step] & 128u) != 0; }
static inline bool sustain_marked(const uint8_t* e, unsigned step) { return (e[2 + 2 * step] & 128u) != 0; }

// An end byte above 7 would point outside the envelope; such tones are left alone.
static inline bool end_usable(const uint8_t* e) { return e[0] <= 7; }

// v + delta within lo..hi, for any delta a caller may pass.
static inline int offset_clamped(int v, int delta, int lo, int hi)
{
    long long s = (long long)v + delta;
    return s < lo ? lo : s > hi ? hi : (int)s;
}

// Display value (0-99) of a 7-bit rate or level byte, and back.
int rate_display(unsigned envelope, unsigned r);
unsigned rate_from_display(unsigned envelope, int v);
int level_display(unsigned envelope, unsigned level);

// Sets the falling bit of a step's rate exactly when its level is below the
// previous step's (the level before step 0 counting as 0).
void direction_update(uint8_t* e, unsigned step);

// Adds delta to a 7-bit rate or level, keeping bit 7 and the result within 0..limit.
void add_to_rate(uint8_t* e, unsigned step, int delta, int limit);

// Display value of an attack or release rate (a time: 0 fastest, 99 slowest).
static inline int attack_display(unsigned r) { return 99 - (int)((r * 99 + 63) / 127); }
static inline int release_display(unsigned r) { return 99 - (int)(((r < 102 ? r : 102) * 99 + 51) / 102); }

// The first rising step before the end with a level above 0, else step 0.
unsigned attack_step(const uint8_t* dca);
// Moves the attack or release of one DCA envelope to rate code `target`,
// shifting the neighbouring steps by the same amount.
void attack_release_apply(uint8_t* dca, int is_release, unsigned target);

// The highest step before the end (first on ties), step 0 when the end is below 2.
unsigned peak_step(const uint8_t* e);
