// Reading the bank source: tones, rule sets and generated variations.
#include "bank_source.h"

#include "core/cz_edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>

namespace banktool {

// Indexed by category number. The order is shared with the wanted counts and the ROM categories in
// checkBank, so a category cannot be moved here alone; 0 is no category a tone can name.
const char* const categoryNames[9] = {"",        "Drums", "Synths", "Keys",   "Mallets",
                                      "Strings", "Bass",  "Winds",  "Effects"};

namespace {

using Words = std::vector<std::string>;

// Ends reading at the first error. Being noreturn, it lets functions that return a value finish
// with a call to it instead of a return.
[[noreturn]] void fail(const std::string& where, const std::string& message)
{
    throw SourceError(where + ": " + message);
}

// ---- display units to bytes --------------------------------------------------

enum : int {
    // Byte offsets into a tone's head, except MOD_BITS, which is a mask. The gaps at 6, 9 and 12
    // are the 16-bit values that storeVibrato derives from the delay, rate and depth bytes before
    // them.
    HEAD_LINE_OCTAVE = 0,
    HEAD_DETUNE_SIGN = 1,
    HEAD_DETUNE_FINE = 2,
    HEAD_DETUNE_NOTE = 3,
    HEAD_VIBRATO_WAVE = 4,
    HEAD_VIBRATO_DELAY = 5,
    HEAD_VIBRATO_RATE = 8,
    HEAD_VIBRATO_DEPTH = 11,
    MOD_BITS = 0x3C          // bits 5-2 of the low byte of line 1's waveword
};

// A view of the same bytes, not a copy: what the cz_ functions change through it is changed in the
// tone. It relies on CzPatch having exactly the byte layout of the 128-byte tone.
CzPatch* asPatch(ToneBytes& t) { return reinterpret_cast<CzPatch*>(t.data()); }
const CzPatch* asPatch(const ToneBytes& t) { return reinterpret_cast<const CzPatch*>(t.data()); }

// Low byte first whatever the host's byte order, since the tone's bytes are stored as they are.
void put16(ToneBytes& t, int offset, uint16_t value)
{
    t[offset] = (uint8_t)(value & 0xFF);
    t[offset + 1] = (uint8_t)(value >> 8);
}

// Offset of an envelope's end byte e, which holds the number of its last step. Step s follows as a
// pair, the rate at e + 1 + 2s and the level at e + 2 + 2s with bit 7 marking sustain, so an
// envelope takes 17 bytes. The table order must match the envelope numbers used by applyStatement.
unsigned endOffset(unsigned line, unsigned envelope)
{
    static const unsigned offsets[3] = {CZ_OFF_DCA_END, CZ_OFF_DCW_END, CZ_OFF_DCO_END};
    return offsets[envelope] + line * CZ_LINE_STRIDE;
}

// The line blocks that sound in a tone's line mode.
std::vector<unsigned> soundingBlocks(const ToneBytes& t)
{
    // Mode 2 is 1+1', where both voices come from block 0, so block 1 is silent there just as in
    // mode 0; only mode 3 sounds both blocks.
    switch (t[HEAD_LINE_OCTAVE] & 3) {
    case 0: return {0};
    case 1: return {1};
    case 2: return {0};
    default: return {0, 1};
    }
}

// ---- words ---------------------------------------------------------------------

struct Line {
    // File name and line number, put in front of an error message.
    std::string where;
    Words words;
};

// Splits a line into words: quoted names stay whole (quotes kept as the first
// character), ';', ':' and ',' are words of their own, '#' starts a comment.
Words splitWords(const std::string& text, const std::string& where)
{
    // Quotes are handled before the other separators, so '#', ';' or ',' inside a name are plain
    // characters. The word keeps the opening quote and drops the closing one, which is how isName
    // later tells a tone called "end" from the keyword end.
    Words words;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') break;
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '"') {
            const size_t close = text.find('"', i + 1);
            if (close == std::string::npos) fail(where, "name without closing quote");
            words.push_back(text.substr(i, close - i));
            i = close + 1;
        } else if (c == ';' || c == ':' || c == ',') {
            words.push_back(std::string(1, c));
            ++i;
        } else {
            size_t j = i;
            while (j < text.size() && !std::strchr(" \t\r#\";:,", text[j])) ++j;
            words.push_back(text.substr(i, j - i));
            i = j;
        }
    }
    return words;
}

bool isName(const std::string& w) { return !w.empty() && w[0] == '"'; }

std::string nameOf(const std::string& w, const std::string& where)
{
    if (!isName(w)) fail(where, "expected a quoted name, found '" + w + "'");
    return w.substr(1);
}

// Takes an optional sign and at most six digits, so std::stoi can neither throw nor overflow on
// what gets through. The value is set only when the result is true.
bool parseInt(const std::string& w, int& value)
{
    if (w.empty()) return false;
    size_t i = (w[0] == '+' || w[0] == '-') ? 1 : 0;
    if (i == w.size()) return false;
    for (size_t k = i; k < w.size(); ++k)
        if (w[k] < '0' || w[k] > '9' || k - i > 5) return false;
    value = std::stoi(w);
    return true;
}

