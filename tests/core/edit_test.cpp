/*
 * Exercises the editing functions for a 128-byte tone, from single display values up to the
 * attack, release and contour shortcuts and the macro caches over them. Tests mostly start from
 * tone(), edit a copy and look at raw bytes through rate(), level() and word(); differences() and
 * same() then show what an edit left untouched. Many expected numbers follow from the bytes tone()
 * writes, so a change there shifts expectations throughout. The top bit of a rate byte marks a
 * falling step, and the top bit of a level byte marks the sustain step.
 */
#include "core/cz_edit.h"
#include "core/cz_state.h"
#include "tone_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

using fixture::bytes;
using fixture::DCA;
using fixture::DCO;
using fixture::DCW;

namespace {

// Indexed by the CZ_ENV_ selectors, so its order has to match theirs: CZ_ENV_DCA picks the first
// entry, CZ_ENV_DCW the second and CZ_ENV_DCO the third.
const fixture::Env kEnv[3] = {DCA, DCW, DCO};

uint8_t* env(CzPatch& p, int line, unsigned envelope) { return bytes(p) + line * 57 + kEnv[envelope]; }
// Returns a reference so that tests can plant raw bytes as well as read them, going round the
// range checks of the cz_ functions. Step 2 has its rate at offset 5 from the end byte and its
// level at offset 6.
uint8_t& rate(CzPatch& p, int line, unsigned envelope, int step) { return env(p, line, envelope)[1 + 2 * step]; }
uint8_t& level(CzPatch& p, int line, unsigned envelope, int step) { return env(p, line, envelope)[2 + 2 * step]; }

void set_word(CzPatch& p, int line, unsigned word)
{
    bytes(p)[line * 57 + 14] = uint8_t(word >> 8);
    bytes(p)[line * 57 + 15] = uint8_t(word);
}

unsigned word(const CzPatch& p, int line)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&p) + line * 57 + 14;
    return unsigned(b[0]) << 8 | b[1];
}

// Compares the raw storage, so a changed bit counts as a difference even if no display value shows
// it.
bool same(const CzPatch& a, const CzPatch& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Indexes of the bytes where two tones differ.
std::vector<int> differences(const CzPatch& a, const CzPatch& b)
{
    // The indexes come out in ascending order, which lets callers compare the result with a
    // literal list.
    std::vector<int> out;
    const uint8_t* x = reinterpret_cast<const uint8_t*>(&a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(&b);
    for (int i = 0; i < 128; ++i)
        if (x[i] != y[i]) out.push_back(i);
    return out;
}

// A two-line tone with sustain marks, falling and rising steps and a DCW peak in
// the middle, different on each line.
CzPatch tone()
{
    using fixture::end;
    using fixture::step;
    CzPatch p;
    std::memset(&p, 0, sizeof p);
    p.line_octave = 3;
    set_word(p, 0, 0x0000);
    set_word(p, 1, 1u << 13);

    end(p, 0, DCA, 3);
    step(p, 0, DCA, 0, 100, 127);
    // The last two arguments are the rate byte and the level byte: 0x80 | 60 is a falling step at
    // rate 60, and 0x80 | 100 makes it the sustain step at level 100.
    step(p, 0, DCA, 1, 0x80 | 60, 0x80 | 100);
    step(p, 0, DCA, 2, 0x80 | 40, 60);
    step(p, 0, DCA, 3, 0x80 | 50, 0);

    end(p, 1, DCA, 4);
    // This line opens with a falling step to level 0, so its attack is found at step 1 and not at
    // step 0.
    step(p, 1, DCA, 0, 0x80 | 90, 0);
    step(p, 1, DCA, 1, 70, 80);
    step(p, 1, DCA, 2, 20, 0x80 | 110);
    step(p, 1, DCA, 3, 0x80 | 30, 40);
    step(p, 1, DCA, 4, 0x80 | 80, 0);

    end(p, 0, DCW, 3);
    step(p, 0, DCW, 0, 80, 60);
    step(p, 0, DCW, 1, 40, 120);
    step(p, 0, DCW, 2, 0x80 | 30, 0x80 | 90);
    step(p, 0, DCW, 3, 0x80 | 50, 0);

    end(p, 1, DCW, 2);
    step(p, 1, DCW, 0, 100, 70);
    step(p, 1, DCW, 1, 0x80 | 60, 0x80 | 30);
    step(p, 1, DCW, 2, 0x80 | 40, 0);

    end(p, 0, DCO, 2);
    step(p, 0, DCO, 0, 20, 70);
    step(p, 0, DCO, 1, 0x80 | 10, 64);
    step(p, 0, DCO, 2, 0x80 | 10, 0);
    return p;
}

// One row pairs a stored byte, without its top bit, with the number shown for it. Rates and levels
// convert differently, hence is_rate.
struct Display {
    unsigned envelope;
    int is_rate;
    unsigned byte;
    int display;
};

} // namespace

// ---- Display values --------------------------------------------------------

TEST(EditDisplay, BytesReadAsDisplayValues)
{
    // Several bytes can share a number: DCA rates 0 and 8 both read 0, and 126 and 127 both read
    // 99. Pitch levels step back instead: byte 63 reads 63 but byte 64 reads 60, because from 64
    // on the number is the byte less 4.
    const Display cases[] = {
        {CZ_ENV_DCA, 1, 0, 0},    {CZ_ENV_DCA, 1, 8, 0},    {CZ_ENV_DCA, 1, 9, 1},    {CZ_ENV_DCA, 1, 68, 50},
        {CZ_ENV_DCA, 1, 126, 99}, {CZ_ENV_DCA, 1, 127, 99},
        {CZ_ENV_DCA, 0, 0, 0},    {CZ_ENV_DCA, 0, 28, 0},   {CZ_ENV_DCA, 0, 29, 1},   {CZ_ENV_DCA, 0, 100, 72},
        {CZ_ENV_DCA, 0, 127, 99},
        {CZ_ENV_DCW, 1, 0, 0},    {CZ_ENV_DCW, 1, 1, 1},    {CZ_ENV_DCW, 1, 2, 2},    {CZ_ENV_DCW, 1, 60, 50},
        {CZ_ENV_DCW, 1, 118, 99}, {CZ_ENV_DCW, 1, 119, 99}, {CZ_ENV_DCW, 1, 127, 99},
        {CZ_ENV_DCW, 0, 0, 0},    {CZ_ENV_DCW, 0, 1, 1},    {CZ_ENV_DCW, 0, 64, 50},  {CZ_ENV_DCW, 0, 126, 99},
        {CZ_ENV_DCW, 0, 127, 99},
        {CZ_ENV_DCO, 1, 0, 0},    {CZ_ENV_DCO, 1, 1, 1},    {CZ_ENV_DCO, 1, 64, 50},  {CZ_ENV_DCO, 1, 126, 99},
        {CZ_ENV_DCO, 1, 127, 99},
        {CZ_ENV_DCO, 0, 0, 0},    {CZ_ENV_DCO, 0, 63, 63},  {CZ_ENV_DCO, 0, 64, 60},  {CZ_ENV_DCO, 0, 67, 63},
        {CZ_ENV_DCO, 0, 68, 64},  {CZ_ENV_DCO, 0, 103, 99},
    };
    for (const Display& c : cases) {
        // The top bit carries direction or sustain and is no part of the value, so both settings
        // have to read alike.
        for (unsigned high : {0u, 0x80u}) {
            CzPatch p = tone();
            uint8_t& b = c.is_rate ? rate(p, 1, c.envelope, 5) : level(p, 1, c.envelope, 5);
            b = uint8_t(c.byte | high);
            EXPECT_EQ(cz_env_value(&p, 1, c.envelope, 5, c.is_rate), c.display)
                << "envelope " << c.envelope << (c.is_rate ? " rate " : " level ") << c.byte << " | " << high;
        }
    }
}

TEST(EditDisplay, DisplayValuesStoreTheirBytes)
{
    // These rows are no plain mirror of the reading table. Where several bytes read alike, one of
    // them is the stored form: DCW rate 118 reads 99, but 99 stores 119, and DCA rate 0 reads 0,
    // but 0 stores 8.
    const Display cases[] = {
        {CZ_ENV_DCA, 1, 8, 0},    {CZ_ENV_DCA, 1, 9, 1},    {CZ_ENV_DCA, 1, 68, 50},  {CZ_ENV_DCA, 1, 127, 99},
        {CZ_ENV_DCA, 0, 0, 0},    {CZ_ENV_DCA, 0, 29, 1},   {CZ_ENV_DCA, 0, 127, 99},
        {CZ_ENV_DCW, 1, 0, 0},    {CZ_ENV_DCW, 1, 1, 1},    {CZ_ENV_DCW, 1, 60, 50},  {CZ_ENV_DCW, 1, 119, 99},
        {CZ_ENV_DCW, 0, 0, 0},    {CZ_ENV_DCW, 0, 1, 1},    {CZ_ENV_DCW, 0, 64, 50},  {CZ_ENV_DCW, 0, 127, 99},
        {CZ_ENV_DCO, 1, 0, 0},    {CZ_ENV_DCO, 1, 1, 1},    {CZ_ENV_DCO, 1, 64, 50},  {CZ_ENV_DCO, 1, 127, 99},
        {CZ_ENV_DCO, 0, 0, 0},    {CZ_ENV_DCO, 0, 63, 63},  {CZ_ENV_DCO, 0, 68, 64},  {CZ_ENV_DCO, 0, 103, 99},
    };
    for (const Display& c : cases) {
        CzPatch p = tone();
        cz_env_set(&p, 1, c.envelope, 5, c.is_rate, c.display);
        const uint8_t b = c.is_rate ? rate(p, 1, c.envelope, 5) : level(p, 1, c.envelope, 5);
        // Only the low seven bits hold the value; a direction or sustain bit is not judged here.
        EXPECT_EQ(b & 127u, c.byte) << "envelope " << c.envelope << (c.is_rate ? " rate " : " level ") << c.display;
    }
}

// Every display value survives being stored and read back, and reading never
// runs backwards as the byte grows: otherwise a drag in the editor would jump.
TEST(EditDisplay, EveryDisplayValueRoundTripsAndReadingIsMonotonic)
{
    for (unsigned e = 0; e < 3; ++e) {
        for (int is_rate = 0; is_rate < 2; ++is_rate) {
            CzPatch p = tone();
            for (int v = 0; v <= 99; ++v) {
                cz_env_set(&p, 0, e, 6, is_rate, v);
                ASSERT_EQ(cz_env_value(&p, 0, e, 6, is_rate), v) << "envelope " << e << " rate " << is_rate;
            }
            int previous = 0;
            // Pitch level bytes above 103 read higher than 99, as 127 reads 123, and would break
            // the upper bound checked below.
            const int top = (e == CZ_ENV_DCO && !is_rate) ? 103 : 127;
            for (int b = 0; b <= top; ++b) {
                // Byte 63 reads 63 and byte 64 reads 60, so without this skip the sequence would
                // run backwards at 64; it carries on in order at 68, which reads 64.
                if (e == CZ_ENV_DCO && !is_rate && b >= 64 && b < 68) continue;   // coarse 0-3: never stored
                (is_rate ? rate(p, 0, e, 6) : level(p, 0, e, 6)) = uint8_t(b);
                const int v = cz_env_value(&p, 0, e, 6, is_rate);
                ASSERT_GE(v, previous) << "envelope " << e << " rate " << is_rate << " byte " << b;
                ASSERT_LE(v, 99);
                previous = v;
            }
        }
    }
}

TEST(EditDisplay, EditsClampToTheDisplayRange)
{
    CzPatch p = tone();
    // The change is added to the shown value, and INT_MAX added to a value above zero overflows an
    // int. The edit still has to end at 99, stored as byte 127.
    cz_env_edit(&p, 0, CZ_ENV_DCW, 0, 0, INT_MAX);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCW, 0), 127);
    cz_env_edit(&p, 0, CZ_ENV_DCW, 0, 0, INT_MIN);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCW, 0), 0);
    // The lowest DCA rate is stored as byte 8, not 0, although both read 0.
    cz_env_edit(&p, 0, CZ_ENV_DCA, 0, 1, -500);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCA, 0), 8);
    cz_env_edit(&p, 0, CZ_ENV_DCO, 0, 0, 500);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCO, 0), 103);
    // A pitch level stored beyond the usual range comes back into it with any edit.
    level(p, 0, CZ_ENV_DCO, 0) = 127;
    EXPECT_EQ(cz_env_value(&p, 0, CZ_ENV_DCO, 0, 0), 123);
    // The limit applies to the sum: 123 - 1 = 122 is cut to 99, which is stored as byte 103.
    cz_env_edit(&p, 0, CZ_ENV_DCO, 0, 0, -1);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCO, 0), 103);
}

