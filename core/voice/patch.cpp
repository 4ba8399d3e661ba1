#include "core/cz_patch.h"

// Only the end-step bytes matter for validity: every other byte value is playable.
extern "C" int cz_patch_valid(const CzPatch* patch)
{
    if (!patch) return 0;
    const uint8_t* b = (const uint8_t*)patch;
    static const int ends[] = {20, 37, 54, 77, 94, 111};
    for (int offset : ends)
        if (b[offset] > 7) return 0;
    return 1;
}