// The range tests come after parseInt in the condition, so v is not read when the word was no
// number.
int number(const std::string& w, int low, int high, const std::string& what, const std::string& where)
{
    int v;
    if (!parseInt(w, v) || v < low || v > high)
        fail(where, what + " must be " + std::to_string(low) + " to " + std::to_string(high) + ", found '" + w + "'");
    return v;
}

// A value written as "+n" or "-n" is a change, anything else a new value.
struct Amount {
    bool relative;
    int value;
};

// The sign decides, not the size: with a high of 99, "5" sets 5, "+5" adds 5 and "-5" takes 5
// away. A negative new value therefore cannot be written.
Amount amount(const std::string& w, int high, const std::string& what, const std::string& where)
{
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) return {true, number(w, -high, high, what, where)};
    return {false, number(w, 0, high, what, where)};
}

int category(const std::string& w, const std::string& where)
{
    for (int c = 1; c <= 8; ++c)
        if (w == categoryNames[c]) return c;
    fail(where, "unknown category '" + w + "' (Drums, Synths, Keys, Mallets, Strings, Bass, Winds, Effects)");
}

void checkName(const std::string& name, const std::string& where)
{
    if (name.size() < 2 || name.size() > 23) fail(where, "name \"" + name + "\" must have 2 to 23 characters");
    // Bytes above 0x7F are refused whether char is signed or not: signed they are negative and
    // fail the first test, unsigned they fail the second.
    for (char c : name)
        if (c < 0x20 || c > 0x7E) fail(where, "name \"" + name + "\" has a character that is not printable ASCII");
}

// ---- statements -------------------------------------------------------------------

void expectCount(const Words& w, size_t count, const std::string& usage, const std::string& where)
{
    // The count includes the statement's own word, so "octave +1" counts as 2.
    if (w.size() != count) fail(where, "expected: " + usage);
}

// The index into modes is the value of the two low bits. soundingBlocks reads them back, so a
// lines statement changes which blocks a later unnumbered wave, key or envelope statement reaches;
// put it before those.
void setLines(ToneBytes& t, const Words& w, const std::string& where)
{
    expectCount(w, 2, "lines 1 | 2 | 1+1' | 1+2'", where);
    static const char* const modes[4] = {"1", "2", "1+1'", "1+2'"};
    for (int m = 0; m < 4; ++m) {
        if (w[1] == modes[m]) {
            t[HEAD_LINE_OCTAVE] = (uint8_t)((t[HEAD_LINE_OCTAVE] & ~3) | m);
            return;
        }
    }
    fail(where, "line mode must be 1, 2, 1+1' or 1+2'");
}

void setOctave(ToneBytes& t, const Words& w, const std::string& where)
{
    expectCount(w, 2, "octave -1 | 0 | +1", where);
    const int o = number(w[1], -1, 1, "octave", where);
    // Keeps the line mode in bits 0-1 and replaces the rest of the byte: bit 2 is an octave up,
    // bit 3 an octave down, and neither is set for 0.
    t[HEAD_LINE_OCTAVE] = (uint8_t)((t[HEAD_LINE_OCTAVE] & 3) | (o > 0 ? 4 : o < 0 ? 8 : 0));
}

// The sign is a word of its own, so "detune + 1 2 30" has five words and "+1 2 30" is refused.
// That example stores sign 0, note 1 * 12 + 2 = 14 and fine 128 from detuneFine.
void setDetune(ToneBytes& t, const Words& w, const std::string& where)
{
    if (w.size() == 2 && w[1] == "off") {
        t[HEAD_DETUNE_SIGN] = t[HEAD_DETUNE_FINE] = t[HEAD_DETUNE_NOTE] = 0;
        return;
    }
    const std::string usage = "detune +|- octave(0-3) note(0-11) fine(0-60)";
    expectCount(w, 5, usage, where);
    if (w[1] != "+" && w[1] != "-") fail(where, "expected: " + usage);
    const int octave = number(w[2], 0, 3, "detune octave", where);
    const int note = number(w[3], 0, 11, "detune note", where);
    const int fine = number(w[4], 0, 60, "detune fine", where);
    t[HEAD_DETUNE_SIGN] = w[1] == "-" ? 1 : 0;
    t[HEAD_DETUNE_NOTE] = (uint8_t)(octave * 12 + note);
    t[HEAD_DETUNE_FINE] = detuneFine(fine);
}

uint8_t vibratoWave(const std::string& w, const std::string& where)
{
    if (w == "tri") return 0x08;
    if (w == "up") return 0x20;
    if (w == "down") return 0x04;
    if (w == "square") return 0x02;
    fail(where, "vibrato wave must be tri, up, down or square");
}

// The one place that writes the vibrato bytes, so the 0-99 settings and the 16-bit values computed
// from them cannot drift apart. soundOf counts on this when it ignores the three settings.
void storeVibrato(ToneBytes& t, uint8_t wave, int delay, int rate, int depth)
{
    t[HEAD_VIBRATO_WAVE] = wave;
    t[HEAD_VIBRATO_DELAY] = (uint8_t)delay;
    put16(t, 6, vibratoDelayTime(delay));
    t[HEAD_VIBRATO_RATE] = (uint8_t)rate;
    put16(t, 9, vibratoRateStep(rate));
    t[HEAD_VIBRATO_DEPTH] = (uint8_t)depth;
    put16(t, 12, vibratoDepthScale(depth));
}

