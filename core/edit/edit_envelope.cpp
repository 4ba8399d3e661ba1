// Envelope steps in display units (0-99) and the sustain mark.
#include "edit_internal.h"

// Reads and edits single envelope steps in place inside the tone. Each call finds its envelope
// through envelope_at, which checks the selectors and returns a pointer to the end byte. Values
// are turned into display units, moved and clamped there, then turned back into seven bits, while
// bit 7 is kept or recomputed separately. The offsets are indexed by the envelope selector, so
// their order must match it.
static const unsigned end_offset[3] = {CZ_OFF_DCA_END, CZ_OFF_DCW_END, CZ_OFF_DCO_END};

const uint8_t* envelope_at(const CzPatch* patch, unsigned line, unsigned envelope)
{
    if (!patch || line > 1 || envelope > 2) return nullptr;
    return reinterpret_cast<const uint8_t*>(patch) + end_offset[envelope] + line * CZ_LINE_STRIDE;
}

uint8_t* envelope_at(CzPatch* patch, unsigned line, unsigned envelope)
{
    return const_cast<uint8_t*>(envelope_at(static_cast<const CzPatch*>(patch), line, envelope));
}

int rate_display(unsigned envelope, unsigned r)
{
    switch (envelope) {
    case CZ_ENV_DCA: {
        // DCA rates up to 8 are too slow to matter and all read 0.
        unsigned q = r < 9 ? 0 : r - 8;
        if (q == 0) return 0;
        return q >= 119 ? 99 : (int)(q * 99 / 119 + 1);
    }
    case CZ_ENV_DCW:
        if (r == 0) return 0;
        return r >= 119 ? 99 : (int)(r * 99 / 119 + 1);
    default:
        if (r == 0) return 0;
        return r >= 127 ? 99 : (int)(r * 99 / 127 + 1);
    }
}

// Rounds down where rate_display adds one, so each display value reads back unchanged: DCW 50
// gives code 60, which shows 50. Several codes share one reading, so even an edit by 0 can change
// the byte: a DCA rate of 3 shows 0 and is stored as 8.
unsigned rate_from_display(unsigned envelope, int v)
{
    switch (envelope) {
    case CZ_ENV_DCA: return (unsigned)v * 119 / 99 + 8;
    case CZ_ENV_DCW: return (unsigned)v * 119 / 99;
    default: return (unsigned)v * 127 / 99;
    }
}

int level_display(unsigned envelope, unsigned level)
{
    switch (envelope) {
    case CZ_ENV_DCA: return level < 29 ? 0 : (int)level - 28;
    case CZ_ENV_DCW:
        if (level == 0) return 0;
        // (level * 817 443) >> 20 is level * 99 / 127 with the CZ's own rounding.
        return level == 127 ? 99 : (int)((level * 817443u) >> 20) + 1;
    // Raw 64 to 67 show the same 60 to 63 as the codes below them, and level_from_display does not
    // produce them: a 65 edited by 0 is stored as 61.
    default: return level < 64 ? (int)level : (int)level - 4;
    }
}

// Level byte for a display value v in 0-99.
static unsigned level_from_display(unsigned envelope, int v)
{
    switch (envelope) {
    case CZ_ENV_DCA: return v == 0 ? 0 : (unsigned)v + 28;
    // 662 / 65536 lies just above 1 / 99, so 99 reaches the full 127 instead of being cut to 126.
    case CZ_ENV_DCW: return ((unsigned)v * 127 * 662) >> 16;
    // Fine pitch steps stop at 63; the coarse range shown as 64-99 is stored from 68 on.
    default: return v < 64 ? (unsigned)v : (unsigned)v + 4;
    }
}

void direction_update(uint8_t* e, unsigned step)
{
    // Equal levels count as not falling, and step 0 can never fall because it is compared with 0.
    unsigned before = step == 0 ? 0 : level_value(e, step - 1);
    uint8_t& r = rate_byte(e, step);
    r = (uint8_t)((r & 127u) | (level_value(e, step) < before ? 128u : 0u));
}

