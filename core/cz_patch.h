// One CZ tone in the CZ-101 tone-data layout, and the tone core's constant tables.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define CZ_API
#else
#define CZ_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// 128 bytes: a 14-byte common head, then the line-1 block (14–70) and its
// line-2 twin (71–127); a byte at line-1 offset k has its line-2 twin at k + 57.
// Envelopes are 8 steps of {rate, level}: rate bit 7 = falling, bits 0-6 = rate
// code; level bit 7 = sustain mark, bits 0-6 = level.
typedef struct CzPatch {
    uint8_t line_octave;          // bits 0-1 line mode, bit 2 octave up, bit 3 octave down
    uint8_t detune_sign;          // bit 0: second line detuned downward
    uint8_t detune_fine;          // 1/256 semitone
    uint8_t detune_note;          // semitones
    uint8_t vibrato_wave;         // 0x02 square, 0x04 falling, 0x20 rising, else triangle
    uint8_t vibrato_delay;        // display value only
    uint8_t vibrato_delay_time[2];   // little-endian: vibrato steps before it starts
    uint8_t vibrato_rate;         // display value only
    uint8_t vibrato_rate_step[2];    // little-endian: 16-bit phase advance per vibrato step
    uint8_t vibrato_depth;        // display value only
    uint8_t vibrato_depth_scale[2];  // little-endian: multiplier of the oscillator output

    uint8_t dco1_wave[2];         // big-endian waveform word
    uint8_t dca1_key;             // display 0-9
    uint8_t dca1_key_amount;      // cz_key_amp[dca1_key]
    uint8_t dcw1_key;             // display 0-9
    uint8_t dcw1_key_amount;      // cz_key_wave[dcw1_key]
    uint8_t dca1_end;
    uint8_t dca1_env[16];
    uint8_t dcw1_end;
    uint8_t dcw1_env[16];
    uint8_t dco1_end;
    uint8_t dco1_env[16];

    uint8_t dco2_wave[2];
    uint8_t dca2_key;
    uint8_t dca2_key_amount;
    uint8_t dcw2_key;
    uint8_t dcw2_key_amount;
    uint8_t dca2_end;
    uint8_t dca2_env[16];
    uint8_t dcw2_end;
    uint8_t dcw2_env[16];
    uint8_t dco2_end;
    uint8_t dco2_env[16];
} CzPatch;

// Offsets into the line-1 block, counted from the start of the record.
enum {
    CZ_PATCH_SIZE = 128,
    CZ_LINE_STRIDE = 57,
    CZ_OFF_WAVE = 14,
    CZ_OFF_DCA_KEY_AMOUNT = 17,
    CZ_OFF_DCW_KEY_AMOUNT = 19,
    CZ_OFF_DCA_END = 20,
    CZ_OFF_DCW_END = 37,
    CZ_OFF_DCO_END = 54
};

CZ_API int cz_patch_valid(const CzPatch* patch);

// Raised cosine, one cycle over 2048 positions, 0 at both ends and 4094 at the middle.
CZ_API extern const int16_t cz_cosine[2048];
// Amplitude per DCA index (envelope value / 2^16): floor(2^(13 i / 511)), entry 0 is 0.
CZ_API extern const uint16_t cz_volume[512];
// Phase increment per 40 kHz tick (one cycle is 2^31) for pitch / 512; index 62 is 442 Hz.
CZ_API extern const uint32_t cz_pitch[128];
// Fine pitch factor for pitch mod 512, in 1/4096.
CZ_API extern const uint16_t cz_fine[512];
CZ_API extern const uint8_t cz_key_curve[64];
CZ_API extern const uint8_t cz_pitch_limit[78];
CZ_API extern const uint8_t cz_key_amp[10];
CZ_API extern const uint8_t cz_key_wave[10];
// floor(2^32 / n) for n >= 2; divides by n with a multiply (cz_div below).
CZ_API extern const uint32_t cz_divisor[2049];

#ifdef __cplusplus
}
#endif