// Starts from the values the tone already has, so the three-word forms change one field and leave
// the others. A wave byte still 0 becomes triangle, as no named wave has the code 0.
void setVibrato(ToneBytes& t, const Words& w, const std::string& where)
{
    uint8_t wave = t[HEAD_VIBRATO_WAVE] ? t[HEAD_VIBRATO_WAVE] : 0x08;
    int delay = t[HEAD_VIBRATO_DELAY], rate = t[HEAD_VIBRATO_RATE], depth = t[HEAD_VIBRATO_DEPTH];
    if (w.size() == 2 && w[1] == "off") {
        storeVibrato(t, 0x08, 0, 0, 0);
        return;
    }
    if (w.size() == 5) {
        wave = vibratoWave(w[1], where);
        delay = number(w[2], 0, 99, "vibrato delay", where);
        rate = number(w[3], 0, 99, "vibrato rate", where);
        depth = number(w[4], 0, 99, "vibrato depth", where);
    } else if (w.size() == 3 && w[1] == "wave") {
        wave = vibratoWave(w[2], where);
    } else if (w.size() == 3 && (w[1] == "delay" || w[1] == "rate" || w[1] == "depth")) {
        int& field = w[1] == "delay" ? delay : w[1] == "rate" ? rate : depth;
        const Amount a = amount(w[2], 99, "vibrato " + w[1], where);
        // A change stops at the ends of the range instead of failing: depth 95 with +10 gives 99.
        // A new value out of range has already been refused by amount.
        field = std::clamp(a.relative ? field + a.value : a.value, 0, 99);
    } else {
        fail(where, "expected: vibrato tri|up|down|square delay rate depth, vibrato off, "
                    "or vibrato wave|delay|rate|depth value");
    }
    storeVibrato(t, wave, delay, rate, depth);
}

// Replaces the whole modulation setting rather than adding to it: "ring subtract" gives 0x20 |
// 0x04 = 0x24, and a later "pm" leaves only 0x10.
void setModulation(ToneBytes& t, const Words& w, const std::string& where)
{
    if (w.size() < 2) fail(where, "expected: modulation off | ring | noise | pm | subtract ...");
    uint8_t bits = 0;
    for (size_t k = 1; k < w.size(); ++k) {
        const std::string& m = w[k];
        // off counts only when it stands alone; next to another word it has no bit and is refused
        // below.
        if (m == "off" && w.size() == 2) break;
        uint8_t bit = m == "ring" ? 0x20 : m == "pm" ? 0x10 : m == "noise" ? 0x18 : m == "subtract" ? 0x04 : 0;
        if (!bit) fail(where, "unknown modulation '" + m + "' (off, ring, noise, pm, subtract)");
        // Noise is 0x18 and contains the pm bit 0x10, so both together would be read back as noise
        // alone. The test also refuses either of them written twice.
        if ((bit & 0x18) && (bits & 0x18)) fail(where, "pm and noise exclude each other");
        bits |= bit;
    }
    t[15] = (uint8_t)((t[15] & ~MOD_BITS) | bits);
}

// The position in the list is the wave number handed to cz_wave_set. setWaves takes numbers from
// CZ_WAVE_RESONANCE_I up as resonance waves, so the three reso names have to stay last.
int waveNumber(const std::string& w, const std::string& where)
{
    static const char* const names[8] = {"saw", "square", "pulse", "dsine", "sawpulse", "reso1", "reso2", "reso3"};
    for (int n = 0; n < 8; ++n)
        if (w == names[n]) return n;
    fail(where, "unknown wave '" + w + "' (saw, square, pulse, dsine, sawpulse, reso1, reso2, reso3)");
}

void setWaves(ToneBytes& t, unsigned line, const Words& w, const std::string& where)
{
    if (w.size() != 2 && w.size() != 3) fail(where, "expected: wave first [second]");
    const int first = waveNumber(w[1], where);
    const int second = w.size() == 3 ? waveNumber(w[2], where) : CZ_WAVE_NONE;
    // "reso1 reso1" and "saw reso2" pass, "reso1 reso2" fails. The test against CZ_WAVE_NONE lets
    // a resonance wave stand alone.
    if (first >= CZ_WAVE_RESONANCE_I && second >= CZ_WAVE_RESONANCE_I && second != CZ_WAVE_NONE && first != second)
        fail(where, "two resonance waves share one window, so they must be the same");
    // Built from an empty word, so nothing of an earlier wave pair is left behind;
    // the modulation bits are line 1's and stay.
    const unsigned offset = CZ_OFF_WAVE + line * CZ_LINE_STRIDE;
    // Saved before both bytes are zeroed and put back after the waves are set; without this a wave
    // statement after a modulation statement would switch the modulation off.
    const uint8_t mod = (uint8_t)(t[offset + 1] & MOD_BITS);
    t[offset] = 0;
    t[offset + 1] = 0;
    cz_wave_set(asPatch(t), line, 0, (unsigned)first);
    if (second != CZ_WAVE_NONE) cz_wave_set(asPatch(t), line, 1, (unsigned)second);
    t[offset + 1] |= mod;
}

