// The factory bank: 2042 tones stored as delta streams against earlier tones.
#pragma once

#include "cz_patch.h"

#ifdef __cplusplus
extern "C" {
#endif

CZ_API extern const uint32_t cz_bank_count;
CZ_API extern const uint32_t cz_bank_offsets[];
CZ_API extern const uint8_t cz_bank_packed[];
CZ_API extern const uint8_t cz_bank_dictionary[640];
CZ_API extern const char* const cz_bank_names[];

// Unpacks tone `index` into `out`: 0 on success, -1 on failure.
CZ_API int cz_bank_read(uint32_t index, CzPatch* out);
// As cz_bank_read, and also rejects a tone that fails cz_patch_valid.
CZ_API int cz_factory(uint32_t index, CzPatch* out);

#ifdef __cplusplus
}
#endif