// ---- Rate and level edits -------------------------------------------------

TEST(EditEnvelope, RateEditsKeepTheDirectionAndTouchNothingElse)
{
    const CzPatch before = tone();
    CzPatch p = before;
    cz_env_edit(&p, 0, CZ_ENV_DCA, 1, 1, 10);   // 0x80 | 60 reads 44
    // 44 + 10 = 54 is stored as 72, and the falling bit is carried over. The rate of step 1 sits
    // at offset 1 + 2 * 1 = 3 from the end byte at 20.
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCA, 1), 0x80 | 72);
    EXPECT_EQ(differences(before, p), std::vector<int>{20 + 3});

    p = before;
    cz_env_edit(&p, 1, CZ_ENV_DCW, 0, 1, -30);  // 100 reads 84
    EXPECT_EQ(rate(p, 1, CZ_ENV_DCW, 0), 64);
    EXPECT_EQ(differences(before, p), std::vector<int>{57 + 37 + 1});
}

TEST(EditEnvelope, LevelEditsSetTheDirectionOfThisStepAndTheNext)
{
    CzPatch p = tone();
    using fixture::step;
    fixture::end(p, 0, DCW, 7);
    const uint8_t levels[8] = {10, 30, 40, 20, 50, 45, 60, 70};
    // Rates 20 to 27 identify their steps. The falling bit is set where a level is lower than the
    // one before it: at step 3, 20 after 40, and at step 5, 45 after 50.
    for (int s = 0; s < 8; ++s)
        step(p, 0, DCW, s, uint8_t((20 + s) | (s > 0 && levels[s] < levels[s - 1] ? 0x80 : 0)), levels[s]);
    const CzPatch before = p;

    // Step 3 rises above step 2 and above step 4.
    cz_env_set(&p, 0, CZ_ENV_DCW, 3, 0, 70);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCW, 3), 89);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 3), 23);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 4), 0x80 | 24);
    // Offsets 7 and 8 are the rate and level of step 3, and 9 is the rate of step 4. Step 5 keeps
    // its direction, since neither its own level nor the one before it changed.
    EXPECT_EQ(differences(before, p), (std::vector<int>{37 + 7, 37 + 8, 37 + 9}));

    // Back below both neighbours: falling into it, rising out of it.
    cz_env_set(&p, 0, CZ_ENV_DCW, 3, 0, 0);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 3), 0x80 | 23);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 4), 24);

    // An equal level is not a fall.
    level(p, 0, CZ_ENV_DCW, 3) = 30;
    // Going through the number shown for byte 30 stores byte 30 again, so steps 3 and 4 hold the
    // same level and the comparison meets a true tie.
    cz_env_set(&p, 0, CZ_ENV_DCW, 4, 0, cz_env_value(&p, 0, CZ_ENV_DCW, 3, 0));
    EXPECT_EQ(level(p, 0, CZ_ENV_DCW, 4), 30);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 4), 24);

    // Nothing lies below step 0, and nothing follows step 7.
    rate(p, 0, CZ_ENV_DCW, 0) |= 0x80;
    cz_env_edit(&p, 0, CZ_ENV_DCW, 0, 0, -5);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 0), 20);
    const CzPatch mid = p;
    // Step 6 stands at 60, so the low new level makes step 7 a falling one. Offsets 15 and 16 are
    // the last bytes of this envelope; updating a step after 7 would write at offset 17, where the
    // DCO envelope begins.
    cz_env_set(&p, 0, CZ_ENV_DCW, 7, 0, 10);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 7), 0x80 | 27);
    EXPECT_EQ(differences(mid, p), (std::vector<int>{37 + 15, 37 + 16}));
}