void setKeys(ToneBytes& t, unsigned line, const Words& w, const std::string& where)
{
    expectCount(w, 3, "key dca(0-9) dcw(0-9)", where);
    cz_key_set(asPatch(t), line, CZ_KEY_DCA, (unsigned)number(w[1], 0, 9, "DCA key follow", where));
    cz_key_set(asPatch(t), line, CZ_KEY_DCW, (unsigned)number(w[2], 0, 9, "DCW key follow", where));
}

struct Step {
    int rate;
    int level;
    bool sustain;
};

// Reads "60/80s" as rate 60, level 80 with sustain. On a false result the step may be half filled,
// so callers must not use it.
bool parseStep(const std::string& w, Step& step)
{
    const size_t slash = w.find('/');
    if (slash == std::string::npos) return false;
    std::string level = w.substr(slash + 1);
    step.sustain = !level.empty() && level.back() == 's';
    if (step.sustain) level.pop_back();
    int r, l;
    if (!parseInt(w.substr(0, slash), r) || !parseInt(level, l)) return false;
    // parseInt accepts signs, and a negative number would pass the upper limits below. level[0]
    // exists here because parseInt refuses an empty word.
    if (w[0] == '+' || w[0] == '-' || level[0] == '+' || level[0] == '-') return false;
    step.rate = r;
    step.level = l;
    return r <= 99 && l <= 99;
}

// Zeroes the steps behind the end step: with an end byte of 2, steps 3 to 7. checkBank compares
// tones byte by byte, so leftovers in unused steps would make two tones that sound alike look
// different. With an end byte of 7 there is nothing to clear.
void clearAfterEnd(ToneBytes& t, unsigned line, unsigned envelope)
{
    const unsigned e = endOffset(line, envelope);
    for (unsigned s = t[e] + 1u; s < 8; ++s) t[e + 1 + 2 * s] = t[e + 2 + 2 * s] = 0;
}

// A whole envelope: its steps in order, the last one being the end step.
void setEnvelope(ToneBytes& t, unsigned line, unsigned envelope, const Words& w, const std::string& where)
{
    // Word 0 is the statement's name, so a bare "dca" has a count of 0 and fails here.
    const size_t count = w.size() - 1;
    if (count < 1 || count > 8) fail(where, "an envelope has 1 to 8 steps");
    std::vector<Step> steps(count);
    int sustain = -1;
    for (size_t s = 0; s < count; ++s) {
        if (!parseStep(w[s + 1], steps[s])) fail(where, "step '" + w[s + 1] + "' is not rate/level (0-99, 's' marks sustain)");
        if (steps[s].sustain) {
            if (sustain >= 0) fail(where, "an envelope has at most one sustain step");
            if (s + 1 == count) fail(where, "the end step cannot sustain");
            sustain = (int)s;
        }
    }
    const unsigned e = endOffset(line, envelope);
    // All 17 bytes go, the end byte and eight rate/level pairs, so no step or sustain mark of the
    // earlier envelope survives. The end byte is then the last step's number: three steps store 2.
    for (unsigned k = 0; k <= 16; ++k) t[e + k] = 0;
    t[e] = (uint8_t)(count - 1);
    CzPatch* p = asPatch(t);
    for (unsigned s = 0; s < count; ++s) cz_env_set(p, line, envelope, s, CZ_LEVEL, steps[s].level);
    for (unsigned s = 0; s < count; ++s) cz_env_set(p, line, envelope, s, CZ_RATE, steps[s].rate);
    if (sustain >= 0) cz_env_sustain(p, line, envelope, (unsigned)sustain);
    clearAfterEnd(t, line, envelope);
}

// Changes the steps up to and including the end step by the same amount, either all their rates or
// the levels that are not 0. Once a level is 0, a later "+n" does not raise it again.
void shiftEnvelope(ToneBytes& t, unsigned line, unsigned envelope, bool rates, int delta)
{
    const unsigned end = t[endOffset(line, envelope)];
    CzPatch* p = asPatch(t);
    for (unsigned s = 0; s <= end; ++s) {
        // Levels of 0 are where the envelope starts or rests; they stay there.
        if (!rates && cz_env_value(p, line, envelope, s, CZ_LEVEL) == 0) continue;
        cz_env_edit(p, line, envelope, s, rates ? CZ_RATE : CZ_LEVEL, delta);
    }
    clearAfterEnd(t, line, envelope);
}

