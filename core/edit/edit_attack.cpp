// Attack and release of a line's DCA envelope as one value each (0-99, a time).
#include "edit_internal.h"

unsigned attack_step(const uint8_t* dca)
{
    unsigned end = dca[0];
    for (unsigned s = 0; s < end && s < 8; ++s)
        if (!falling(dca, s) && level_value(dca, s) != 0) return s;
    return 0;
}

void attack_release_apply(uint8_t* dca, int is_release, unsigned target)
{
    if (!end_usable(dca)) return;
    unsigned end = dca[0];
    if (is_release) {
        // The release is everything after the key is let go: from the step after
        // the sustain mark, or just the end step when nothing sustains.
        int delta = (int)target - (int)rate_value(dca, end);
        unsigned from = end;
        for (unsigned s = 0; s < end; ++s)
            if (level_byte(dca, s) & 128u) { from = s + 1; break; }
        for (unsigned s = from; s <= end; ++s) add_to_rate(dca, s, delta, s == end ? 102 : 127);
        rate_byte(dca, end) = (uint8_t)(128u | target);
        return;
    }
    int delta = (int)target - (int)rate_value(dca, attack_step(dca));
    for (unsigned s = 0; s < end; ++s)
        if (!falling(dca, s)) add_to_rate(dca, s, delta, 127);
}

extern "C" {

int cz_simple_env_value(const CzPatch* patch, unsigned line, int is_release)
{
    const uint8_t* dca = envelope_at(patch, line, CZ_ENV_DCA);
    if (!dca || !end_usable(dca)) return 0;
    return is_release ? release_display(rate_value(dca, dca[0])) : attack_display(rate_value(dca, attack_step(dca)));
}

void cz_simple_env_set(CzPatch* patch, unsigned line, int is_release, unsigned value)
{
    uint8_t* dca = envelope_at(patch, line, CZ_ENV_DCA);
    if (!dca || value > 99) return;
    // The end step's rate is limited to 102 when it plays, so the release scale stops there.
    unsigned m = is_release ? 102 : 127;
    unsigned target = ((99 - value) * m * 662 + 32438) >> 16;
    attack_release_apply(dca, is_release, target);
}

void cz_simple_env_edit(CzPatch* patch, unsigned line, int is_release, int delta)
{
    const uint8_t* dca = envelope_at(patch, line, CZ_ENV_DCA);
    if (!dca || !end_usable(dca)) return;
    int value = offset_clamped(cz_simple_env_value(patch, line, is_release), delta, 0, 99);
    cz_simple_env_set(patch, line, is_release, (unsigned)value);
}

} // extern "C"
