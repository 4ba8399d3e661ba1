// Any bytes as a CZ tone dump: a refused message leaves the tone untouched; an
// accepted one gives a playable tone that encodes back to a dump that decodes
// to the same tone.
#include <cstring>

#include "core/cz_sysex.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CzPatch tone;
    std::memset(&tone, 0xA5, sizeof tone);
    CzPatch before = tone;
    if (cz_sysex_decode(&tone, data, size) != 0) {
        FUZZ_CHECK(std::memcmp(&tone, &before, sizeof tone) == 0);
        return 0;
    }
    FUZZ_CHECK(size == CZ_SYSEX_SIZE || size == CZ_SYSEX_SEND_SIZE);
    uint8_t dump[CZ_SYSEX_SEND_SIZE];
    if (cz_sysex_encode(&tone, 0, 0, dump) == CZ_SYSEX_SIZE) {
        CzPatch again;
        FUZZ_CHECK(cz_sysex_decode(&again, dump, CZ_SYSEX_SIZE) == 0);
        FUZZ_CHECK(std::memcmp(&again, &tone, sizeof tone) == 0);
    }
    return 0;
}
