// Any bytes as a bank file: the scan moves forward and stays within the
// stream, each dump it calls a tone decodes (and nothing else it finds does),
// and a decoded tone encodes back to a dump that scans as one tone.
#include <cstring>

#include "core/cz_sysex.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CzDump dump;
    size_t from = 0;
    while (cz_sysex_find(data, size, from, &dump)) {
        FUZZ_CHECK(dump.offset >= from && dump.length >= 5 && dump.offset + dump.length <= size);
        FUZZ_CHECK(data[dump.offset] == 0xF0);
        CzPatch tone;
        const bool decoded = cz_sysex_decode(&tone, data + dump.offset, dump.length) == 0;
        FUZZ_CHECK(decoded == (dump.status == CZ_DUMP_TONE));
        if (decoded) {
            uint8_t again[CZ_SYSEX_SIZE];
            FUZZ_CHECK(cz_sysex_encode(&tone, 0, 0, again) == CZ_SYSEX_SIZE);
            CzDump one;
            FUZZ_CHECK(cz_sysex_find(again, sizeof again, 0, &one) == 1);
            FUZZ_CHECK(one.offset == 0 && one.length == CZ_SYSEX_SIZE && one.status == CZ_DUMP_TONE);
        }
        from = dump.offset + dump.length;
    }
    return 0;
}
