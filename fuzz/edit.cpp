// Any sequence of tone-editing calls on any tone: a call with a selector out
// of range, or without a tone, changes nothing and reads 0; a call changes only
// the bytes it is about; a valid tone stays valid; values read back lie in
// their display ranges; and macro edits that return to where they started
// leave the tone byte for byte as it was.
//
// Script (fuzz/script.h): a byte choosing the tone (even: factory tone u16,
// odd: 128 raw bytes), then calls until the input ends, each a byte whose
// value modulo 12 chooses the call; its selectors follow as bytes (mostly in
// range or one past it, Script::selector) and its values as bytes or signed
// bytes. Bit 7 of the call byte passes no tone at all.
#include <cstring>

#include "core/cz_bank.h"
#include "core/cz_edit.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/script.h"

using namespace zandrimo::fuzz;

namespace {

// Byte offsets of a line's envelope: its end byte, and step s's rate at
// end + 1 + 2s and level at end + 2 + 2s.
unsigned envelopeEnd(unsigned line, unsigned envelope)
{
    static const unsigned ends[3] = {CZ_OFF_DCA_END, CZ_OFF_DCW_END, CZ_OFF_DCO_END};
    return ends[envelope] + line * CZ_LINE_STRIDE;
}

const uint8_t* bytesOf(const CzPatch& tone) { return reinterpret_cast<const uint8_t*>(&tone); }

// The bits of each tone byte a call may change.
struct Changes {
    uint8_t bits[CZ_PATCH_SIZE] = {};

    Changes& allow(unsigned at, uint8_t mask = 0xFF)
    {
        bits[at] |= mask;
        return *this;
    }
    Changes& allowEnvelopeSteps(unsigned line, unsigned envelope)
    {
        const unsigned end = envelopeEnd(line, envelope);
        for (unsigned k = end + 1; k <= end + 16; ++k) allow(k);
        return *this;
    }
    void check(const CzPatch& before, const CzPatch& after) const
    {
        for (unsigned k = 0; k < CZ_PATCH_SIZE; ++k)
            FUZZ_CHECK(((bytesOf(before)[k] ^ bytesOf(after)[k]) & ~bits[k]) == 0);
    }
};

struct Editor {
    CzPatch tone;
    CzEnvMacro envMacro{};
    CzEnvMacro contourMacro{};
    Script& in;

    // Display values read back: 0-99, but a DCO level byte above 103 reads up to 123.
    static void inRange(int value, int top = 99) { FUZZ_CHECK(value >= 0 && value <= top); }

