// Macro values that stay where the user put them: every macro edit starts again
// from the tone as it was analysed, so the rounding of one edit never feeds the next.
#include <string.h>

#include "edit_internal.h"

// Keeps two macro values for an envelope, attack and release of the DCA or depth and speed of the
// DCW, in a cache owned by the caller. Each call first compares the tone with the one the last
// edit left and analyses it afresh if they differ. An edit moves one value, restores the envelope
// from the baseline, applies every moved value to it and records the result as the new reference.
static_assert(sizeof(CzEnvMacro) == 262, "CzEnvMacro is a fixed 262-byte record");

// A tone other than the one the last macro edit left is taken as the new baseline.
static bool start_analysis(CzEnvMacro* cache, const CzPatch* patch)
{
    // Any changed byte of the tone, even outside the envelopes, discards the values. Line and
    // macro pair are not part of the comparison, so an unchanged tone keeps the values first
    // analysed even when a call names another line.
    if (cache->valid && memcmp(patch, &cache->reference, sizeof(CzPatch)) == 0) return false;
    cache->baseline = *patch;
    cache->reference = *patch;
    cache->valid = 1;
    cache->edited = 0;
    return true;
}

static void set_analysed(CzEnvMacro* cache, int first, int second)
{
    cache->value[0] = cache->analysed[0] = (uint8_t)first;
    cache->value[1] = cache->analysed[1] = (uint8_t)second;
}

static bool env_analyse(CzEnvMacro* cache, const CzPatch* patch, unsigned which, unsigned line)
{
    const uint8_t* dca = envelope_at(patch, line, CZ_ENV_DCA);
    if (!cache || !dca || which > 1 || !end_usable(dca)) return false;
    if (start_analysis(cache, patch))
        set_analysed(cache, attack_display(rate_value(dca, attack_step(dca))), release_display(rate_value(dca, dca[0])));
    return true;
}

static bool contour_analyse(CzEnvMacro* cache, const CzPatch* patch, unsigned line, unsigned which)
{
    const uint8_t* dcw = envelope_at(patch, line, CZ_ENV_DCW);
    if (!cache || !dcw || which > 1 || !end_usable(dcw)) return false;
    if (start_analysis(cache, patch)) {
        unsigned peak = peak_step(dcw), r = rate_value(dcw, peak);
        // Fixed-point form of r * 99 / 119, plus one: a rate of 60 gives 49 + 1 = 50.
        int speed = r == 0 ? 0 : r > 118 ? 99 : (int)((r * 218097u) >> 18) + 1;
        set_analysed(cache, level_display(CZ_ENV_DCW, level_value(dcw, peak)), speed);
    }
    return true;
}

static void move_value(CzEnvMacro* cache, unsigned which, int delta)
{
    cache->value[which] = (uint8_t)offset_clamped(cache->value[which], delta, 0, 99);
    cache->edited |= (uint8_t)(1u << which);
}

static bool moved(const CzEnvMacro* cache, unsigned which)
{
    // A value brought back to where it was analysed counts as unmoved, so the envelope returns to
    // its exact baseline bytes instead of a rounded copy.
    return (cache->edited >> which & 1u) && cache->value[which] != cache->analysed[which];
}

static void restore(CzPatch* patch, const CzEnvMacro* cache, unsigned line, unsigned envelope)
{
    memcpy(envelope_at(patch, line, envelope), envelope_at(&cache->baseline, line, envelope), ENV_BYTES);
}

static void env_macro_apply(CzEnvMacro* cache, CzPatch* patch, unsigned which, unsigned line, int delta,
                            unsigned first_line, unsigned last_line)
{
    if (!env_analyse(cache, patch, which, line)) return;
    move_value(cache, which, delta);
    for (unsigned l = first_line; l <= last_line; ++l) restore(patch, cache, l, CZ_ENV_DCA);
    // Restoring also undid the macro that is not being edited now, so both are applied again. With
    // two lines, both get the target derived from the one analysed line.
    for (unsigned k = CZ_ATTACK; k <= CZ_RELEASE; ++k) {
        if (!moved(cache, k)) continue;
        unsigned m = k == CZ_RELEASE ? 102 : 127;
        // Rounded to the nearest code so that it reads back the same: an attack of 50 gives (49 *
        // 127 + 49) / 99 = 63, which shows 50.
        unsigned target = ((99u - cache->value[k]) * m + 49) / 99;
        for (unsigned l = first_line; l <= last_line; ++l)
            attack_release_apply(envelope_at(patch, l, CZ_ENV_DCA), (int)k, target);
    }
    // Lets the next call recognise this result as its own; otherwise it would become the new
    // baseline and rounding would build up.
    cache->reference = *patch;
}

extern "C" {

int cz_env_macro_value(CzEnvMacro* cache, const CzPatch* patch, unsigned which, unsigned line)
{
    // Even a read may refill the cache, when the tone has changed since the last edit.
    return env_analyse(cache, patch, which, line) ? cache->value[which] : 0;
}

void cz_env_macro_edit(CzEnvMacro* cache, CzPatch* patch, unsigned which, unsigned line, int delta)
{
    env_macro_apply(cache, patch, which, line, delta, 0, 1);
}

void cz_env_macro_edit_line(CzEnvMacro* cache, CzPatch* patch, unsigned which, unsigned line, int delta)
{
    if (line > 1) return;
    env_macro_apply(cache, patch, which, line, delta, line, line);
}

int cz_contour_macro_value(CzEnvMacro* cache, const CzPatch* patch, unsigned line, unsigned which)
{
    return contour_analyse(cache, patch, line, which) ? cache->value[which] : 0;
}

void cz_contour_macro_edit(CzEnvMacro* cache, CzPatch* patch, unsigned line, unsigned which, int delta)
{
    if (!contour_analyse(cache, patch, line, which)) return;
    move_value(cache, which, delta);
    restore(patch, cache, line, CZ_ENV_DCW);
    // cz_contour_edit takes a difference, so the target is measured against what the restored
    // envelope shows: a reading of 60 and a value of 72 pass +12.
    if (moved(cache, CZ_CONTOUR_DEPTH))
        cz_contour_edit(patch, line, CZ_ENV_DCW, CZ_LEVEL,
                        cache->value[CZ_CONTOUR_DEPTH] - cz_contour_value(patch, line, CZ_ENV_DCW, CZ_LEVEL));
    if (moved(cache, CZ_CONTOUR_SPEED))
        cz_contour_edit(patch, line, CZ_ENV_DCW, CZ_RATE,
                        cache->value[CZ_CONTOUR_SPEED] - cz_contour_value(patch, line, CZ_ENV_DCW, CZ_RATE));
    cache->reference = *patch;
}

} // extern "C"