// The second word picks the form. Anything that is not a keyword is taken as a list of steps, so a
// misspelt keyword is reported as a step that is not rate/level.
void envelopeStatement(ToneBytes& t, unsigned line, unsigned envelope, const Words& w, const std::string& where)
{
    CzPatch* p = asPatch(t);
    // The conditional yields a temporary string, which the reference keeps alive to the end of the
    // function.
    const std::string& what = w.size() > 1 ? w[1] : std::string();
    const unsigned end = t[endOffset(line, envelope)];
    if (what == "level" || what == "rate") {
        expectCount(w, 3, w[0] + " " + what + " +n|-n", where);
        const Amount a = amount(w[2], 99, what + " change", where);
        if (!a.relative) fail(where, what + " takes a change, +n or -n");
        shiftEnvelope(t, line, envelope, what == "rate", a.value);
    } else if (what == "step") {
        expectCount(w, 4, w[0] + " step s rate/level", where);
        const int s = number(w[2], 0, (int)end, "step (up to the end step)", where);
        Step step;
        // A sustain mark is refused here because it has a statement of its own, which keeps it to
        // one step per envelope.
        if (!parseStep(w[3], step) || step.sustain) fail(where, "step '" + w[3] + "' is not rate/level (0-99)");
        cz_env_set(p, line, envelope, (unsigned)s, CZ_LEVEL, step.level);
        cz_env_set(p, line, envelope, (unsigned)s, CZ_RATE, step.rate);
        clearAfterEnd(t, line, envelope);
    } else if (what == "sustain") {
        expectCount(w, 3, w[0] + " sustain step | none", where);
        const unsigned e = endOffset(line, envelope);
        // Bit 7 is taken off every level first, so moving the sustain point leaves a single mark
        // and "none" leaves no mark at all.
        for (unsigned s = 0; s < 8; ++s) t[e + 2 + 2 * s] &= 0x7F;
        // The end step cannot sustain, hence end - 1: with four steps the end byte is 3 and steps
        // 0 to 2 are allowed. A one-step envelope accepts only "none".
        if (w[2] != "none") cz_env_sustain(p, line, envelope, (unsigned)number(w[2], 0, (int)end - 1, "sustain step", where));
    } else if (what == "attack" || what == "release") {
        if (envelope != CZ_ENV_DCA) fail(where, what + " belongs to the DCA");
        expectCount(w, 3, w[0] + " " + what + " time(0-99) | +n | -n", where);
        const Amount a = amount(w[2], 99, what, where);
        const int which = what == "release" ? CZ_RELEASE : CZ_ATTACK;
        // The same word takes both forms: "release +10" changes the present time, "release 10"
        // replaces it.
        if (a.relative)
            cz_simple_env_edit(p, line, which, a.value);
        else
            cz_simple_env_set(p, line, which, (unsigned)a.value);
        clearAfterEnd(t, line, envelope);
    } else if (what == "depth" || what == "speed") {
        if (envelope == CZ_ENV_DCA) fail(where, what + " belongs to the DCW and DCO");
        expectCount(w, 3, w[0] + " " + what + " +n|-n", where);
        const Amount a = amount(w[2], 99, what + " change", where);
        if (!a.relative) fail(where, what + " takes a change, +n or -n");
        cz_contour_edit(p, line, envelope, what == "speed" ? CZ_RATE : CZ_LEVEL, a.value);
        clearAfterEnd(t, line, envelope);
    } else {
        setEnvelope(t, line, envelope, w, where);
    }
}

// "dca1", "wave2", "key": the statement's subject and the line blocks it affects.
bool lineStatement(const std::string& word, const std::string& subject, const ToneBytes& t,
                   std::vector<unsigned>& lines)
{
    // "dca" reaches the blocks that sound, "dca1" block 0 and "dca2" block 1, even where the line
    // mode leaves that block silent. "dca3" or "dcax" is no match, so the caller goes on and in
    // the end reports an unknown statement.
    if (word.compare(0, subject.size(), subject) != 0) return false;
    const std::string rest = word.substr(subject.size());
    if (rest.empty()) lines = soundingBlocks(t);
    else if (rest == "1") lines = {0};
    else if (rest == "2") lines = {1};
    else return false;
    return true;
}

// Applies one statement to the tone as the earlier ones left it, so their order matters. w must
// hold at least one word; statements sees to that by dropping empty lists.
void applyStatement(ToneBytes& t, const Words& w, const std::string& where)
{
    const std::string& head = w[0];
    std::vector<unsigned> lines;
    if (head == "lines") return setLines(t, w, where);
    if (head == "octave") return setOctave(t, w, where);
    if (head == "detune") return setDetune(t, w, where);
    if (head == "vibrato") return setVibrato(t, w, where);
    if (head == "modulation") return setModulation(t, w, where);
    if (lineStatement(head, "wave", t, lines)) {
        for (unsigned l : lines) setWaves(t, l, w, where);
        return;
    }
    if (lineStatement(head, "key", t, lines)) {
        for (unsigned l : lines) setKeys(t, l, w, where);
        return;
    }
    // The index is passed on as the envelope number, so the order must agree with endOffset and
    // with CZ_ENV_DCA and its companions.
    static const char* const envelopes[3] = {"dca", "dcw", "dco"};
    for (unsigned e = 0; e < 3; ++e) {
        if (lineStatement(head, envelopes[e], t, lines)) {
            for (unsigned l : lines) envelopeStatement(t, l, e, w, where);
            return;
        }
    }
    fail(where, "unknown statement '" + head + "'");
}

