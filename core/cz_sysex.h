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

#ifdef __cplusplus
}
#endif