TEST(EditEnvelope, LevelEditsKeepTheSustainMark)
{
    CzPatch p = tone();
    // 72 - 20 = 52 is stored as 80, and the sustain bit goes back on top of it.
    cz_env_edit(&p, 0, CZ_ENV_DCA, 1, 0, -20);    // 0x80 | 100 reads 72
    EXPECT_EQ(level(p, 0, CZ_ENV_DCA, 1), 0x80 | 80);
    // This step carries no mark, and a level edit must not add one.
    cz_env_set(&p, 0, CZ_ENV_DCO, 1, 0, 99);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCO, 1), 103);
}

TEST(EditEnvelope, SustainToggles)
{
    CzPatch p = tone();   // line 0 DCA: end 3, sustain on step 1
    // Collects the marks as a bit mask, so a second or stray mark shows up at once: 1u << 2 means
    // step 2 and no other.
    auto marks = [&p] {
        unsigned m = 0;
        for (int s = 0; s < 8; ++s)
            if (level(p, 0, CZ_ENV_DCA, s) & 0x80) m |= 1u << s;
        return m;
    };
    // Taken without its mark, to show that moving the sustain away leaves the level at 100.
    const uint8_t step1 = level(p, 0, CZ_ENV_DCA, 1) & 127;
    level(p, 0, CZ_ENV_DCA, 6) |= 0x80;   // a stray mark beyond the end
    // The marks on steps 1 and 6 both have to go before step 2 gets its own, even though step 6
    // lies past the end. Otherwise a later move of the end step could bring a second mark into
    // play.
    cz_env_sustain(&p, 0, CZ_ENV_DCA, 2);
    EXPECT_EQ(marks(), 1u << 2);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCA, 1), step1);
    cz_env_sustain(&p, 0, CZ_ENV_DCA, 2);
    EXPECT_EQ(marks(), 0u);
    cz_env_sustain(&p, 0, CZ_ENV_DCA, 0);
    EXPECT_EQ(marks(), 1u);
    cz_env_sustain(&p, 0, CZ_ENV_DCA, 3);   // the end step: clears, sets nothing
    EXPECT_EQ(marks(), 0u);
    cz_env_sustain(&p, 0, CZ_ENV_DCA, 5);   // beyond the end
    EXPECT_EQ(marks(), 0u);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCA, 2), 60);
}