// Splits words at ';' into statements.
std::vector<Words> statements(const Words& words, size_t from)
{
    // Begins with one empty statement so that back() is valid from the first word. Stray or
    // trailing ';' leave empty ones, which are removed at the end.
    std::vector<Words> list(1);
    for (size_t k = from; k < words.size(); ++k) {
        if (words[k] == ";") list.emplace_back();
        else list.back().push_back(words[k]);
    }
    list.erase(std::remove_if(list.begin(), list.end(), [](const Words& s) { return s.empty(); }), list.end());
    return list;
}

// ---- the reader -------------------------------------------------------------------

struct Rule {
    std::string pattern;    // the new name, '%' standing for the base tone's name
    int category;           // 0: the base tone's
    // Split into words when the rule is read but applied only by generate, so a wrong statement in
    // a rule set that is not used goes unreported.
    std::vector<Words> statements;
    std::string where;
};

// Walks the lines of the whole source once, top to bottom. Each item handler takes the index of
// its first line and returns the index after its last, so it decides itself how many lines it
// uses. A name must be defined above the line that uses it, and the order of tones is the order in
// the bank.
class Reader {
public:
    std::vector<SourceTone> tones;

    void read(const std::vector<Line>& lines)
    {
        for (size_t i = 0; i < lines.size();) i = item(lines, i);
    }

private:
    // Indexes rather than pointers, because tones moves its elements when it grows. When a name is
    // used twice, the later tone takes it over for the lines that follow.
    std::map<std::string, size_t> lastByName;
    std::map<std::string, std::vector<Rule>> rules;

    void add(SourceTone tone)
    {
        checkName(tone.name, tone.where);
        // Set before the push, while size() is still the index the new tone is about to get.
        lastByName[tone.name] = tones.size();
        tones.push_back(std::move(tone));
    }

    // The reference points into tones and dies with the next add, so callers copy what they need
    // before adding.
    const SourceTone& find(const std::string& name, const std::string& where) const
    {
        auto it = lastByName.find(name);
        if (it == lastByName.end()) fail(where, "no tone named \"" + name + "\" before this line");
        return tones[it->second];
    }

    size_t item(const std::vector<Line>& lines, size_t i)
    {
        const Words& w = lines[i].words;
        const std::string& where = lines[i].where;
        if (w[0] == "tone") return tone(lines, i);
        if (w[0] == "rules") return ruleSet(lines, i);
        if (w[0] == "generate") return generate(lines, i);
        fail(where, "expected tone, rules or generate, found '" + w[0] + "'");
    }

    // tone "Name" Category [from "Other"] (: statements | block ... end)
    size_t tone(const std::vector<Line>& lines, size_t i)
    {
        const Words& w = lines[i].words;
        const std::string& where = lines[i].where;
        if (w.size() < 3) fail(where, "expected: tone \"Name\" Category [from \"Other\"]");
        SourceTone t;
        t.name = nameOf(w[1], where);
        t.category = category(w[2], where);
        t.where = where;
        size_t k = 3;
        if (k < w.size() && w[k] == "from") {
            if (k + 1 >= w.size()) fail(where, "from needs a tone name");
            // Only the sound is taken over; name and category are always the new tone's own. The
            // tone is not added yet, so from with its own name finds an earlier tone of that name
            // or fails.
            t.bytes = find(nameOf(w[k + 1], where), where).bytes;
            k += 2;
        }
        // With a colon the tone is complete on this line and takes no end.
        if (k < w.size() && w[k] == ":") {
            for (const Words& s : statements(w, k + 1)) applyStatement(t.bytes, s, where);
            add(std::move(t));
            return i + 1;
        }
        if (k != w.size()) fail(where, "unexpected '" + w[k] + "' after the tone's heading");
        // w and where still refer to the heading while i moves on, so a missing end is reported at
        // the tone that lacks it. Errors inside the block carry their own line.
        for (++i; i < lines.size(); ++i) {
            if (lines[i].words[0] == "end" && lines[i].words.size() == 1) {
                add(std::move(t));
                return i + 1;
            }
            for (const Words& s : statements(lines[i].words, 0)) applyStatement(t.bytes, s, lines[i].where);
        }
        fail(where, "tone \"" + t.name + "\" has no end");
    }

    // rules name / "Pattern %" [Category] : statements / ... / end
    size_t ruleSet(const std::vector<Line>& lines, size_t i)
    {
        const Words& w = lines[i].words;
        if (w.size() != 2 || isName(w[1])) fail(lines[i].where, "expected: rules name");
        if (rules.count(w[1])) fail(lines[i].where, "rules " + w[1] + " are already defined");
        // A reference into a std::map stays valid while the set is filled. The name is taken from
        // here on, which is why a second set of the same name is refused.
        std::vector<Rule>& set = rules[w[1]];
        for (++i; i < lines.size(); ++i) {
            const Words& r = lines[i].words;
            const std::string& where = lines[i].where;
            if (r[0] == "end" && r.size() == 1) {
                if (set.empty()) fail(where, "a rule set needs at least one rule");
                return i + 1;
            }
            Rule rule;
            rule.pattern = nameOf(r[0], where);
            rule.where = where;
            // generate replaces the '%' without looking again; a pattern without one would make
            // std::string::replace throw.
            if (rule.pattern.find('%') == std::string::npos) fail(where, "a rule's name needs '%' for the base tone's name");
            size_t k = 1;
            rule.category = 0;
            if (k < r.size() && r[k] != ":") rule.category = category(r[k++], where);
            if (k >= r.size() || r[k] != ":") fail(where, "expected: \"Name %\" [Category] : statements");
            rule.statements = statements(r, k + 1);
            set.push_back(std::move(rule));
        }
        fail(lines.back().where, "rules " + w[1] + " have no end");
    }

