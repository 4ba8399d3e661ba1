// Waveform numbers, key follow and the wave preview of a line.
//
// The waveform word is big-endian: bits 15-13 first cycle's wave code, 12-10
// second cycle's, bit 9 second wave on, bits 8-6 the window both cycles share.
#include "core/cz_state.h"
#include "edit_internal.h"

enum : unsigned {
    SECOND_ON = 1u << 9,
    FIRST_CODE = 7u << 13,
    SECOND_CODE = 7u << 10,
    WINDOW = 7u << 6,
    RESONANCE = 6   // the one wave code shaped by the window
};

static unsigned wave_word(const CzPatch* patch, unsigned line)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(patch) + CZ_OFF_WAVE + line * CZ_LINE_STRIDE;
    return (unsigned)b[0] << 8 | b[1];
}

static void wave_store(CzPatch* patch, unsigned line, unsigned word)
{
    uint8_t* b = reinterpret_cast<uint8_t*>(patch) + CZ_OFF_WAVE + line * CZ_LINE_STRIDE;
    b[0] = (uint8_t)(word >> 8);
    b[1] = (uint8_t)word;
}

static unsigned code_of(unsigned word, unsigned cycle) { return (word >> (cycle ? 10 : 13)) & 7u; }
static unsigned window_of(unsigned word) { return (word >> 6) & 7u; }

extern "C" {

int cz_wave_get(const CzPatch* patch, unsigned line, unsigned cycle)
{
    if (!patch || line > 1 || cycle > 1) return 0;
    unsigned word = wave_word(patch, line);
    if (cycle == 1 && !(word & SECOND_ON)) return CZ_WAVE_NONE;
    // Codes 3 (silent) and 7 (double saw-pulse) have no number on the panel.
    static const uint8_t number[8] = {0, 1, 2, CZ_WAVE_NONE, 3, 4, CZ_WAVE_RESONANCE_I, CZ_WAVE_NONE};
    unsigned code = code_of(word, cycle), window = window_of(word);
    if (code == RESONANCE && window >= 1 && window <= 3) return (int)(window + 4);
    return number[code];
}

void cz_wave_set(CzPatch* patch, unsigned line, unsigned cycle, unsigned number)
{
    if (!patch || line > 1 || cycle > 1 || number > 8) return;
    if (number == CZ_WAVE_NONE && cycle == 0) return;
    unsigned word = wave_word(patch, line);
    if (number == CZ_WAVE_NONE) {
        // A window left behind by a resonance second wave would shape the
        // remaining wave into something the panel cannot show.
        word &= ~SECOND_ON;
        if (code_of(word, 0) != RESONANCE) word &= ~WINDOW;
        wave_store(patch, line, word);
        return;
    }
    static const uint8_t map[9] = {0, 1, 2, 4, 5, 6, 6, 6, 0};
    bool second_was_on = (word & SECOND_ON) != 0;
    if (cycle == 0)
        word = (word & ~FIRST_CODE) | (unsigned)map[number] << 13;
    else
        word = (word & ~SECOND_CODE) | (unsigned)map[number] << 10 | SECOND_ON;
    if (number >= CZ_WAVE_RESONANCE_I) {
        word = (word & ~WINDOW) | (number - 4) << 6;
    } else {
        bool other_shares = code_of(word, 1 - cycle) == RESONANCE && (cycle == 1 || second_was_on);
        if (!other_shares) word &= ~WINDOW;
    }
    wave_store(patch, line, word);
}

void cz_key_set(CzPatch* patch, unsigned line, unsigned which, unsigned value)
{
    if (!patch || line > 1 || which > 1 || value > 9) return;
    uint8_t* key = reinterpret_cast<uint8_t*>(patch) + CZ_OFF_DCA_KEY_AMOUNT - 1 + 2 * which + line * CZ_LINE_STRIDE;
    key[0] = (uint8_t)value;
    key[1] = which ? cz_key_wave[value] : cz_key_amp[value];
}

int16_t cz_wave_preview(const CzPatch* patch, unsigned line, unsigned cycle, unsigned position)
{
    if (!patch || line > 1 || cycle > 1) return 0;
    unsigned word = wave_word(patch, line);
    if (cycle == 1 && !(word & SECOND_ON)) return 0;
    unsigned code = code_of(word, cycle);
    if (code == 3 || code == 7) return 0;
    CzLine shape = {};
    shape.wave[0] = shape.wave[1] = (uint8_t)code;
    shape.window = (uint8_t)window_of(word);
    shape.dca.value = 0x1FC0000;   // amplitude index 508: full level
    shape.dcw.value = 0x2000000;   // depth 512, halfway, so the shape is visible
    shape.dcw_limit = 1024;
    shape.phase = (position & 2047u) << 20;
    return cz_line_sample(&shape, 0);
}

} // extern "C"