TEST(EditEnvelope, EndAndSustainStepsReadFromTheTone)
{
    CzPatch p = tone();
    struct Case {
        unsigned line, envelope;
        int end, sustain;
    };
    const Case cases[] = {{0, CZ_ENV_DCA, 3, 1}, {1, CZ_ENV_DCA, 4, 2}, {0, CZ_ENV_DCW, 3, 2},
                          {1, CZ_ENV_DCW, 2, 1}, {0, CZ_ENV_DCO, 2, -1}, {1, CZ_ENV_DCO, 0, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(cz_env_end(&p, c.line, c.envelope), c.end) << c.line << " " << c.envelope;
        EXPECT_EQ(cz_env_sustain_step(&p, c.line, c.envelope), c.sustain) << c.line << " " << c.envelope;
    }
    level(p, 0, CZ_ENV_DCO, 6) |= 0x80;   // a mark past the end still reads
    EXPECT_EQ(cz_env_sustain_step(&p, 0, CZ_ENV_DCO), 6);
    fixture::end(p, 1, DCW, 9);             // past step 7: plays as 7
    EXPECT_EQ(cz_env_end(&p, 1, CZ_ENV_DCW), 7);
    // Refused selectors give -1 here, because 0 is a real answer: a mark on step 0. That is why
    // these calls are not in the list of calls that return 0 further down.
    EXPECT_EQ(cz_env_sustain_step(&p, 2, CZ_ENV_DCA), -1);
    EXPECT_EQ(cz_env_sustain_step(&p, 0, 3), -1);
    EXPECT_EQ(cz_env_sustain_step(nullptr, 0, 0), -1);
}

TEST(EditEnvelope, SettingTheEndChangesTheEndByteAlone)
{
    const CzPatch before = tone();
    CzPatch p = before;
    cz_env_end_set(&p, 1, CZ_ENV_DCW, 6);
    EXPECT_EQ(cz_env_end(&p, 1, CZ_ENV_DCW), 6);
    EXPECT_EQ(differences(before, p), std::vector<int>{57 + DCW});
    cz_env_end_set(&p, 1, CZ_ENV_DCW, 8);
    EXPECT_EQ(cz_env_end(&p, 1, CZ_ENV_DCW), 6) << "8 is refused";
}

TEST(EditEnvelope, SettingTheSustainLeavesOneMarkBeforeTheEnd)
{
    struct Case {
        int step;
        unsigned marks;   // bit s: step s marked
    };
    // Line 0 DCA: end 3, step 1 marked, and a stray mark beyond the end.
    const Case cases[] = {{-1, 0}, {0, 1u << 0}, {1, 1u << 1}, {2, 1u << 2}, {3, 0}, {7, 0}};
    CzPatch original = tone();
    level(original, 0, CZ_ENV_DCA, 6) |= 0x80;
    for (const Case& c : cases) {
        CzPatch p = original;
        // Unlike the toggle, naming the marked step again keeps its mark: step 1 is marked before
        // and after. -1 clears the marks, and so do 3, the end step, and 7, which lies beyond it.
        cz_env_sustain_set(&p, 0, CZ_ENV_DCA, c.step);
        unsigned marks = 0;
        for (int s = 0; s < 8; ++s) {
            if (level(p, 0, CZ_ENV_DCA, s) & 0x80) marks |= 1u << s;
            EXPECT_EQ(level(p, 0, CZ_ENV_DCA, s) & 127, level(original, 0, CZ_ENV_DCA, s) & 127) << "level of " << s;
        }
        EXPECT_EQ(marks, c.marks) << "step " << c.step;
        // Levels sit at even offsets from the end byte, 2 for step 0 up to 16 for step 7, so a
        // change at an odd offset would mean that a rate was touched.
        for (int i : differences(original, p))
            EXPECT_TRUE(i >= DCA + 2 && i <= DCA + 16 && (i - DCA) % 2 == 0) << "byte " << i << " is no level of the envelope";
    }
    CzPatch p = tone();
    const CzPatch before = p;
    // 8 and -2 change nothing at all, in contrast to 3 and 7 above, which are accepted steps and
    // clear the marks.
    cz_env_sustain_set(&p, 0, CZ_ENV_DCA, 8);
    cz_env_sustain_set(&p, 0, CZ_ENV_DCA, -2);
    EXPECT_TRUE(same(before, p)) << "steps outside -1..7 are refused";
}

// ---- Waveforms ---------------------------------------------------------------

TEST(EditWave, WordsReadAsWaveformNumbers)
{
    // Bits 13 to 15 code the first wave and bits 10 to 12 the second, bit 9 switches the second
    // on, and bits 6 to 8 hold the resonance window. Code 6 is numbered by that window: 1, 2 and 3
    // read 5, 6 and 7, while 0, 4 and 7 read 5. Codes 3 and 7 read 8, the number for no wave, and
    // so does a second wave whose bit 9 is off.
    const struct { unsigned word; int first, second; } cases[] = {
        {0x0000, 0, 8}, {1u << 13, 1, 8}, {2u << 13, 2, 8}, {3u << 13, 8, 8}, {4u << 13, 3, 8},
        {5u << 13, 4, 8}, {6u << 13 | 1u << 6, 5, 8}, {6u << 13 | 2u << 6, 6, 8}, {6u << 13 | 3u << 6, 7, 8},
        {6u << 13, 5, 8}, {6u << 13 | 4u << 6, 5, 8}, {6u << 13 | 7u << 6, 5, 8}, {7u << 13, 8, 8},
        {6u << 10 | 0x200 | 2u << 6, 0, 6}, {4u << 13 | 5u << 10 | 0x200, 3, 4}, {4u << 13 | 5u << 10, 3, 8},
        {1u << 13 | 7u << 10 | 0x200, 1, 8}, {3u << 10 | 0x200, 0, 8}, {2u << 13 | 2u << 10 | 0x200 | 0x3C, 2, 2},
    };
    for (auto c : cases) {
        CzPatch p = tone();
        set_word(p, 1, c.word);
        EXPECT_EQ(cz_wave_get(&p, 1, 0), c.first) << std::hex << c.word;
        EXPECT_EQ(cz_wave_get(&p, 1, 1), c.second) << std::hex << c.word;
    }
}

TEST(EditWave, SettingTheFirstCycleOfASingleWave)
{
    // Wave numbers and codes part after 2, because code 3 is passed over: wave 3 is stored as code
    // 4, 0x8000. The three resonances share code 6, 0xC000, and differ only in the window, 0x40,
    // 0x80 or 0xC0.
    const unsigned expected[8] = {0x0000, 0x2000, 0x4000, 0x8000, 0xA000, 0xC040, 0xC080, 0xC0C0};
    for (unsigned n = 0; n < 8; ++n) {
        CzPatch p = tone();
        set_word(p, 0, 0xC0C0 | 0x3C);   // resonance III with ring, noise modulation and subtract
        const CzPatch before = p;
        cz_wave_set(&p, 0, 0, n);
        // The word starts with window 3, which has to vanish for the plain waves, while the
        // modulation bits in 0x3C have to survive each change.
        EXPECT_EQ(word(p, 0), expected[n] | 0x3C) << n;
        EXPECT_EQ(cz_wave_get(&p, 0, 0), int(n));
        EXPECT_EQ(cz_wave_get(&p, 0, 1), CZ_WAVE_NONE);
        for (int i : differences(before, p)) EXPECT_TRUE(i == 14 || i == 15) << i;
    }
}

TEST(EditWave, TheWindowIsSharedWithAResonanceSecondWave)
{
    CzPatch p = tone();   // line 0: single saw
    // Both cycles read the same window bits, so a resonance on cycle 1 writes its window even
    // though cycle 0 is a plain saw: code 6 at bit 10, the switch at bit 9 and window 2 at bit 6.
    cz_wave_set(&p, 0, 1, CZ_WAVE_RESONANCE_II);
    EXPECT_EQ(word(p, 0), 6u << 10 | 0x200 | 2u << 6);
    EXPECT_EQ(cz_wave_get(&p, 0, 0), CZ_WAVE_SAW);
    EXPECT_EQ(cz_wave_get(&p, 0, 1), CZ_WAVE_RESONANCE_II);

    cz_wave_set(&p, 0, 0, CZ_WAVE_SQUARE);   // keeps the window: cycle 1 still needs it
    EXPECT_EQ(word(p, 0), 1u << 13 | 6u << 10 | 0x200 | 2u << 6);
    EXPECT_EQ(cz_wave_get(&p, 0, 1), CZ_WAVE_RESONANCE_II);

    cz_wave_set(&p, 0, 1, CZ_WAVE_PULSE);    // no resonance left: window cleared
    EXPECT_EQ(word(p, 0), 1u << 13 | 2u << 10 | 0x200);

    // Turning cycle 0 into a resonance writes window 3 beside the pulse on cycle 1. The next
    // change replaces the pulse only, and clearing the window there would turn the first wave into
    // another resonance.
    cz_wave_set(&p, 0, 0, CZ_WAVE_RESONANCE_III);
    cz_wave_set(&p, 0, 1, CZ_WAVE_DOUBLE_SINE);   // cycle 0 is a resonance: keeps window 3
    EXPECT_EQ(word(p, 0), 6u << 13 | 4u << 10 | 0x200 | 3u << 6);
    EXPECT_EQ(cz_wave_get(&p, 0, 0), CZ_WAVE_RESONANCE_III);
}

TEST(EditWave, SwitchingTheSecondWaveOff)
{
    CzPatch p = tone();
    // Here the window belongs to the first wave, so switching off the second may clear bit 9 only.
    // Bit 2 is no wave bit and has to come through as well.
    set_word(p, 0, 6u << 13 | 0u << 10 | 0x200 | 1u << 6 | 0x04);   // resonance I + saw
    cz_wave_set(&p, 0, 1, CZ_WAVE_NONE);
    EXPECT_EQ(word(p, 0), 6u << 13 | 1u << 6 | 0x04);
    EXPECT_EQ(cz_wave_get(&p, 0, 1), CZ_WAVE_NONE);
    EXPECT_EQ(cz_wave_get(&p, 0, 0), CZ_WAVE_RESONANCE_I);

    // A window left by a resonance second wave goes with it, so the remaining
    // wave sounds as the panel shows it.
    set_word(p, 0, 1u << 13 | 6u << 10 | 0x200 | 2u << 6);
    cz_wave_set(&p, 0, 1, CZ_WAVE_NONE);
    // Bit 9 and the window go, but code 6 stays in bits 10 to 12. It reads as no wave as long as
    // bit 9 is off.
    EXPECT_EQ(word(p, 0), 1u << 13 | 6u << 10);
    EXPECT_EQ(cz_wave_get(&p, 0, 0), CZ_WAVE_SQUARE);

    // With the second wave off, a new first wave never inherits the window.
    set_word(p, 0, 0u << 13 | 6u << 10 | 2u << 6);
    // The second wave still holds the resonance code 6, but with bit 9 off that is no reason to
    // keep window 2.
    cz_wave_set(&p, 0, 0, CZ_WAVE_SAW_PULSE);
    EXPECT_EQ(word(p, 0), 5u << 13 | 6u << 10);
}

TEST(EditWave, NoneOnTheFirstCycleIsRefused)
{
    CzPatch p = tone();
    set_word(p, 0, 4u << 13 | 5u << 10 | 0x200);
    const CzPatch before = p;
    cz_wave_set(&p, 0, 0, CZ_WAVE_NONE);
    EXPECT_TRUE(same(before, p));
}

TEST(EditWave, KeyFollowStoresValueAndAmount)
{
    const CzPatch before = tone();
    for (unsigned v = 0; v <= 9; ++v) {
        CzPatch p = before;
        cz_key_set(&p, 0, CZ_KEY_DCA, v);
        cz_key_set(&p, 1, CZ_KEY_DCW, v);
        EXPECT_EQ(p.dca1_key, v);
        // The stored amount depends on the value, through one table for the DCA and another for
        // the DCW. Value and amount have to change together, or the tone would show one key follow
        // setting and hold the amount of another.
        EXPECT_EQ(p.dca1_key_amount, cz_key_amp[v]);
        EXPECT_EQ(p.dcw2_key, v);
        EXPECT_EQ(p.dcw2_key_amount, cz_key_wave[v]);
        // Two edits of two bytes each make four differences. Value 0 makes none, because the
        // cleared tone already holds 0 for both the value and the amount.
        EXPECT_EQ(differences(before, p).size(), v == 0 ? 0u : 4u);
    }
    CzPatch p = before;
    cz_key_set(&p, 0, CZ_KEY_DCW, 7);
    EXPECT_EQ(p.dcw1_key, 7);
    EXPECT_EQ(p.dcw1_key_amount, 110);
    cz_key_set(&p, 1, CZ_KEY_DCA, 9);
    EXPECT_EQ(p.dca2_key, 9);
    EXPECT_EQ(p.dca2_key_amount, 95);
}

// ---- Wave preview -----------------------------------------------------------

TEST(EditPreview, OneCycleRepeatsEvery2048Positions)
{
    CzPatch p = tone();
    for (unsigned n = 0; n < 8; ++n) {
        cz_wave_set(&p, 0, 0, n);
        // Position 0 paired with 2048 checks the first sample after the wrap, and 2047 paired with
        // 4095 the last one of each cycle.
        for (unsigned pos : {0u, 1u, 300u, 1024u, 2047u})
            EXPECT_EQ(cz_wave_preview(&p, 0, 0, pos), cz_wave_preview(&p, 0, 0, pos + 2048)) << n << " " << pos;
    }
}

TEST(EditPreview, ShowsEachWaveAtFullLevelAndHalfDepth)
{
    const int m = cz_volume[508];
    // The expected samples are a wave from 0 to 4094, scaled by m / 4096 and then centred by
    // taking off m / 2. As the wave stops at 4094, the top stays a little short of what full scale
    // would give.
    const int bottom = -(m / 2), top = 4094 * m / 4096 - m / 2;
    CzPatch p = tone();
    for (unsigned n = 0; n < 8; ++n) {
        cz_wave_set(&p, 0, 0, n);
        int low = INT_MAX, high = INT_MIN;
        for (unsigned pos = 0; pos < 2048; ++pos) {
            const int s = cz_wave_preview(&p, 0, 0, pos);
            low = std::min(low, s);
            high = std::max(high, s);
        }
        EXPECT_EQ(cz_wave_preview(&p, 0, 0, 0), bottom) << n;
        EXPECT_EQ(low, bottom) << n;
        EXPECT_GT(high, 0) << n;
        // Waves 5 to 7 are the resonances. Their window also shapes the level, so they are only
        // held to a peak above zero.
        if (n < 5) {
            EXPECT_EQ(high, top) << n;   // the plain waves reach the cosine's peak
        }
    }
    // At depth 512 the saw's rising half takes a quarter of the cycle.
    cz_wave_set(&p, 0, 0, CZ_WAVE_SAW);
    unsigned peak = 0;
    for (unsigned pos = 0; pos < 2048; ++pos)
        if (cz_wave_preview(&p, 0, 0, pos) > cz_wave_preview(&p, 0, 0, peak)) peak = pos;
    // A quarter of 2048 is 512. The range leaves a few positions on either side, since
    // neighbouring samples near the peak can be equal and the strict comparison above keeps the
    // first of them.
    EXPECT_GE(peak, 507u);
    EXPECT_LE(peak, 516u);
}

TEST(EditPreview, TheSecondCycleShowsItsOwnWave)
{
    CzPatch single = tone();
    cz_wave_set(&single, 0, 0, CZ_WAVE_SQUARE);
    CzPatch both = tone();
    cz_wave_set(&both, 0, 0, CZ_WAVE_SAW);
    cz_wave_set(&both, 0, 1, CZ_WAVE_SQUARE);
    int differing = 0;
    // Steps of 7 take 293 positions spread over the cycle. The equality shows that cycle 1 is
    // drawn just as the same wave would be on cycle 0; the count shows that the cycle argument
    // matters, as more than 100 of the 293 samples have to differ.
    for (unsigned pos = 0; pos < 2048; pos += 7) {
        EXPECT_EQ(cz_wave_preview(&both, 0, 1, pos), cz_wave_preview(&single, 0, 0, pos)) << pos;
        differing += cz_wave_preview(&both, 0, 0, pos) != cz_wave_preview(&both, 0, 1, pos);
    }
    EXPECT_GT(differing, 100);
}

TEST(EditPreview, FlatOrAbsentCyclesPreviewAsZero)
{
    CzPatch p = tone();
    // Codes 3 and 7 are tried first on cycle 0 and then, with bit 9 set, on cycle 1; the array
    // below names the cycle for each word. The result has to be 0, the middle of the range, and
    // not the low level at which an ordinary wave starts.
    const unsigned words[] = {3u << 13, 7u << 13 | 2u << 6, 0u << 13 | 3u << 10 | 0x200, 0u << 13 | 7u << 10 | 0x200};
    const unsigned cycle[] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        set_word(p, 1, words[i]);
        for (unsigned pos = 0; pos < 2048; pos += 64) EXPECT_EQ(cz_wave_preview(&p, 1, cycle[i], pos), 0) << i;
    }
    // Code 2 is a real wave, the pulse, so only the cleared bit 9 makes this cycle absent.
    set_word(p, 1, 1u << 13 | 2u << 10);   // second wave off
    for (unsigned pos = 0; pos < 2048; pos += 64) EXPECT_EQ(cz_wave_preview(&p, 1, 1, pos), 0);
}