    void envelopeStep(bool absent);
    void sustain(bool absent);
    void waves(bool absent);
    void key(bool absent);
    void preview(bool absent);
    void simple(bool absent);
    void contour(bool absent);
    void macroRoundTrip(bool absent, bool contourMacroUsed);
    void macroValues(bool absent);
};

void Editor::envelopeStep(bool absent)
{
    const unsigned line = in.selector(2), envelope = in.selector(3), step = in.selector(8);
    const int isRate = in.byte() & 1;
    const int delta = static_cast<int8_t>(in.byte());
    const bool valid = !absent && line < 2 && envelope < 3 && step < 8;
    CzPatch* record = absent ? nullptr : &tone;
    const CzPatch before = tone;

    const int value = cz_env_value(record, line, envelope, step, isRate);
    cz_env_edit(record, line, envelope, step, isRate, delta);
    if (!valid) {
        FUZZ_CHECK(value == 0);
        FUZZ_CHECK(std::memcmp(&before, &tone, sizeof tone) == 0);
        return;
    }
    inRange(value, envelope == CZ_ENV_DCO && !isRate ? 123 : 99);
    inRange(cz_env_value(&tone, line, envelope, step, isRate));
    const unsigned rate = envelopeEnd(line, envelope) + 1 + 2 * step;
    if (isRate) {
        Changes().allow(rate, 0x7F).check(before, tone);   // the direction bit stays
    } else {
        // The level with its sustain mark kept, and the direction bits of this step and the next.
        Changes c;
        c.allow(rate + 1, 0x7F).allow(rate, 0x80);
        if (step < 7) c.allow(rate + 2, 0x80);
        c.check(before, tone);
    }
}

void Editor::sustain(bool absent)
{
    const unsigned line = in.selector(2), envelope = in.selector(3), step = in.selector(8);
    const CzPatch before = tone;
    cz_env_sustain(absent ? nullptr : &tone, line, envelope, step);
    if (absent || line >= 2 || envelope >= 3 || step >= 8) {
        FUZZ_CHECK(std::memcmp(&before, &tone, sizeof tone) == 0);
        return;
    }
    const unsigned end = envelopeEnd(line, envelope);
    Changes marks;
    for (unsigned s = 0; s < 8; ++s) marks.allow(end + 2 + 2 * s, 0x80);
    marks.check(before, tone);
    int count = 0;
    for (unsigned s = 0; s < 8; ++s) {
        if (!(bytesOf(tone)[end + 2 + 2 * s] & 0x80)) continue;
        ++count;
        FUZZ_CHECK(s < bytesOf(tone)[end]);   // never on or past the end step
    }
    FUZZ_CHECK(count <= 1);
}

void Editor::waves(bool absent)
{
    const unsigned line = in.selector(2), cycle = in.selector(2), number = in.selector(9);
    const CzPatch before = tone;
    CzPatch* record = absent ? nullptr : &tone;
    const int was = cz_wave_get(record, line, cycle);
    cz_wave_set(record, line, cycle, number);
    if (absent || line >= 2 || cycle >= 2) FUZZ_CHECK(was == 0);
    if (absent || line >= 2 || cycle >= 2 || number >= 9 || (number == CZ_WAVE_NONE && cycle == 0)) {
        FUZZ_CHECK(std::memcmp(&before, &tone, sizeof tone) == 0);
        return;
    }
    inRange(was, 8);
    const unsigned word = CZ_OFF_WAVE + line * CZ_LINE_STRIDE;
    Changes().allow(word).allow(word + 1).check(before, tone);
    FUZZ_CHECK(cz_wave_get(&tone, line, cycle) == static_cast<int>(number));
}

void Editor::key(bool absent)
{
    const unsigned line = in.selector(2), which = in.selector(2), value = in.selector(10);
    const CzPatch before = tone;
    cz_key_set(absent ? nullptr : &tone, line, which, value);
    if (absent || line >= 2 || which >= 2 || value >= 10) {
        FUZZ_CHECK(std::memcmp(&before, &tone, sizeof tone) == 0);
        return;
    }
    const unsigned at = (which ? CZ_OFF_DCW_KEY_AMOUNT : CZ_OFF_DCA_KEY_AMOUNT) - 1 + line * CZ_LINE_STRIDE;
    Changes().allow(at).allow(at + 1).check(before, tone);
    FUZZ_CHECK(bytesOf(tone)[at] == value);
    FUZZ_CHECK(bytesOf(tone)[at + 1] == (which ? cz_key_wave[value] : cz_key_amp[value]));
}

void Editor::preview(bool absent)
{
    const unsigned line = in.selector(2), cycle = in.selector(2);
    const unsigned position = in.u16();
    const int sample = cz_wave_preview(absent ? nullptr : &tone, line, cycle, position);
    FUZZ_CHECK(sample >= -4096 && sample <= 4096);
    if (absent || line >= 2 || cycle >= 2) FUZZ_CHECK(sample == 0);
    const unsigned hz = cz_cutoff_hz(in.u32());
    FUZZ_CHECK(hz >= 35 && hz <= 20000);
}

void Editor::simple(bool absent)
{
    const unsigned line = in.selector(2);
    const int isRelease = in.byte() & 1;
    const unsigned action = in.byte();
    const int amount = static_cast<int8_t>(in.byte());
    const CzPatch before = tone;
    CzPatch* record = absent ? nullptr : &tone;
    const int value = cz_simple_env_value(record, line, isRelease);
    const unsigned setTo = static_cast<unsigned>(amount) & 0x7F;
    if (action & 1) cz_simple_env_set(record, line, isRelease, setTo);
    else cz_simple_env_edit(record, line, isRelease, amount);
    if (absent || line >= 2) FUZZ_CHECK(value == 0);
    else inRange(value);
    if (absent || line >= 2 || ((action & 1) && setTo > 99)) {
        FUZZ_CHECK(std::memcmp(&before, &tone, sizeof tone) == 0);
        return;
    }
    inRange(cz_simple_env_value(&tone, line, isRelease));
    Changes().allowEnvelopeSteps(line, CZ_ENV_DCA).check(before, tone);
}

void Editor::contour(bool absent)
{
    const unsigned line = in.selector(2), envelope = in.selector(3);
    const int isRate = in.byte() & 1;
    const int delta = static_cast<int8_t>(in.byte());
    const CzPatch before = tone;
    CzPatch* record = absent ? nullptr : &tone;
    const int value = cz_contour_value(record, line, envelope, isRate);
    cz_contour_edit(record, line, envelope, isRate, delta);
    if (absent || line >= 2 || envelope < 1 || envelope > 2) {
        FUZZ_CHECK(value == 0);
        FUZZ_CHECK(std::memcmp(&before, &tone, sizeof tone) == 0);
        return;
    }
    inRange(value, envelope == CZ_ENV_DCO && !isRate ? 123 : 99);
    Changes().allowEnvelopeSteps(line, envelope).check(before, tone);
}

// A macro edit and its way back, with a cache of its own: the tone comes back
// byte for byte. Edits that the range would clamp are left out.
void Editor::macroRoundTrip(bool absent, bool contourMacroUsed)
{
    const unsigned which = in.selector(2), line = in.selector(2);
    const bool oneLine = in.byte() & 1;
    const int delta = static_cast<int8_t>(in.byte());
    CzEnvMacro fresh{};
    CzPatch* record = absent ? nullptr : &tone;
    const CzPatch before = tone;
    const int value = contourMacroUsed ? cz_contour_macro_value(&fresh, record, line, which)
                                       : cz_env_macro_value(&fresh, record, which, line);
    const bool valid = !absent && which < 2 && line < 2;
    if (!valid) FUZZ_CHECK(value == 0);
    else inRange(value);
    const bool clamps = value + delta < 0 || value + delta > 99;
    for (const int step : {delta, -delta}) {
        if (contourMacroUsed) cz_contour_macro_edit(&fresh, record, line, which, step);
        else if (oneLine) cz_env_macro_edit_line(&fresh, record, which, line, step);
        else cz_env_macro_edit(&fresh, record, which, line, step);
    }
    if (valid) {
        Changes c;
        if (contourMacroUsed) c.allowEnvelopeSteps(line, CZ_ENV_DCW);
        for (unsigned l = 0; l < 2; ++l)
            if (!contourMacroUsed && (!oneLine || l == line)) c.allowEnvelopeSteps(l, CZ_ENV_DCA);
        c.check(before, tone);
    }
    if (!valid || !clamps) FUZZ_CHECK(std::memcmp(&before, &tone, sizeof tone) == 0);
}

// The long-lived caches, used however the script likes (also across lines).
void Editor::macroValues(bool absent)
{
    const unsigned which = in.selector(2), line = in.selector(2);
    const int delta = static_cast<int8_t>(in.byte());
    CzPatch* record = absent ? nullptr : &tone;
    const CzPatch before = tone;
    if (in.byte() & 1) {
        cz_contour_macro_edit(&contourMacro, record, line, which, delta);
        const int value = cz_contour_macro_value(&contourMacro, record, line, which);
        if (absent || which >= 2 || line >= 2) FUZZ_CHECK(value == 0);
        else inRange(value);
    } else {
        cz_env_macro_edit(&envMacro, record, which, line, delta);
        const int value = cz_env_macro_value(&envMacro, record, which, line);
        if (absent || which >= 2 || line >= 2) FUZZ_CHECK(value == 0);
        else inRange(value);
    }
    if (absent || which >= 2 || line >= 2) FUZZ_CHECK(std::memcmp(&before, &tone, sizeof tone) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Script in(data, size);
    Editor e{{}, {}, {}, in};
    if (in.byte() & 1) {
        in.bytes(&e.tone, sizeof e.tone);
    } else if (cz_factory(in.u16() % cz_bank_count, &e.tone) != 0) {
        return 0;
    }

    while (!in.done()) {
        const uint8_t call = in.byte();
        const bool absent = call & 0x80;
        const bool valid = cz_patch_valid(&e.tone);
        switch (call % 12) {
        case 0: case 1: e.envelopeStep(absent); break;
        case 2: e.sustain(absent); break;
        case 3: e.waves(absent); break;
        case 4: e.key(absent); break;
        case 5: e.preview(absent); break;
        case 6: e.simple(absent); break;
        case 7: e.contour(absent); break;
        case 8: e.macroRoundTrip(absent, false); break;
        case 9: e.macroRoundTrip(absent, true); break;
        default: e.macroValues(absent); break;
        }
        FUZZ_CHECK(!valid || cz_patch_valid(&e.tone));
    }
    return 0;
}
