// The factory-bank decoder over any set of bank tables, so other banks (and
// hand-made test entries) go through exactly the code that reads the shipped one.
#pragma once

#include "core/cz_patch.h"

// One packed bank. Entry i is packed[offsets[i]] up to packed[offsets[i + 1]]:
// a little-endian 16-bit base index (0xFFFF = root, stored against 128 zero
// bytes), then the operation stream. dictionary holds 64 two-byte sequences,
// then 128 four-byte sequences (640 bytes).
struct BankTables {
    uint32_t count;
    const uint32_t* offsets;     // count + 1 elements
    const uint8_t* packed;
    const uint8_t* dictionary;
};

enum {
    BANK_ROOT = 0xFFFF,
    BANK_CHAIN = 4,              // the requested entry and up to three ancestors
    BANK_DICT2 = 64,
    BANK_DICT4 = 128,
    BANK_DICT_SIZE = BANK_DICT2 * 2 + BANK_DICT4 * 4
};

// Operation code bytes of a stream.
enum {
    BANK_OP_SKIP = 0x00,         // 0x00-0x1F: skip code + 1 bytes
    BANK_OP_LITERAL = 0x20,      // 0x20-0x3F: code - 0x1F literal bytes follow
    BANK_OP_DICT2 = 0x40,        // 0x40-0x7F: two-byte dictionary entry code - 0x40
    BANK_OP_DICT4 = 0x80         // 0x80-0xFF: four-byte dictionary entry code - 0x80
};

// Unpacks entry `index` of `bank` into `out`: 0 on success, -1 on failure. A bad
// index or chain leaves `out` untouched; a bad stream leaves it partly decoded.
int bank_decode(const BankTables* bank, uint32_t index, CzPatch* out);
// As bank_decode, and also rejects a decoded tone that fails cz_patch_valid.
int bank_factory(const BankTables* bank, uint32_t index, CzPatch* out);
