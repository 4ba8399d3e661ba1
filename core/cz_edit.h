// Tone editing in the units a CZ player sees on the panel: envelope rates and
// levels 0-99, the eight waveform numbers, key follow 0-9, sustain marks.
//
// Every function checks its selectors; with a null record or a selector out of
// range it changes nothing and returns 0 (cz_env_sustain_step -1, no mark).
// Nothing allocates; the only state is the caller-owned CzEnvMacro.
//
// Designing a tone from code:
//
//     CzPatch p = ...;                               // e.g. an unpacked factory tone
//     cz_wave_set(&p, 0, 0, CZ_WAVE_SAW);
//     cz_wave_set(&p, 0, 1, CZ_WAVE_RESONANCE_II);   // second cycle; window is shared
//     cz_env_end_set(&p, 0, CZ_ENV_DCA, 3);          // step 3 is the last: the fall to 0
//     cz_env_set(&p, 0, CZ_ENV_DCA, 0, CZ_RATE, 99); // step 0: fast attack ...
//     cz_env_set(&p, 0, CZ_ENV_DCA, 0, CZ_LEVEL, 99);// ... to full level
//     cz_env_sustain(&p, 0, CZ_ENV_DCA, 1);          // hold on step 1
//     cz_simple_env_set(&p, 0, CZ_RELEASE, 40);      // release time 40 (0 fastest, 99 slowest)
//     cz_key_set(&p, 0, CZ_KEY_DCW, 3);
//
// Level edits keep the falling bits right whatever order the steps are set in.
#pragma once

#include "cz_patch.h"