TEST(EditPreview, ResonanceFadesWithItsWindow)
{
    CzPatch p = tone();
    cz_wave_set(&p, 0, 0, CZ_WAVE_RESONANCE_I);
    const int bottom = -(cz_volume[508] / 2);
    // By the last position the window has faded the wave to within 2 of its lowest level.
    EXPECT_LE(cz_wave_preview(&p, 0, 0, 2047), bottom + 2);
    cz_wave_set(&p, 0, 0, CZ_WAVE_RESONANCE_III);   // trapezoid: full strength through the first half
    int high = INT_MIN;
    for (unsigned pos = 0; pos < 1024; ++pos) high = std::max(high, int(cz_wave_preview(&p, 0, 0, pos)));
    EXPECT_GT(high, -bottom - 40);
}

// ---- Attack and release -------------------------------------------------------

TEST(EditSimple, ValuesReadTheAttackAndReleaseSteps)
{
    CzPatch p = tone();
    // The attack value runs against the rate, so a faster step shows a smaller number: 99 - (100 *
    // 99 + 63) / 127 = 99 - 78 = 21.
    EXPECT_EQ(cz_simple_env_value(&p, 0, CZ_ATTACK), 21);    // step 0, rate 100
    EXPECT_EQ(cz_simple_env_value(&p, 0, CZ_RELEASE), 50);   // end step 3, rate 50
    EXPECT_EQ(cz_simple_env_value(&p, 1, CZ_ATTACK), 44);    // step 0 falls: step 1, rate 70
    EXPECT_EQ(cz_simple_env_value(&p, 1, CZ_RELEASE), 21);   // rate 80

    // The release scale ends at rate 102, not 127: rate 0 reads 99, 51 reads 49, and 102 reads 0,
    // as does anything faster.
    const struct { unsigned rate; int release; } ends[] = {{0, 99}, {51, 49}, {102, 0}, {127, 0}};
    for (auto c : ends) {
        rate(p, 0, CZ_ENV_DCA, 3) = uint8_t(0x80 | c.rate);
        EXPECT_EQ(cz_simple_env_value(&p, 0, CZ_RELEASE), c.release) << c.rate;
    }
    // A rising step to level 0 is passed over for a later rising step; with no
    // attack at all step 0 counts.
    level(p, 0, CZ_ENV_DCA, 0) = 0;
    rate(p, 0, CZ_ENV_DCA, 2) = 0;
    // Step 0 now rises to level 0 and step 1 falls, which leaves step 2 as the attack. Its rate 0
    // is the slowest and reads 99.
    EXPECT_EQ(cz_simple_env_value(&p, 0, CZ_ATTACK), 99 - (0 * 99 + 63) / 127);
    rate(p, 0, CZ_ENV_DCA, 2) = 0x80;
    level(p, 0, CZ_ENV_DCA, 2) = 60;
    // Step 2 now falls too, so no rising step is left before the end and step 0 counts in spite of
    // its level 0: its rate 100 reads 21.
    EXPECT_EQ(cz_simple_env_value(&p, 0, CZ_ATTACK), 99 - (100 * 99 + 63) / 127);
}

TEST(EditSimple, ReleaseMovesTheStepsAfterTheSustain)
{
    CzPatch p = tone();   // line 1: sustain on step 2, end 4
    // The end step goes from rate 80 to 0, and step 3 gets the same shift: 30 - 80 is held at 0,
    // with the falling bit kept. Step 2 is the sustain step itself and belongs to the part before
    // the release.
    cz_simple_env_set(&p, 1, CZ_RELEASE, 99);   // slowest: rate 0, shift -80
    EXPECT_EQ(rate(p, 1, CZ_ENV_DCA, 2), 20);
    EXPECT_EQ(rate(p, 1, CZ_ENV_DCA, 3), 0x80);
    EXPECT_EQ(rate(p, 1, CZ_ENV_DCA, 4), 0x80);
    EXPECT_EQ(cz_simple_env_value(&p, 1, CZ_RELEASE), 99);

    p = tone();           // line 0: sustain on step 1, end 3
    // The end step goes from 50 to 102, so step 2 moves from 40 to 40 + 52 = 92, while the sustain
    // step 1 keeps its rate.
    cz_simple_env_set(&p, 0, CZ_RELEASE, 0);    // fastest: rate 102, shift +52
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCA, 1), 0x80 | 60);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCA, 2), 0x80 | 92);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCA, 3), 0x80 | 102);

    // Without a sustain mark only the end step is the release; it always falls.
    p = tone();
    level(p, 0, CZ_ENV_DCA, 1) &= 127;
    rate(p, 0, CZ_ENV_DCA, 3) = 50;
    const CzPatch before = p;
    // Step 2 falls as well, but without a mark nothing says that it belongs to the release, so it
    // stays. The end step was planted without its falling bit and has to get it back with the new
    // rate.
    cz_simple_env_set(&p, 0, CZ_RELEASE, 0);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCA, 3), 0x80 | 102);
    EXPECT_EQ(differences(before, p), std::vector<int>{20 + 7});
}

