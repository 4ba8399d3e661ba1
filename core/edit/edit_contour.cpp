// Contour of a DCW or DCO envelope: its peak step, with the other steps following.
#include "edit_internal.h"

// Treats a DCW or DCO envelope as a single control: the peak step is read and edited in display
// units through cz_env_edit, then the other steps before the end follow in raw codes. Any other
// selector, or an end byte above 7, reads as 0 and leaves the tone unchanged.
static const uint8_t* contour_envelope(const CzPatch* patch, unsigned line, unsigned envelope)
{
    if (envelope != CZ_ENV_DCW && envelope != CZ_ENV_DCO) return nullptr;
    const uint8_t* e = envelope_at(patch, line, envelope);
    return e && end_usable(e) ? e : nullptr;
}

extern "C" {

int cz_contour_value(const CzPatch* patch, unsigned line, unsigned envelope, int is_rate)
{
    const uint8_t* e = contour_envelope(patch, line, envelope);
    if (!e) return 0;
    return cz_env_value(patch, line, envelope, peak_step(e), is_rate);
}

void cz_contour_edit(CzPatch* patch, unsigned line, unsigned envelope, int is_rate, int delta)
{
    uint8_t* e = const_cast<uint8_t*>(contour_envelope(patch, line, envelope));
    if (!e) return;
    unsigned end = e[0], peak = peak_step(e);
    if (is_rate) {
        int before = (int)rate_value(e, peak);
        cz_env_edit(patch, line, envelope, peak, 1, delta);
        // Measured after the edit, so a clamp at the peak limits the others too: a DCW rate of 110
        // edited by +20 stops at 119, a shift of 9.
        int shift = (int)rate_value(e, peak) - before;
        for (unsigned s = 0; s < end; ++s)
            if (s != peak) add_to_rate(e, s, shift, 127);
        return;
    }
    unsigned before = level_value(e, peak);
    cz_env_edit(patch, line, envelope, peak, 0, delta);
    unsigned after = level_value(e, peak);
    // The peak is the highest step, so scaled levels stay within 0..after.
    for (unsigned s = 0; s < end; ++s) {
        if (s == peak) continue;
        uint8_t& l = level_byte(e, s);
        // When the peak goes from 100 to 50, a 41 becomes 20; the test avoids dividing by a zero
        // peak.
        unsigned scaled = before ? (l & 127u) * after / before : 0;
        l = (uint8_t)((l & 128u) | scaled);
    }
    // Waits until every level is final, because each direction depends on the level before it.
    for (unsigned s = 0; s < end; ++s) direction_update(e, s);
}

} // extern "C"
