// The effects stage of one tone core: a tempo delay and a plate reverb added to
// the dry signal.
//
// Input frames are six signed 32-bit values (dry L, dry R, reverb send L/R,
// delay send L/R); output frames are two (L, R) at 128 x the dry scale, which
// the layer engine scales by 2^-23. Both effects run at a quarter of the frame
// rate (11 025 ticks a second at 44 100 frames); their sample memories are
// 16-bit and hold the signal / 16.
#pragma once

#include "cz_state.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CZ_FX_HISTORY = 64,
    CZ_FX_DELAY_LINE = 16384,
    CZ_FX_TANK_A1 = 1650,
    CZ_FX_TANK_A2 = 1562,
    CZ_FX_TANK_B1 = 1378,
    CZ_FX_TANK_B2 = 1172,
    CZ_FX_DIFFUSER1 = 53,
    CZ_FX_DIFFUSER2 = 40,
    CZ_FX_DIFFUSER3 = 140,
    CZ_FX_DIFFUSER4 = 103,
    CZ_FX_TANK_MOD = 512,
    CZ_FX_TANK_AP_A = 667,
    CZ_FX_TANK_AP_B = 984,
    CZ_FX_PREDELAY = 256
};

typedef struct CzEffects {
    int32_t reverb_history[CZ_FX_HISTORY];  // reverb send L + R, one per frame
    int32_t delay_history[CZ_FX_HISTORY];   // delay send L + R, one per frame
    uint8_t history_pos;                    // next write position of both, 0-63
    uint8_t delay_rest;                     // 1 while the delay holds only zeros (history, line,
                                            // taps, filters, returns) and its ticks move only its clocks

    int16_t delay_line[CZ_FX_DELAY_LINE];   // one sample per tick

    int16_t tank_a1[CZ_FX_TANK_A1];
    int16_t tank_a2[CZ_FX_TANK_A2];
    int16_t tank_b1[CZ_FX_TANK_B1];
    int16_t tank_b2[CZ_FX_TANK_B2];
    int16_t diffuser1[CZ_FX_DIFFUSER1];
    int16_t diffuser2[CZ_FX_DIFFUSER2];
    int16_t diffuser3[CZ_FX_DIFFUSER3];
    int16_t diffuser4[CZ_FX_DIFFUSER4];
    int16_t tank_mod_a[CZ_FX_TANK_MOD];
    int16_t tank_mod_b[CZ_FX_TANK_MOD];
    int16_t tank_ap_a[CZ_FX_TANK_AP_A];
    int16_t tank_ap_b[CZ_FX_TANK_AP_B];
    int16_t predelay[CZ_FX_PREDELAY];

    int32_t tank_damp[2];
    int32_t reverb_lowpass, reverb_dc;
    int32_t tank_feedback[2];               // each half's output, read by the other next tick
    int32_t reverb_prev[2], reverb_out[2];

    int32_t delay_dc_in, delay_lowpass;
    int32_t delay_dc_fb;
    int32_t delay_feedback_now, delay_level_now;
    int32_t delay_tap[2];                   // smoothed main and second tap
    int32_t delay_prev[2], delay_out[2];
    uint32_t delay_time;                    // samples x 256; 0 = not yet set
    uint16_t delay_write;                   // 0-16383

    uint16_t tank_a1_pos, tank_a2_pos, tank_b1_pos, tank_b2_pos;
    uint16_t diffuser1_pos, diffuser2_pos, diffuser3_pos, diffuser4_pos;
    uint16_t tank_mod_a_pos, tank_mod_b_pos;
    uint16_t tank_ap_a_pos, tank_ap_b_pos;
    uint16_t predelay_pos;

    uint16_t tank_lfo[2];
    int32_t reverb_time_now;                // tank feedback gain x 1/128
    uint16_t delay_lfo;
    uint8_t phase;                          // frame within the current tick, 0-3
    uint8_t active;                         // 0 while silent: before the first non-zero
                                            // send, and again once the tail has died away
} CzEffects;

CZ_API void cz_effects_clear(CzEffects* fx);
// Reads the effect settings of `state`; `in` holds 6 x frames values, `out`
// receives 2 x frames. The arrays must not overlap.
CZ_API void cz_effects_render(CzEffects* fx, const CzState* state, const int32_t* in,
                              int32_t* out, uint32_t frames);
// cz_effects_render of a stage at rest (not active) over `frames` frames
// without a send, without their output (the dry signal): only the clocks move.
CZ_API void cz_effects_idle(CzEffects* fx, const CzState* state, uint32_t frames);

#ifdef __cplusplus
}
#endif