TEST(EditSimple, AttackMovesEveryRisingStepBeforeTheEnd)
{
    CzPatch p = tone();   // line 1: rising steps 1 (70) and 2 (20)
    // The attack step goes from 70 to 127, and the other rising step gets the same shift, 20 + 57
    // = 77, which keeps their distance. Falling steps 0, 3 and 4 are not part of the attack.
    cz_simple_env_set(&p, 1, CZ_ATTACK, 0);   // rate 127, shift +57
    EXPECT_EQ(rate(p, 1, CZ_ENV_DCA, 0), 0x80 | 90);
    EXPECT_EQ(rate(p, 1, CZ_ENV_DCA, 1), 127);
    EXPECT_EQ(rate(p, 1, CZ_ENV_DCA, 2), 77);
    EXPECT_EQ(rate(p, 1, CZ_ENV_DCA, 3), 0x80 | 30);
    EXPECT_EQ(rate(p, 1, CZ_ENV_DCA, 4), 0x80 | 80);

    p = tone();
    cz_simple_env_set(&p, 0, CZ_ATTACK, 99);   // rate 0
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCA, 0), 0);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCA, 1), 0x80 | 60);
}

TEST(EditSimple, EveryValueSetReadsBack)
{
    for (int is_release = 0; is_release < 2; ++is_release) {
        for (unsigned v = 0; v <= 99; ++v) {
            // Each value starts from a fresh tone, so rates held at a limit in one pass cannot
            // affect the next.
            CzPatch p = tone();
            cz_simple_env_set(&p, 1, is_release, v);
            EXPECT_EQ(cz_simple_env_value(&p, 1, is_release), int(v)) << is_release;
        }
    }
}

TEST(EditSimple, EditsAddToTheShownValue)
{
    CzPatch p = tone();
    cz_simple_env_edit(&p, 0, CZ_RELEASE, 7);
    EXPECT_EQ(cz_simple_env_value(&p, 0, CZ_RELEASE), 57);
    cz_simple_env_edit(&p, 0, CZ_ATTACK, -100);
    EXPECT_EQ(cz_simple_env_value(&p, 0, CZ_ATTACK), 0);
    rate(p, 0, CZ_ENV_DCA, 3) = 0x80 | 120;   // beyond what the end step plays: reads 0
    // The change starts from the shown 0 and not from the byte 120, so a single step up already
    // has a visible effect: 0 + 1 = 1.
    cz_simple_env_edit(&p, 0, CZ_RELEASE, 1);
    EXPECT_EQ(cz_simple_env_value(&p, 0, CZ_RELEASE), 1);
}

// ---- Contour ---------------------------------------------------------------------

TEST(EditContour, ThePeakIsTheFirstHighestStepBeforeTheEnd)
{
    CzPatch p = tone();   // line 0 DCW peak: step 1 (120)
    EXPECT_EQ(cz_contour_value(&p, 0, CZ_ENV_DCW, 0), cz_env_value(&p, 0, CZ_ENV_DCW, 1, 0));
    EXPECT_EQ(cz_contour_value(&p, 0, CZ_ENV_DCW, 1), cz_env_value(&p, 0, CZ_ENV_DCW, 1, 1));
    // The sustain mark has to be left out of the comparison: taken as a raw byte, 0x80 | 120 would
    // beat the 120 of step 1.
    level(p, 0, CZ_ENV_DCW, 2) = 0x80 | 120;   // a tie later on does not move the peak
    level(p, 0, CZ_ENV_DCW, 3) = 127;          // nor does the end step
    rate(p, 0, CZ_ENV_DCW, 2) = 0x80 | 119;
    // 34 is the reading of rate 40 at step 1. Had the peak moved to step 2, its rate 119 would
    // read 99.
    EXPECT_EQ(cz_contour_value(&p, 0, CZ_ENV_DCW, 1), 34);
    fixture::end(p, 0, DCW, 1);                 // end below 2: step 0
    EXPECT_EQ(cz_contour_value(&p, 0, CZ_ENV_DCW, 1), cz_env_value(&p, 0, CZ_ENV_DCW, 0, 1));
    EXPECT_EQ(cz_contour_value(&p, 0, CZ_ENV_DCO, 0), 66);   // pitch: step 0 (byte 70) over step 1 (64)
}

TEST(EditContour, RateEditsShiftTheOtherSteps)
{
    CzPatch p = tone();
    cz_contour_edit(&p, 0, CZ_ENV_DCW, 1, 20);   // peak rate 40 (34) -> 54 -> 64: shift 24
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 1), 64);
    // The peak's shift of 24 also goes to the other steps before the end, 80 to 104 and 30 to 54,
    // and the falling bit of step 2 is left in place.
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 0), 104);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 2), 0x80 | 54);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 3), 0x80 | 50);   // the end step stays

    // 54 + 99 is cut to 99, stored as byte 119, which makes the shift 119 - 64 = 55. Step 0 would
    // reach 104 + 55 = 159 and is held at 127; step 2 has room and lands on 54 + 55 = 109.
    cz_contour_edit(&p, 0, CZ_ENV_DCW, 1, 99);   // to 119: shift 55, kept within 0-127
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 0), 127);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 2), 0x80 | 109);
}

TEST(EditContour, LevelEditsScaleTheOtherSteps)
{
    CzPatch p = tone();
    // Levels are scaled and not shifted, so the shape of the contour is kept: with the peak going
    // from 120 to 64, 60 becomes 60 * 64 / 120 = 32 and 90 becomes 48. The sustain mark on step 2
    // stays, and so does the end step.
    cz_contour_edit(&p, 0, CZ_ENV_DCW, 0, -44);   // peak 120 (94) -> 50 -> 64
    EXPECT_EQ(level(p, 0, CZ_ENV_DCW, 1), 64);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCW, 0), 32);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCW, 2), 0x80 | 48);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 0), 80);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 1), 40);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 2), 0x80 | 30);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCW, 3), 0);

    // Directions follow the scaled levels, also where they were wrong before.
    p = tone();
    rate(p, 0, CZ_ENV_DCW, 0) = 0x80 | 80;
    rate(p, 0, CZ_ENV_DCW, 2) = 30;
    // 94 + 5 = 99 takes the peak to byte 127. Step 2 scales up to about 95, still below the peak,
    // so it has to be marked falling, while step 0 loses its wrong mark.
    cz_contour_edit(&p, 0, CZ_ENV_DCW, 0, 5);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 0), 80);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 2), 0x80 | 30);

    // From a flat zero contour the other steps stay at zero.
    p = tone();
    for (int s = 0; s < 3; ++s) level(p, 0, CZ_ENV_DCW, s) = 0;
    level(p, 0, CZ_ENV_DCW, 2) = 0x80;
    // With three equal levels the first one, step 0, is the peak. Its old level is 0, so there is
    // no ratio by which to scale the others, and dividing by it must be avoided. Step 1 stays at
    // 0, now below step 0, and is therefore marked falling.
    cz_contour_edit(&p, 0, CZ_ENV_DCW, 0, 50);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCW, 0), 64);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCW, 1), 0);
    EXPECT_EQ(level(p, 0, CZ_ENV_DCW, 2), 0x80);
    EXPECT_EQ(rate(p, 0, CZ_ENV_DCW, 1), 0x80 | 40);
}

