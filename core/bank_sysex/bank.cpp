// Unpacking factory tones: each entry is a delta stream against an earlier entry.
#include "bank_decoder.h"
#include "core/cz_bank.h"

#include <string.h>

namespace {

// An entry too short to hold its base index cannot be read; only a damaged
// table can have one, but the decoder must not read past it.
int entry_base(const BankTables* bank, uint32_t index, uint32_t* base)
{
    const uint32_t start = bank->offsets[index];
    const uint32_t end = bank->offsets[index + 1];
    if (end < start || end - start < 2) return -1;
    *base = (uint32_t)bank->packed[start] | ((uint32_t)bank->packed[start + 1] << 8);
    return 0;
}

int apply_stream(const BankTables* bank, uint32_t index, uint8_t* tone)
{
    const uint8_t* read = bank->packed + bank->offsets[index] + 2;
    const uint8_t* const end = bank->packed + bank->offsets[index + 1];
    uint32_t pos = 0;
    while (read < end) {
        const uint32_t code = *read++;
        if (code < BANK_OP_LITERAL) {
            pos += code + 1;
            if (pos > CZ_PATCH_SIZE) return -1;
        } else if (code < BANK_OP_DICT2) {
            const uint32_t n = code - (BANK_OP_LITERAL - 1);
            if (n > (uint32_t)(end - read) || pos + n > CZ_PATCH_SIZE) return -1;
            memcpy(tone + pos, read, n);
            read += n;
            pos += n;
        } else {
            const uint8_t* from;
            uint32_t n;
            if (code < BANK_OP_DICT4) {
                from = bank->dictionary + 2 * (code - BANK_OP_DICT2);
                n = 2;
            } else {
                from = bank->dictionary + 2 * BANK_DICT2 + 4 * (code - BANK_OP_DICT4);
                n = 4;
            }
            if (pos + n > CZ_PATCH_SIZE) return -1;
            memcpy(tone + pos, from, n);
            pos += n;
        }
    }
    return 0;
}

} // namespace

int bank_decode(const BankTables* bank, uint32_t index, CzPatch* out)
{
    if (!bank || !out || index >= bank->count) return -1;

    // chain[0] is the requested entry, chain[links - 1] its root.
    uint32_t chain[BANK_CHAIN];
    uint32_t links = 0;
    uint32_t link = index;
    for (;;) {
        if (links == BANK_CHAIN) return -1;
        chain[links++] = link;
        uint32_t base;
        if (entry_base(bank, link, &base) != 0) return -1;
        if (base == BANK_ROOT) break;
        if (base >= bank->count) return -1;
        link = base;
    }

    uint8_t* tone = (uint8_t*)out;
    memset(tone, 0, CZ_PATCH_SIZE);
    while (links > 0) {
        if (apply_stream(bank, chain[--links], tone) != 0) return -1;
    }
    return 0;
}

int bank_factory(const BankTables* bank, uint32_t index, CzPatch* out)
{
    if (!bank || !out || index >= bank->count) return -1;
    if (bank_decode(bank, index, out) != 0) return -1;
    return cz_patch_valid(out) ? 0 : -1;
}

namespace {

// Built on each call: cz_bank_count lives in another file, so a table object
// initialised from it could still be zero when another file's static
// initialiser asks for a tone.
BankTables shipped()
{
    return BankTables{cz_bank_count, cz_bank_offsets, cz_bank_packed, cz_bank_dictionary};
}

} // namespace

extern "C" int cz_bank_read(uint32_t index, CzPatch* out)
{
    const BankTables bank = shipped();
    return bank_decode(&bank, index, out);
}

extern "C" int cz_factory(uint32_t index, CzPatch* out)
{
    const BankTables bank = shipped();
    return bank_factory(&bank, index, out);
}