    // generate rules from "A", "B", ...   (a trailing ',' continues on the next line)
    size_t generate(const std::vector<Line>& lines, size_t i)
    {
        const std::string where = lines[i].where;
        // A copy, since the words of continuation lines are appended to it.
        Words w = lines[i].words;
        // i moves along with the lines taken in, so the index returned at the end skips them as
        // well.
        while (w.back() == "," && i + 1 < lines.size()) {
            ++i;
            w.insert(w.end(), lines[i].words.begin(), lines[i].words.end());
        }
        if (w.size() < 4 || w[2] != "from") fail(where, "expected: generate rules from \"Tone\", \"Tone\" ...");
        auto set = rules.find(w[1]);
        if (set == rules.end()) fail(where, "no rules named " + w[1]);
        std::vector<std::string> bases;
        // Names stand at 3, 5, 7 and so on, with the commas between them at 4, 6 and so on.
        for (size_t k = 3; k < w.size(); k += 2) {
            bases.push_back(nameOf(w[k], where));
            if (k + 1 < w.size() && w[k + 1] != ",") fail(where, "names are separated by ','");
        }
        for (const std::string& base : bases) {
            // Copied because add below can move the tones. The rules run in full for one base
            // before the next, so two bases and three rules give six tones, the first three from
            // the first base. A base may itself be a tone made earlier in the same list.
            const SourceTone from = find(base, where);
            for (const Rule& rule : set->second) {
                SourceTone t;
                t.name = rule.pattern;
                // Only the first '%' is replaced: "Soft %" with "Brass" gives "Soft Brass". The
                // length limit applies to this finished name, in add.
                t.name.replace(t.name.find('%'), 1, from.name);
                t.category = rule.category ? rule.category : from.category;
                t.bytes = from.bytes;
                // Names the rule, the base and the generate line, since a fault may lie in any of
                // them.
                t.where = rule.where + " (from \"" + from.name + "\", " + where + ")";
                for (const Words& s : rule.statements) applyStatement(t.bytes, s, t.where);
                add(std::move(t));
            }
        }
        return i + 1;
    }
};

// Bytes that decide the sound: the blocks and settings a tone's line mode does
// not use, and the vibrato's display-only values, are masked out.
ToneBytes soundOf(const ToneBytes& t)
{
    ToneBytes s = t;
    const int mode = t[HEAD_LINE_OCTAVE] & 3;
    // Line mode and octave share the low four bits. The mode stays in, so the same line data
    // played as 1 and as 1+1' counts as two sounds.
    s[HEAD_LINE_OCTAVE] &= 0x0F;
    s[HEAD_VIBRATO_DELAY] = s[HEAD_VIBRATO_RATE] = s[HEAD_VIBRATO_DEPTH] = 0;
    // Modes 0 and 1 play a single line, where detune and modulation have nothing to act on.
    if (mode < 2) {
        s[HEAD_DETUNE_SIGN] = s[HEAD_DETUNE_FINE] = s[HEAD_DETUNE_NOTE] = 0;
        s[15] &= ~MOD_BITS;
    }
    s[CZ_OFF_WAVE + CZ_LINE_STRIDE + 1] &= ~MOD_BITS;
    // Bytes 14-70 are block 0 and 71-127 block 1, 57 bytes each; the block that the mode does not
    // play is blanked.
    if (mode == 1) std::fill(s.begin() + 14, s.begin() + 71, (uint8_t)0);
    if (mode == 0 || mode == 2) std::fill(s.begin() + 71, s.end(), (uint8_t)0);
    return s;
}

// Looks for a level above 0 in the steps before the end step, with the sustain mark masked off. A
// level on the end step alone does not count, so a one-step envelope is silent.
bool audible(const ToneBytes& t, unsigned line)
{
    const unsigned e = endOffset(line, CZ_ENV_DCA);
    for (unsigned s = 0; s < t[e]; ++s)
        if ((t[e + 2 + 2 * s] & 0x7F) > 0) return true;
    return false;
}

} // namespace

uint16_t vibratoRateStep(int rate)
{
    // 0.3 Hz at 0, doubling every 15 steps (about 29 Hz at 99); the oscillator
    // steps 40 000 / 327.648 times a second over a 16-bit phase.
    const double hz = 0.3 * std::exp2(rate / 15.0);
    // The phase step is hz * 65536 divided by about 122 updates a second: rate 0 gives 161, rate
    // 15 twice that and rate 99 about 15 600, well within 16 bits.
    return (uint16_t)std::lround(hz * 65536.0 * 327.648 / 40000.0);
}