TEST(EditContour, OnlyTheWaveAndPitchEnvelopesHaveAContour)
{
    const CzPatch before = tone();
    CzPatch p = before;
    // The single-step calls accept the DCA selector, so this refusal is particular to the contour.
    cz_contour_edit(&p, 0, CZ_ENV_DCA, 0, 10);
    EXPECT_TRUE(same(before, p));
    EXPECT_EQ(cz_contour_value(&p, 0, CZ_ENV_DCA, 0), 0);
}

// ---- Macro caches ------------------------------------------------------------

TEST(EditMacro, AnalysisReadsTheTone)
{
    // A zeroed cache is a valid start, and the first call analyses the tone. Mind the order of the
    // arguments: the cz_env_macro calls take the selector before the line, the cz_contour_macro
    // calls the line before the selector.
    CzEnvMacro cache = {};
    CzPatch p = tone();
    EXPECT_EQ(cz_env_macro_value(&cache, &p, CZ_ATTACK, 0), 21);
    EXPECT_EQ(cz_env_macro_value(&cache, &p, CZ_RELEASE, 0), 50);
    CzEnvMacro contour = {};
    EXPECT_EQ(cz_contour_macro_value(&contour, &p, 0, CZ_CONTOUR_DEPTH), 94);
    EXPECT_EQ(cz_contour_macro_value(&contour, &p, 0, CZ_CONTOUR_SPEED), 34);
}

TEST(EditMacro, AnEditAndItsUndoRestoreTheEnvelopesExactly)
{
    for (unsigned which : {CZ_ATTACK, CZ_RELEASE}) {
        for (int line = 0; line < 2; ++line) {
            const CzPatch before = tone();
            CzPatch p = before;
            CzEnvMacro cache = {};
            cz_env_macro_edit(&cache, &p, which, unsigned(line), 10);
            EXPECT_FALSE(same(before, p));
            cz_env_macro_edit(&cache, &p, which, unsigned(line), -10);
            EXPECT_TRUE(same(before, p)) << which << " " << line;

            CzEnvMacro single = {};
            cz_env_macro_edit_line(&single, &p, which, unsigned(line), -10);
            // This variant may only touch the 17 DCA bytes of its own line, 20 to 36 or 77 to 93,
            // whereas the plain edit above carries both lines along.
            for (int i : differences(before, p)) EXPECT_TRUE(i >= 20 + 57 * line && i < 37 + 57 * line) << i;
            cz_env_macro_edit_line(&single, &p, which, unsigned(line), 10);
            EXPECT_TRUE(same(before, p)) << which << " " << line;
        }
    }
    const CzPatch before = tone();
    CzPatch p = before;
    CzEnvMacro cache = {};
    for (unsigned which : {CZ_CONTOUR_DEPTH, CZ_CONTOUR_SPEED}) {
        // Depth and speed share one cache and are both changed before either is taken back, so
        // undoing the depth must not drop the speed edit that came after it.
        cz_contour_macro_edit(&cache, &p, 0, which, -10);
        EXPECT_FALSE(same(before, p));
    }
    cz_contour_macro_edit(&cache, &p, 0, CZ_CONTOUR_DEPTH, 10);
    cz_contour_macro_edit(&cache, &p, 0, CZ_CONTOUR_SPEED, 10);
    EXPECT_TRUE(same(before, p));
}

TEST(EditMacro, RepeatedSmallEditsDoNotDrift)
{
    for (unsigned which : {CZ_ATTACK, CZ_RELEASE}) {
        CzPatch stepped = tone(), jumped = tone();
        CzEnvMacro a = {}, b = {};
        // 13 steps up and 5 down come to 8, which has to give the same bytes as a single jump of
        // 8. Were each edit built on the bytes left by the last one, the rounding of the single
        // steps could add up.
        for (int i = 0; i < 13; ++i) cz_env_macro_edit(&a, &stepped, which, 0, 1);
        for (int i = 0; i < 5; ++i) cz_env_macro_edit(&a, &stepped, which, 0, -1);
        cz_env_macro_edit(&b, &jumped, which, 0, 8);
        EXPECT_TRUE(same(stepped, jumped)) << which;
        EXPECT_EQ(cz_env_macro_value(&a, &stepped, which, 0), cz_env_macro_value(&b, &jumped, which, 0));
        // analysed keeps the value found in the tone at the start and value the current one, so
        // they lie apart by the sum of the edits.
        EXPECT_EQ(a.value[which], a.analysed[which] + 8);
    }
    for (unsigned which : {CZ_CONTOUR_DEPTH, CZ_CONTOUR_SPEED}) {
        CzPatch stepped = tone(), jumped = tone();
        CzEnvMacro a = {}, b = {};
        for (int i = 0; i < 9; ++i) cz_contour_macro_edit(&a, &stepped, 1, which, -1);
        cz_contour_macro_edit(&b, &jumped, 1, which, -9);
        EXPECT_TRUE(same(stepped, jumped)) << which;
    }
}

TEST(EditMacro, BothLinesFollowTheAnalysedLine)
{
    CzPatch p = tone();
    CzEnvMacro cache = {};
    cz_env_macro_edit(&cache, &p, CZ_RELEASE, 0, 49);   // 50 -> 99: rate 0 on both lines
    EXPECT_EQ(cz_env_macro_value(&cache, &p, CZ_RELEASE, 0), 99);
    EXPECT_EQ(cz_simple_env_value(&p, 0, CZ_RELEASE), 99);
    EXPECT_EQ(cz_simple_env_value(&p, 1, CZ_RELEASE), 99);
    EXPECT_EQ(rate(p, 1, CZ_ENV_DCA, 3), 0x80 | 0);   // after line 2's sustain: shifted too

    cz_env_macro_edit(&cache, &p, CZ_ATTACK, 0, -21);   // 21 -> 0: rate 127
    EXPECT_EQ(cz_simple_env_value(&p, 0, CZ_ATTACK), 0);
    EXPECT_EQ(cz_simple_env_value(&p, 1, CZ_ATTACK), 0);
    EXPECT_EQ(cz_simple_env_value(&p, 1, CZ_RELEASE), 99);   // the release edit still stands
}

TEST(EditMacro, AToneChangedElsewhereIsAnalysedAfresh)
{
    CzPatch p = tone();
    CzEnvMacro cache = {};
    cz_env_macro_edit(&cache, &p, CZ_RELEASE, 0, 5);
    EXPECT_EQ(cz_env_macro_value(&cache, &p, CZ_RELEASE, 0), 55);
    cz_env_set(&p, 0, CZ_ENV_DCA, 3, 1, 70);   // rate 92
    const int now = cz_simple_env_value(&p, 0, CZ_RELEASE);
    // The cache still stands for 55, but the direct edit has changed the bytes beneath it. It has
    // to notice that and return what a fresh analysis gives.
    EXPECT_EQ(cz_env_macro_value(&cache, &p, CZ_RELEASE, 0), now);
    const CzPatch analysed = p;
    cz_env_macro_edit(&cache, &p, CZ_RELEASE, 0, 3);
    // The undo leads back to the tone as it was after the direct edit. An analysis kept from
    // before that edit would bring back the old rate of the end step.
    cz_env_macro_edit(&cache, &p, CZ_RELEASE, 0, -3);
    EXPECT_TRUE(same(analysed, p));
}

TEST(EditMacro, ContourValuesMoveThePeak)
{
    CzPatch p = tone();
    CzEnvMacro cache = {};
    cz_contour_macro_edit(&cache, &p, 0, CZ_CONTOUR_DEPTH, -30);
    EXPECT_EQ(cz_contour_macro_value(&cache, &p, 0, CZ_CONTOUR_DEPTH), 64);
    EXPECT_EQ(cz_contour_value(&p, 0, CZ_ENV_DCW, 0), 64);
    cz_contour_macro_edit(&cache, &p, 0, CZ_CONTOUR_SPEED, 40);
    EXPECT_EQ(cz_contour_value(&p, 0, CZ_ENV_DCW, 1), 74);
    EXPECT_EQ(cz_contour_value(&p, 0, CZ_ENV_DCW, 0), 64);   // depth kept
    EXPECT_EQ(cz_contour_macro_value(&cache, &p, 0, CZ_CONTOUR_SPEED), 74);
    // Line 2 and the other envelopes are left alone.
    const CzPatch original = tone();
    for (int i : differences(original, p)) EXPECT_TRUE(i >= 37 && i < 54) << i;
}