void add_to_rate(uint8_t* e, unsigned step, int delta, int limit)
{
    uint8_t& r = rate_byte(e, step);
    r = (uint8_t)((r & 128u) | (unsigned)offset_clamped((int)(r & 127u), delta, 0, limit));
}

unsigned peak_step(const uint8_t* e)
{
    unsigned end = e[0], peak = 0;
    // The second bound keeps the scan inside the eight stored steps whatever the end byte holds;
    // the strict comparison below keeps the first of equal peaks.
    for (unsigned s = 1; s < end && s < 8; ++s)
        if (level_value(e, s) > level_value(e, peak)) peak = s;
    return peak;
}

extern "C" {

int cz_env_value(const CzPatch* patch, unsigned line, unsigned envelope, unsigned step, int is_rate)
{
    const uint8_t* e = envelope_at(patch, line, envelope);
    if (!e || step > 7) return 0;
    return is_rate ? rate_display(envelope, rate_value(e, step)) : level_display(envelope, level_value(e, step));
}

void cz_env_edit(CzPatch* patch, unsigned line, unsigned envelope, unsigned step, int is_rate, int delta)
{
    uint8_t* e = envelope_at(patch, line, envelope);
    if (!e || step > 7) return;
    if (is_rate) {
        int v = offset_clamped(rate_display(envelope, rate_value(e, step)), delta, 0, 99);
        uint8_t& r = rate_byte(e, step);
        r = (uint8_t)((r & 128u) | rate_from_display(envelope, v));
        return;
    }
    int v = offset_clamped(level_display(envelope, level_value(e, step)), delta, 0, 99);
    uint8_t& l = level_byte(e, step);
    l = (uint8_t)((l & 128u) | level_from_display(envelope, v));
    direction_update(e, step);
    // The next step's direction was relative to the old level: with levels 50 and 60, raising the
    // first to 70 makes the second a falling step.
    if (step < 7) direction_update(e, step + 1);
}

void cz_env_sustain(CzPatch* patch, unsigned line, unsigned envelope, unsigned step)
{
    uint8_t* e = envelope_at(patch, line, envelope);
    if (!e || step > 7) return;
    // Read before the loop clears all marks, so that a second call on the same step removes the
    // mark. At most one mark remains, and a step at or past the end only clears.
    bool was_set = sustain_marked(e, step);
    for (unsigned s = 0; s < 8; ++s) level_byte(e, s) &= 127u;
    if (!was_set && step < e[0]) level_byte(e, step) |= 128u;
}

int cz_env_sustain_step(const CzPatch* patch, unsigned line, unsigned envelope)
{
    const uint8_t* e = envelope_at(patch, line, envelope);
    if (!e) return -1;
    for (unsigned s = 0; s < 8; ++s)
        if (sustain_marked(e, s)) return (int)s;
    return -1;
}

void cz_env_sustain_set(CzPatch* patch, unsigned line, unsigned envelope, int step)
{
    uint8_t* e = envelope_at(patch, line, envelope);
    if (!e || step < -1 || step > 7) return;
    for (unsigned s = 0; s < 8; ++s) level_byte(e, s) &= 127u;
    // Unlike cz_env_sustain this does not toggle: -1, or a step not before the end, leaves the
    // envelope without a mark.
    if (step >= 0 && step < e[0]) level_byte(e, (unsigned)step) |= 128u;
}

// As the voice plays it: an end byte above 7 would lead outside the envelope.
int cz_env_end(const CzPatch* patch, unsigned line, unsigned envelope)
{
    const uint8_t* e = envelope_at(patch, line, envelope);
    if (!e) return 0;
    return e[0] > 7 ? 7 : e[0];
}

void cz_env_end_set(CzPatch* patch, unsigned line, unsigned envelope, unsigned step)
{
    uint8_t* e = envelope_at(patch, line, envelope);
    if (!e || step > 7) return;
    // Steps past the new end keep their bytes, so raising the end again brings them back.
    e[0] = (uint8_t)step;
}

} // extern "C"
