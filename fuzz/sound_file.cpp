// Any bytes as a sound file or a system-exclusive file, into any layer: a
// refused file changes nothing; an accepted one changes that layer's tone only,
// to a valid tone.
#include <cstring>

#include "fuzz/processor_host.h"

using namespace zandrimo::fuzz;
using orbek::nesko::Config;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    auto& p = processor();
    const int layer = data[0] % 5;   // 4 is no layer
    const char* extension = (data[0] >> 4) % 3 == 0 ? ".syx" : ((data[0] >> 4) % 3 == 1 ? ".SYX" : ".orbeksound");
    const Config before = p.snapshot();
    const juce::TemporaryFile temp(extension);
    const bool imported = p.importSound(layer, fileWith(temp, data + 1, size - 1));
    const Config after = p.snapshot();
    for (int l = 0; l < 4; ++l) {
        const bool same = std::memcmp(&after.layers[l].patch, &before.layers[l].patch, sizeof(CzPatch)) == 0;
        FUZZ_CHECK(same || (imported && l == layer));
        FUZZ_CHECK(after.layers[l].program == before.layers[l].program);
    }
    FUZZ_CHECK(!imported || layer < 4);
    if (imported) FUZZ_CHECK(cz_patch_valid(&after.layers[layer].patch));
    return 0;
}
