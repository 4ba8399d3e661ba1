// CZ single-tone system-exclusive messages: each tone byte travels as two nibbles.
#pragma once

#include "cz_patch.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CZ_SYSEX_SIZE = 263,         // F0 44 00 00 7n pp, 256 nibbles, F7
    CZ_SYSEX_SEND_SIZE = 264     // F0 44 00 00 7n 20 pp, 256 nibbles, F7
};

// Decodes a 263- or 264-byte tone message into `out`: 0 on success, -1 when the
// message is rejected (then `out` is untouched).
CZ_API int cz_sysex_decode(CzPatch* out, const uint8_t* message, size_t length);
// Writes the 263-byte message for `patch` into `buffer`: 263, or 0 when nothing
// was written (null pointers, an invalid tone, channel > 15 or program > 127).
CZ_API size_t cz_sysex_encode(const CzPatch* patch, unsigned channel, unsigned program, uint8_t* buffer);

// What a bank scan found at one place of a byte stream.
enum {
    CZ_DUMP_TONE = 0,        // a complete dump that decodes to a valid tone
    CZ_DUMP_CUT_SHORT = 1,   // a dump header whose message the stream ends or interrupts
    CZ_DUMP_BAD_DATA = 2,    // a whole message of the wrong length or with a data byte above 0x0F
    CZ_DUMP_INVALID_TONE = 3 // well formed, but the tone fails the end-step test
};

typedef struct CzDump {
    size_t offset;   // first byte (the F0) within the stream
    size_t length;   // bytes the dump spans: its whole message, or up to the interruption
    int status;      // CZ_DUMP_*
} CzDump;

// Finds the first CZ tone dump (a message starting F0 44 00 00 7n) at or after
// `from` in a stream that may hold several, with any other bytes between them:
// 1 with `found` filled, 0 when none is left. Scanning on from
// found.offset + found.length visits every dump once.
CZ_API int cz_sysex_find(const uint8_t* data, size_t size, size_t from, CzDump* found);

#ifdef __cplusplus
}
#endif