#ifdef __cplusplus
extern "C" {
#endif

// Selector values.
enum {
    CZ_ENV_DCA = 0,
    CZ_ENV_DCW = 1,
    CZ_ENV_DCO = 2,

    CZ_LEVEL = 0,          // is_rate
    CZ_RATE = 1,

    CZ_KEY_DCA = 0,        // cz_key_set which
    CZ_KEY_DCW = 1,

    CZ_ATTACK = 0,         // cz_simple_env_* is_release, cz_env_macro_* which
    CZ_RELEASE = 1,

    CZ_CONTOUR_DEPTH = 0,  // cz_contour_macro_* which
    CZ_CONTOUR_SPEED = 1
};

// Waveform numbers: the CZ's panel numbering minus one.
enum {
    CZ_WAVE_SAW = 0,
    CZ_WAVE_SQUARE = 1,
    CZ_WAVE_PULSE = 2,
    CZ_WAVE_DOUBLE_SINE = 3,
    CZ_WAVE_SAW_PULSE = 4,
    CZ_WAVE_RESONANCE_I = 5,    // saw window
    CZ_WAVE_RESONANCE_II = 6,   // triangle window
    CZ_WAVE_RESONANCE_III = 7,  // trapezoid window
    CZ_WAVE_NONE = 8            // second cycle off
};

// Envelope steps (line 0-1, envelope CZ_ENV_*, step 0-7), display values 0-99.
// A DCO level byte above 103 reads above 99 (byte - 4); editing brings it back into range.
CZ_API int cz_env_value(const CzPatch* patch, unsigned line, unsigned envelope, unsigned step, int is_rate);
// Adds delta display units (clamped to 0-99). Rate edits keep the direction bit;
// level edits keep the sustain mark and set the direction bits of this step and the next.
CZ_API void cz_env_edit(CzPatch* patch, unsigned line, unsigned envelope, unsigned step, int is_rate, int delta);
// Toggles the sustain mark of a step; an envelope has at most one, and never on its end step.
CZ_API void cz_env_sustain(CzPatch* patch, unsigned line, unsigned envelope, unsigned step);
// The first step that carries the sustain mark, -1 when none does (or for a bad selector).
// A mark on or after the end step holds nothing.
CZ_API int cz_env_sustain_step(const CzPatch* patch, unsigned line, unsigned envelope);
// Clears every sustain mark, then marks `step` (0-7) when it lies before the
// end step; -1 leaves no mark.
CZ_API void cz_env_sustain_set(CzPatch* patch, unsigned line, unsigned envelope, int step);
// The end step 0-7: the envelope's last, which falls to 0 at its rate. An end
// byte above 7 reads 7, as the voice plays it.
CZ_API int cz_env_end(const CzPatch* patch, unsigned line, unsigned envelope);
// Sets the end step (0-7); sustain marks stay where they are.
CZ_API void cz_env_end_set(CzPatch* patch, unsigned line, unsigned envelope, unsigned step);

// Waveform number (CZ_WAVE_*) of cycle 0 or 1 of a line.
CZ_API int cz_wave_get(const CzPatch* patch, unsigned line, unsigned cycle);
// CZ_WAVE_NONE switches the second cycle off and is refused for cycle 0.
CZ_API void cz_wave_set(CzPatch* patch, unsigned line, unsigned cycle, unsigned number);
// Key follow 0-9 of the DCA (which 0) or DCW (which 1), with its amount byte.
CZ_API void cz_key_set(CzPatch* patch, unsigned line, unsigned which, unsigned value);
// One point (position mod 2048, 2048 per cycle) of a cycle's wave at full
// amplitude and DCW depth 512, for drawing; 0 for a cycle that sounds flat or is off.
CZ_API int16_t cz_wave_preview(const CzPatch* patch, unsigned line, unsigned cycle, unsigned position);
// Voice filter cutoff in Hz for index 0-127 (35 Hz ... 18 000 Hz at 126, 20 000 at 127
// and above); the voice filter's coefficients come from the same frequencies.
CZ_API unsigned cz_cutoff_hz(unsigned index);

// Attack and release of a line's DCA envelope, 0-99: a time, 0 fastest and 99 slowest.
CZ_API int cz_simple_env_value(const CzPatch* patch, unsigned line, int is_release);
CZ_API void cz_simple_env_set(CzPatch* patch, unsigned line, int is_release, unsigned value);
CZ_API void cz_simple_env_edit(CzPatch* patch, unsigned line, int is_release, int delta);

// Contour of a line's DCW or DCO envelope (envelope 1 or 2): the rate or level
// of its peak step; edits move the other steps along with it.
CZ_API int cz_contour_value(const CzPatch* patch, unsigned line, unsigned envelope, int is_rate);
CZ_API void cz_contour_edit(CzPatch* patch, unsigned line, unsigned envelope, int is_rate, int delta);

// Cache for the macro functions below, zero-initialised by the caller. Macro
// edits always start again from the analysed tone, so their values stay where
// they were put and repeated small edits do not drift. The cache does not record
// which line or which macro it analysed: keep one cache per macro and line.
typedef struct CzEnvMacro {
    CzPatch baseline;      // the tone when the macro values were last analysed
    CzPatch reference;     // the tone after the last macro edit; any other tone is analysed afresh
    uint8_t valid;         // 0 until the first analysis
    uint8_t edited;        // bit 0: value[0] edited, bit 1: value[1]
    uint8_t value[2];      // current macro values 0-99
    uint8_t analysed[2];   // the values found by the last analysis
} CzEnvMacro;

// Attack (which 0) and release (which 1) of both lines' DCA envelopes, as read from `line`.
CZ_API int cz_env_macro_value(CzEnvMacro* cache, const CzPatch* patch, unsigned which, unsigned line);
CZ_API void cz_env_macro_edit(CzEnvMacro* cache, CzPatch* patch, unsigned which, unsigned line, int delta);
// As cz_env_macro_edit, changing only the given line's DCA envelope.
CZ_API void cz_env_macro_edit_line(CzEnvMacro* cache, CzPatch* patch, unsigned which, unsigned line, int delta);
// Depth (which 0) and speed (which 1) of a line's DCW contour.
CZ_API int cz_contour_macro_value(CzEnvMacro* cache, const CzPatch* patch, unsigned line, unsigned which);
CZ_API void cz_contour_macro_edit(CzEnvMacro* cache, CzPatch* patch, unsigned line, unsigned which, int delta);

// Sets a step's rate or level to an absolute display value (clamped to 0-99).
static inline void cz_env_set(CzPatch* patch, unsigned line, unsigned envelope, unsigned step, int is_rate, int value)
{
    cz_env_edit(patch, line, envelope, step, is_rate, value - cz_env_value(patch, line, envelope, step, is_rate));
}

#ifdef __cplusplus
}
#endif