// The product comes before the division, as whole numbers: 99 gives 49005 / 100 = 490, 20 gives
// 20, and 0 to 4 give 0.
uint16_t vibratoDelayTime(int delay)
{
    // Quadratic, so the short delays that matter most get the finest steps: 99 is 4 s.
    return (uint16_t)(delay * delay * 5 / 100);
}

// Both divisions round down on their own: 99 gives 153 + 24 = 177 and 20 gives 6 + 5 = 11.
uint16_t vibratoDepthScale(int depth)
{
    // 99 swings about 2.8 semitones; 20 about 16 cents.
    return (uint16_t)(depth * depth / 64 + depth / 4);
}

uint8_t detuneFine(int fine)
{
    // Spreads 0-60 over 0-255; adding 30, half the divisor, rounds to the nearest: 1 gives 4, 30
    // gives 128 and 60 gives 255.
    return (uint8_t)((fine * 255 + 30) / 60);
}

// Joins the files into one list of lines in the order given, so later files can use tones and
// rules of earlier ones. Lines without words are dropped, which is what lets the reader look at
// words[0] unchecked; they still count in the line numbers.
std::vector<SourceTone> readSource(const std::vector<SourceFile>& files)
{
    std::vector<Line> lines;
    for (const SourceFile& file : files) {
        std::istringstream in(file.text);
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            const std::string where = file.name + ":" + std::to_string(number);
            Words words = splitWords(text, where);
            if (!words.empty()) lines.push_back({where, std::move(words)});
        }
    }
    Reader reader;
    reader.read(lines);
    return std::move(reader.tones);
}

std::vector<SourceFile> loadSourceFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) names.push_back(name);
        }
        closedir(dir);
    } else {
        throw SourceError(folder + ": cannot open the folder");
    }
    // readdir promises no order, and the file order decides both the tone numbers and which names
    // are known where. Names sort as text, so "10.txt" comes before "2.txt".
    std::sort(names.begin(), names.end());
    std::vector<SourceFile> files;
    for (const std::string& name : names) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Tests the input stream, which fails when the file did not open. An empty file sets the
        // error on text instead and is read as empty text.
        if (!in) throw SourceError(folder + "/" + name + ": cannot read the file");
        files.push_back({name, text.str()});
    }
    return files;
}

// Collects faults instead of throwing, so one run shows them all; an empty list means the bank
// passed. The tests on single tones and duplicates run for drafts too, the counts and the fixed
// first tones only for a complete bank.
std::vector<std::string> checkBank(const std::vector<SourceTone>& tones, bool complete)
{
    std::vector<std::string> faults;
    std::map<ToneBytes, size_t> sounds;
    for (size_t i = 0; i < tones.size(); ++i) {
        const SourceTone& t = tones[i];
        const std::string label = t.where + ": \"" + t.name + "\"";
        if (!cz_patch_valid(asPatch(t.bytes))) faults.push_back(label + " is not a valid tone");
        for (unsigned line : soundingBlocks(t.bytes))
            if (!audible(t.bytes, line)) faults.push_back(label + ": line " + std::to_string(line + 1) + " is silent");
        // emplace keeps the first tone of each sound, so a third copy is also reported against the
        // first one.
        auto [it, added] = sounds.emplace(soundOf(t.bytes), i);
        if (!added) faults.push_back(label + " sounds the same as \"" + tones[it->second].name + "\" (" + tones[it->second].where + ")");
    }
    if (!complete) return faults;

    if (tones.size() != 2042) faults.push_back("the bank has " + std::to_string(tones.size()) + " tones, not 2042");
    // Indexed by category; the eight counts add up to the 2042 above, so a change to one of them
    // needs the other numbers adjusted.
    static const int wanted[9] = {0, 100, 1113, 249, 78, 159, 133, 167, 43};
    int counts[9] = {};
    for (const SourceTone& t : tones) counts[t.category] += 1;
    for (int c = 1; c <= 8; ++c) {
        if (counts[c] != wanted[c])
            faults.push_back(std::string(categoryNames[c]) + " has " + std::to_string(counts[c]) + " tones, not " + std::to_string(wanted[c]));
    }
    static const int romCategories[16] = {7, 7, 5, 5, 3, 3, 7, 5, 7, 4, 4, 5, 2, 3, 7, 1};
    // The first 16 tones are fixed by position. The name counts from 1 and the index from 0, so
    // tone 0 must be "CZ101 ROM 01". The second bound keeps a shorter bank from being read past
    // its end.
    for (size_t i = 0; i < 16 && i < tones.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "CZ101 ROM %02zu", i + 1);
        if (tones[i].name != name) faults.push_back("tone " + std::to_string(i) + " must be named \"" + name + "\"");
        if (tones[i].category != romCategories[i])
            faults.push_back("tone " + std::to_string(i) + " must be in " + categoryNames[romCategories[i]]);
    }
    return faults;
}

} // namespace banktool