// ---- Selector checks ---------------------------------------------------------

TEST(EditSelectors, OutOfRangeOrNullChangesNothingAndReturnsZero)
{
    const CzPatch before = tone();
    CzPatch p = before;
    CzEnvMacro cache = {};
    const std::vector<std::function<int()>> calls = {
        [&] { return cz_env_value(&p, 2, 0, 0, 1); },
        [&] { return cz_env_value(&p, 0, 3, 0, 1); },
        [&] { return cz_env_value(&p, 0, 0, 8, 0); },
        [&] { return cz_env_value(nullptr, 0, 0, 0, 0); },
        [&] { cz_env_edit(&p, 2, 0, 0, 1, 5); return 0; },
        [&] { cz_env_edit(&p, 0, 3, 0, 1, 5); return 0; },
        [&] { cz_env_edit(&p, 0, 0, 8, 0, 5); return 0; },
        [&] { cz_env_edit(nullptr, 0, 0, 0, 0, 5); return 0; },
        [&] { cz_env_sustain(&p, 0, 0, 8); return 0; },
        [&] { cz_env_sustain(&p, 0, 3, 0); return 0; },
        [&] { cz_env_sustain(nullptr, 0, 0, 0); return 0; },
        [&] { cz_env_sustain_set(&p, 2, 0, 0); return 0; },
        [&] { cz_env_sustain_set(&p, 0, 3, 0); return 0; },
        [&] { cz_env_sustain_set(nullptr, 0, 0, 0); return 0; },
        [&] { return cz_env_end(&p, 2, 0); },
        [&] { return cz_env_end(&p, 0, 3); },
        [&] { return cz_env_end(nullptr, 0, 0); },
        [&] { cz_env_end_set(&p, 2, 0, 1); return 0; },
        [&] { cz_env_end_set(&p, 0, 3, 1); return 0; },
        [&] { cz_env_end_set(&p, 0, 0, 8); return 0; },
        [&] { cz_env_end_set(nullptr, 0, 0, 1); return 0; },
        [&] { return cz_wave_get(&p, 2, 0); },
        [&] { return cz_wave_get(&p, 0, 2); },
        [&] { return cz_wave_get(nullptr, 0, 0); },
        [&] { cz_wave_set(&p, 2, 0, 1); return 0; },
        [&] { cz_wave_set(&p, 0, 2, 1); return 0; },
        [&] { cz_wave_set(&p, 0, 1, 9); return 0; },
        [&] { cz_wave_set(nullptr, 0, 0, 1); return 0; },
        [&] { cz_key_set(&p, 2, 0, 1); return 0; },
        [&] { cz_key_set(&p, 0, 2, 1); return 0; },
        [&] { cz_key_set(&p, 0, 0, 10); return 0; },
        [&] { cz_key_set(nullptr, 0, 0, 1); return 0; },
        [&] { return int(cz_wave_preview(&p, 2, 0, 100)); },
        [&] { return int(cz_wave_preview(&p, 0, 2, 100)); },
        [&] { return int(cz_wave_preview(nullptr, 0, 0, 100)); },
        [&] { return cz_simple_env_value(&p, 2, 0); },
        [&] { return cz_simple_env_value(nullptr, 0, 1); },
        [&] { cz_simple_env_set(&p, 2, 0, 10); return 0; },
        [&] { cz_simple_env_set(&p, 0, 0, 100); return 0; },
        [&] { cz_simple_env_set(nullptr, 0, 0, 10); return 0; },
        [&] { cz_simple_env_edit(&p, 2, 1, 10); return 0; },
        [&] { cz_simple_env_edit(nullptr, 0, 1, 10); return 0; },
        [&] { return cz_contour_value(&p, 2, 1, 0); },
        [&] { return cz_contour_value(&p, 0, 3, 0); },
        [&] { return cz_contour_value(nullptr, 0, 1, 0); },
        [&] { cz_contour_edit(&p, 2, 1, 0, 5); return 0; },
        [&] { cz_contour_edit(&p, 0, 3, 0, 5); return 0; },
        [&] { cz_contour_edit(nullptr, 0, 1, 0, 5); return 0; },
        [&] { return cz_env_macro_value(nullptr, &p, 0, 0); },
        [&] { return cz_env_macro_value(&cache, nullptr, 0, 0); },
        [&] { return cz_env_macro_value(&cache, &p, 2, 0); },
        [&] { return cz_env_macro_value(&cache, &p, 0, 2); },
        [&] { cz_env_macro_edit(nullptr, &p, 0, 0, 5); return 0; },
        [&] { cz_env_macro_edit(&cache, nullptr, 0, 0, 5); return 0; },
        [&] { cz_env_macro_edit(&cache, &p, 2, 0, 5); return 0; },
        [&] { cz_env_macro_edit(&cache, &p, 0, 2, 5); return 0; },
        [&] { cz_env_macro_edit_line(&cache, &p, 2, 0, 5); return 0; },
        [&] { cz_env_macro_edit_line(&cache, &p, 0, 2, 5); return 0; },
        [&] { cz_env_macro_edit_line(nullptr, &p, 0, 0, 5); return 0; },
        [&] { return cz_contour_macro_value(&cache, &p, 2, 0); },
        [&] { return cz_contour_macro_value(&cache, &p, 0, 2); },
        [&] { return cz_contour_macro_value(nullptr, &p, 0, 0); },
        [&] { cz_contour_macro_edit(&cache, &p, 2, 0, 5); return 0; },
        [&] { cz_contour_macro_edit(&cache, &p, 0, 2, 5); return 0; },
        [&] { cz_contour_macro_edit(&cache, nullptr, 0, 0, 5); return 0; },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](), 0) << "call " << i;
        // The calls share one tone, so it is compared after each of them; the first index reported
        // is the call that changed it.
        EXPECT_TRUE(same(before, p)) << "call " << i;
    }
    // A refused call must not start an analysis either, including those that pass a good cache and
    // tone with a wrong selector.
    EXPECT_EQ(cache.valid, 0);
}

// An end byte beyond step 7 would point the attack, release and contour outside
// their envelope; such a tone is left as it is.
TEST(EditSelectors, EndBytesBeyondTheEnvelopeAreLeftAlone)
{
    CzPatch p = tone();
    // cz_env_end reads an end byte past 7 as step 7, but the attack, release and contour calls
    // refuse the envelope instead. 8 is the first value out of range, and 200 is one far beyond
    // it.
    fixture::end(p, 1, DCA, 200);
    fixture::end(p, 1, DCW, 8);
    const CzPatch before = p;
    CzEnvMacro cache = {};
    EXPECT_EQ(cz_simple_env_value(&p, 1, CZ_RELEASE), 0);
    cz_simple_env_set(&p, 1, CZ_RELEASE, 10);
    cz_simple_env_edit(&p, 1, CZ_ATTACK, 10);
    EXPECT_EQ(cz_contour_value(&p, 1, CZ_ENV_DCW, 1), 0);
    cz_contour_edit(&p, 1, CZ_ENV_DCW, 1, 10);
    EXPECT_EQ(cz_env_macro_value(&cache, &p, CZ_RELEASE, 1), 0);
    cz_env_macro_edit(&cache, &p, CZ_RELEASE, 1, 10);
    cz_contour_macro_edit(&cache, &p, 1, CZ_CONTOUR_DEPTH, 10);
    EXPECT_TRUE(same(before, p));
    // Line 1 is fine, and a macro edit from it leaves line 2's broken envelope as it was.
    cz_env_macro_edit(&cache, &p, CZ_RELEASE, 0, 10);
    for (int i : differences(before, p)) EXPECT_TRUE(i >= 20 && i < 37) << i;
}
