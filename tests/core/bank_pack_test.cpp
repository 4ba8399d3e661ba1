// The bank source reader and packer: panel values to bytes, rules, the packed
// format's invariants, and that the checked-in bank is what the packer makes.
#include "core/bank_sysex/bank_decoder.h"
#include "core/cz_bank.h"
#include "tools/bank/bank_emit.h"
#include "tools/bank/bank_packer.h"
#include "tools/bank/bank_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>

using namespace banktool;

namespace {

// Source folders and checked-in files are found below this path, which the build has to define as
// a string literal.
const std::string root = ZANDRIMO_SOURCE_DIR;

std::vector<SourceTone> fixtureTones()
{
    // The tests index into this result, so the order of the tones in the fixture folder is part of
    // what they check.
    return readSource(loadSourceFolder(root + "/tests/core/data/bank"));
}

std::vector<ToneBytes> bytesOf(const std::vector<SourceTone>& tones)
{
    // Packing needs only the 128 stored bytes. Names and categories are left behind here and go
    // separately to the generated sources.
    std::vector<ToneBytes> bytes;
    for (const SourceTone& t : tones) bytes.push_back(t.bytes);
    return bytes;
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps line endings as they are on disk, because the result is compared byte for
    // byte. A file that cannot be opened gives an empty string, so the comparison fails instead of
    // throwing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Throws unless the source reads; returns the message of a SourceError.
std::string errorOf(const std::string& text)
{
    try {
        // The name given here comes back at the front of each message, as in "test.txt:2". An
        // exception of another type is not caught and fails the calling test.
        readSource({{"test.txt", text}});
    } catch (const SourceError& e) {
        return e.what();
    }
    // An empty result means the source was accepted. No expected message can be found in it, so a
    // mistake that goes unnoticed fails the test.
    return "";
}

// Tests put this block first and append their own tones, so "Plain" is tone 0 and the first
// appended tone is tone 1. Its DCA has two steps: a rise to 99 at step 0 and a fall to 0 at step
// 1, the end.
const char* const plainTone = "tone \"Plain\" Synths\n  wave1 saw\n  dca1 99/99 50/0\nend\n";

// ---- reading the source ------------------------------------------------------------

TEST(BankSource, ToneBlockStoresThePanelValues)
{
    const std::vector<SourceTone> tones = fixtureTones();
    // The assertion stops the test before tones[0] is used on an empty list.
    ASSERT_GE(tones.size(), 1u);
    const ToneBytes& t = tones[0].bytes;
    EXPECT_EQ(tones[0].name, "Fixture Brass");
    EXPECT_EQ(tones[0].category, Winds);

    // The low two bits hold the line mode and the bits above them the octave: 4 is up, and 8, used
    // further down, is down.
    EXPECT_EQ(t[0], 3 | 4);                       // line 1 + line 2', octave up
    EXPECT_EQ(t[1], 1);                           // detune downward
    // The fine value 0-60 is spread over 0-255 with rounding: 30 * 255 + 30 is 7680, and 7680 / 60
    // gives 128.
    EXPECT_EQ(t[2], (30 * 255 + 30) / 60);        // fine 30: half a semitone
    // Octave and note share one byte as semitones: 12 * 1 + 2 = 14.
    EXPECT_EQ(t[3], 14);                          // octave 1, note 2
    EXPECT_EQ(t[4], 0x20);                        // rising ramp
    EXPECT_EQ(t[5], 10);
    // The derived 16-bit vibrato values are stored low byte first, right after the panel value
    // they come from.
    EXPECT_EQ(t[6] | t[7] << 8, vibratoDelayTime(10));
    EXPECT_EQ(t[8], 45);
    EXPECT_EQ(t[9] | t[10] << 8, vibratoRateStep(45));
    EXPECT_EQ(t[11], 20);
    EXPECT_EQ(t[12] | t[13] << 8, vibratoDepthScale(20));

    // saw then resonance II: second wave on, window 2, ring modulation bit.
    EXPECT_EQ(t[14], 0x1A);
    // Bits 7-6 hold the resonance window and 0x20 is the ring modulation bit, so window 2 gives
    // 0x80 | 0x20. In the byte before, 0x1A is wave 0 in bits 7-5, wave 6 in bits 4-2, and bit 1
    // for the second wave being on.
    EXPECT_EQ(t[15], 0xA0);
    EXPECT_EQ(t[16], 3);
    EXPECT_EQ(t[17], 26);
    EXPECT_EQ(t[18], 9);
    EXPECT_EQ(t[19], 255);

    // DCA 99/99 50/80s 40/0: end step 2, the falling steps carry bit 7, the sustain mark on step 1.
    const std::vector<uint8_t> dca(t.begin() + 20, t.begin() + 37);
    EXPECT_EQ(dca, (std::vector<uint8_t>{2, 127, 127, 0x80 | 68, 0x80 | 108, 0x80 | 56, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // DCO of line 2: level 64 is the first coarse step, stored as 68.
    EXPECT_EQ(t[111], 1);
    EXPECT_EQ(t[112], 25);
    EXPECT_EQ(t[113], 68);
    EXPECT_EQ(t[114], 0x80 | 38);
    EXPECT_EQ(t[115], 0);
}

TEST(BankSource, VariationsFollowTheirRulesInOrder)
{
    const std::vector<SourceTone> tones = fixtureTones();
    // Generated tones follow the two written ones in the order of their rules. Names may repeat:
    // "Fixture Bell" is both tone 1 and tone 7.
    const std::vector<std::pair<std::string, int>> expected = {
        {"Fixture Brass", Winds},      {"Fixture Bell", Mallets},      {"Fixture Brass Soft", Winds},
        {"Fixture Bell Lo", Bass},     {"Fixture Bell Bright", Mallets}, {"Fixture Brass Lo", Bass},
        {"Fixture Brass Bright", Winds}, {"Fixture Bell", Mallets},
    };
    // The size has to match before the loop and the fixed indices up to 7 below can be used.
    ASSERT_EQ(tones.size(), expected.size());
    for (size_t i = 0; i < tones.size(); ++i) {
        EXPECT_EQ(tones[i].name, expected[i].first) << i;
        EXPECT_EQ(tones[i].category, expected[i].second) << i;
    }
    const ToneBytes& bell = tones[1].bytes;
    const ToneBytes& low = tones[3].bytes;
    EXPECT_EQ(low[0], 8);                          // octave down
    // Byte 39 is the level of DCW step 0: the envelope starts at 37 with its end step, and 38 is
    // the rate. The mask drops the sustain mark, so only the levels are compared.
    EXPECT_LT(low[39] & 0x7F, bell[39] & 0x7F);    // first DCW level lower
    for (int k = 14; k < 37; ++k) EXPECT_EQ(low[k], bell[k]) << k;

    // "Fixture Brass Bright" changes line 1 only.
    const ToneBytes& brass = tones[0].bytes;
    const ToneBytes& bright = tones[6].bytes;
    EXPECT_EQ(bright[16], 4);
    EXPECT_GT(bright[39] & 0x7F, brass[39] & 0x7F);
    for (int k = 71; k < 128; ++k) EXPECT_EQ(bright[k], brass[k]) << k;

    // The last tone starts from the latest "Fixture Bell Bright".
    const ToneBytes& last = tones[7].bytes;
    EXPECT_EQ(last[16], 4);                        // key follow of "Fixture Bell Bright"
    // The three fields are the first wave in bits 7-5, the second in bits 4-2 and the switch for
    // the second in bit 1.
    EXPECT_EQ(last[14], (2 << 5) | (5 << 2) | 2);  // pulse, saw-pulse, second wave on
    EXPECT_EQ(last[54], 1);
}

TEST(BankSource, WavePairsAndResonanceWindows)
{
    struct Case {
        const char* waves;
        uint8_t high, low;
    };
    // The expected bytes follow the same bit layout. For "reso1 pulse", 0xCA is 6 << 5 | 2 << 2 |
    // 2, with a resonance wave stored as 6 and its window number kept in the low byte, 1 << 6 =
    // 0x40.
    const Case cases[] = {
        {"reso2", 0xC0, 0x80},            // one resonance wave: its window, no second wave
        {"reso3 reso3", 0xDA, 0xC0},      // both cycles resonance, window 3
        {"square", 0x20, 0x00},
        {"sawpulse dsine", 0xB2, 0x00},
        {"reso1 pulse", 0xCA, 0x40},      // the window stays for the resonance cycle
    };
    for (const Case& c : cases) {
        // The one-line form starts from a copy of "Plain" and changes only the waves, so the tone
        // under test is tones[1].
        const std::vector<SourceTone> tones = readSource({{"t.txt", std::string(plainTone) +
            "tone \"Waves\" Synths from \"Plain\": wave1 " + c.waves + "\n"}});
        EXPECT_EQ(tones[1].bytes[14], c.high) << c.waves;
        EXPECT_EQ(tones[1].bytes[15], c.low) << c.waves;
    }
}

TEST(BankSource, ChangesKeepTheDirectionBitsAndTheEnd)
{
    // Several changes on one line are separated by semicolons, and each of them has to leave the
    // rest of the envelope valid.
    const std::vector<SourceTone> tones = readSource({{"t.txt", std::string(plainTone) +
        "tone \"Quieter\" Synths from \"Plain\": dca1 level -30; dca1 rate -10\n"
        "tone \"Slower\" Synths from \"Plain\": dca1 release 80; dca1 attack +30\n"}});
    ASSERT_EQ(tones.size(), 3u);
    const ToneBytes& plain = tones[0].bytes;
    const ToneBytes& quieter = tones[1].bytes;
    EXPECT_EQ(quieter[20], 1);
    EXPECT_EQ(quieter[22], 69 + 28);               // 99 - 30
    // Lowering all levels by 30 must not touch the end step, whose level was already 0.
    EXPECT_EQ(quieter[24], 0);                     // the end level stays 0
    // The rate is scaled after the change: 89 * 119 / 99 is 106 in integer arithmetic, and adding
    // 8 gives 114. Bit 7 stays clear because the step rises from 0 to 69.
    EXPECT_EQ(quieter[21], (89 * 119) / 99 + 8);   // rate 99 - 10, rising
    EXPECT_EQ(quieter[23] & 0x80, 0x80);           // still falling to the end
    const ToneBytes& slower = tones[2].bytes;
    // A longer attack or release shows up as a lower stored rate. Bit 7 is masked off on both
    // sides so that the direction does not take part in the comparison.
    EXPECT_LT(slower[21] & 0x7F, plain[21] & 0x7F);
    EXPECT_LT(slower[23] & 0x7F, plain[23] & 0x7F);
    EXPECT_EQ(slower[23] & 0x80, 0x80);
}

TEST(BankSource, RejectsMistakesWithTheirLine)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Each text holds one mistake and a fragment of the message it has to give. The names sit on
    // the edge of the allowed length: "A" is one character short of the minimum, and the 24
    // letters are one over the maximum.
    const Case cases[] = {
        {"tone \"A\" Synths\nend\n", "2 to 23 characters"},
        {"tone \"ABCDEFGHIJKLMNOPQRSTUVWX\" Synths\nend\n", "2 to 23 characters"},
        {"tone \"Ab\" Pads\nend\n", "unknown category"},
        {"tone \"Ab\" Synths\n  dca1 99/99 50/0\n", "has no end"},
        {"tone \"Ab\" Synths\n  dca1 99/99 50/0s\nend\n", "end step cannot sustain"},
        {"tone \"Ab\" Synths\n  dca1 99/99s 50/50s 1/0\nend\n", "at most one sustain"},
        {"tone \"Ab\" Synths\n  dca1 100/99\nend\n", "is not rate/level"},
        {"tone \"Ab\" Synths\n  dca1 1/1 1/1 1/1 1/1 1/1 1/1 1/1 1/1 1/1\nend\n", "1 to 8 steps"},
        {"tone \"Ab\" Synths\n  wave1 sine\nend\n", "unknown wave"},
        {"tone \"Ab\" Synths\n  wave1 reso1 reso3\nend\n", "share one window"},
        {"tone \"Ab\" Synths\n  key1 10 0\nend\n", "DCA key follow"},
        {"tone \"Ab\" Synths\n  detune + 4 0 0\nend\n", "detune octave"},
        {"tone \"Ab\" Synths\n  detune + 0 0 61\nend\n", "detune fine"},
        {"tone \"Ab\" Synths\n  lines 3\nend\n", "line mode"},
        {"tone \"Ab\" Synths\n  octave 2\nend\n", "octave"},
        {"tone \"Ab\" Synths\n  vibrato sine 1 2 3\nend\n", "vibrato wave"},
        {"tone \"Ab\" Synths\n  modulation pm noise\nend\n", "exclude each other"},
        {"tone \"Ab\" Synths\n  dcw1 attack 3\nend\n", "belongs to the DCA"},
        {"tone \"Ab\" Synths\n  dca1 depth +3\nend\n", "belongs to the DCW"},
        {"tone \"Ab\" Synths\n  dca1 level 3\nend\n", "takes a change"},
        {"tone \"Ab\" Synths\n  filter 3\nend\n", "unknown statement"},
        {"tone \"Ab\" Synths from \"Nothing\"\nend\n", "no tone named"},
        {"rules r\n  \"Soft\" : dca attack +3\nend\n", "needs '%'"},
        {"generate r from \"Ab\"\n", "no rules named"},
        {"rules r\n  \"% X\" : octave +1\nend\ngenerate r from \"Ab\"\n", "no tone named"},
        {"tune \"Ab\" Synths\nend\n", "expected tone, rules or generate"},
        {"tone \"Ab Synths\nend\n", "closing quote"},
    };
    for (const Case& c : cases) {
        const std::string message = errorOf(c.text);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " gave: " << message;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message opens with the file name.
        EXPECT_EQ(message.rfind("test.txt:", 0), 0u) << c.text << " gave: " << message;
    }
    EXPECT_EQ(errorOf("rules r\n  \"% Low Sharp Bright X\" : octave -1\nend\n" + std::string(plainTone) +
                      "generate r from \"Plain\"\n").find("test.txt:2"), 0u);
}

TEST(BankSource, CheckFindsSilentAndSameSoundingTones)
{
    const std::vector<SourceTone> tones = readSource({{"t.txt", std::string(plainTone) +
        // line 2 is not played in line mode 1, so this sounds like "Plain".
        "tone \"Plain 2\" Synths from \"Plain\": dca2 99/99 10/0\n"
        "tone \"Silent 2\" Synths from \"Plain\": lines 1+2'\n"
        "tone \"Ends at once\" Synths: dca1 99/99\n"}});
    // Passing false leaves out the check on the number of tones. The faults come in the order of
    // the tones.
    const std::vector<std::string> faults = checkBank(tones, false);
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_NE(faults[0].find("\"Plain 2\" sounds the same as \"Plain\""), std::string::npos) << faults[0];
    EXPECT_NE(faults[1].find("\"Silent 2\": line 2 is silent"), std::string::npos) << faults[1];
    EXPECT_NE(faults[2].find("\"Ends at once\": line 1 is silent"), std::string::npos) << faults[2];

    const std::vector<std::string> complete = checkBank(fixtureTones(), true);
    ASSERT_FALSE(complete.empty());
    // With true the tone count is checked too, and it is reported ahead of other faults.
    EXPECT_EQ(complete[0], "the bank has 8 tones, not 2042");
}

// ---- packing ---------------------------------------------------------------------

// Walks every entry and checks what the packer promises about its streams.
void expectWellFormed(const PackedBank& bank, size_t count)
{
    // Entry i runs from offsets[i] to offsets[i + 1], so the table needs one more element than
    // there are tones. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(bank.offsets.size(), count + 1);
    ASSERT_EQ(bank.offsets[0], 0u);
    ASSERT_EQ(bank.offsets[count], bank.packed.size());
    std::vector<int> length(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = &bank.packed[bank.offsets[i]];
        const size_t size = bank.offsets[i + 1] - bank.offsets[i];
        // Two bytes of base and at least one operation. A tone equal to its base would have an
        // empty stream and fail here, so the tones given must differ from each other and from the
        // zero tone.
        ASSERT_GE(size, 3u) << i;
        const unsigned base = e[0] | e[1] << 8;
        if (base == BANK_ROOT) {
            length[i] = 1;
        } else {
            // A base has to come before the entry that uses it. That rules out loops and means
            // length[base] is already known.
            ASSERT_LT(base, i) << i;
            length[i] = length[base] + 1;
        }
        // The decoder refuses chains of more than four entries, counting the entry itself and its
        // root.
        EXPECT_LE(length[i], 4) << i;

        // The kind of the previous operation is enough to check which operations may follow each
        // other.
        enum { NONE, LITERAL, SHORT_SKIP, FULL_SKIP, OTHER } last = NONE;
        for (size_t k = 2; k < size;) {
            const uint8_t code = e[k++];
            if (code < BANK_OP_LITERAL) {
                // Only a full skip of 32 may be followed by another skip. Skips of 5 and 3, for
                // example, have to be written as one skip of 8.
                EXPECT_NE(last, SHORT_SKIP) << "entry " << i << ": a skip follows a skip shorter than 32";
                last = code == 0x1F ? FULL_SKIP : SHORT_SKIP;
            } else if (code < BANK_OP_DICT2) {
                EXPECT_NE(last, LITERAL) << "entry " << i << ": two literals in a row";
                last = LITERAL;
                // Steps over the literal's data, which would otherwise be read as codes: 0x20 is
                // followed by 1 byte and 0x3F by 32.
                k += code - (BANK_OP_LITERAL - 1);
            } else {
                last = OTHER;
            }
        }
        // The rest of a tone comes from its base without any operation, so a skip at the end would
        // only waste a byte.
        EXPECT_TRUE(last != SHORT_SKIP && last != FULL_SKIP) << "entry " << i << " ends with a skip";
    }
}

void expectRoundTrip(const PackedBank& bank, const std::vector<ToneBytes>& tones)
{
    // The tables point into the vectors of bank and the arrays are not copied, so bank has to stay
    // alive and unchanged while they are used.
    const BankTables tables{(uint32_t)tones.size(), bank.offsets.data(), bank.packed.data(), bank.dictionary.data()};
    for (size_t i = 0; i < tones.size(); ++i) {
        // Left uninitialised on purpose of the comparison below: the decoder has to fill all 128
        // bytes itself.
        ToneBytes out;
        ASSERT_EQ(bank_decode(&tables, (uint32_t)i, reinterpret_cast<CzPatch*>(out.data())), 0) << i;
        EXPECT_EQ(out, tones[i]) << i;
    }
}

TEST(BankPacker, FixtureRoundTrips)
{
    const std::vector<ToneBytes> tones = bytesOf(fixtureTones());
    const PackedBank bank = packBank(tones);
    expectWellFormed(bank, tones.size());
    expectRoundTrip(bank, tones);
    // Packing has to be repeatable, because the checked-in bank is compared byte for byte with a
    // fresh one.
    EXPECT_EQ(packBank(tones).packed, bank.packed);
}

// A family tree of tones: each one a few changed bytes away from an earlier one,
// with long stretches changed now and then, so bases, chains, the dictionary and
// split runs all get used.
std::vector<ToneBytes> syntheticTones(size_t count)
{
    // The standard fixes the output of mt19937 for a given seed. Using it with % instead of the
    // library's distributions gives the same tones on every platform.
    std::mt19937 random(12345);
    std::vector<ToneBytes> tones;
    ToneBytes first{};
    for (int k = 0; k < 128; k += 3) first[k] = (uint8_t)(random() % 4 * 31);
    tones.push_back(first);
    while (tones.size() < count) {
        // Starting from any earlier tone, not just the latest, makes the tree branch.
        ToneBytes t = tones[random() % tones.size()];
        const unsigned kind = random() % 10;
        if (kind == 0) {
            // A long stretch from a small alphabet, as envelope steps repeat.
            const unsigned start = random() % 60;
            // The end is drawn again on each pass, so the length varies, but at least 40 bytes are
            // written, more than one literal can hold. The highest limit is 59 + 40 + 27 = 126,
            // inside the tone.
            for (unsigned k = start; k < start + 40 + random() % 28; ++k) t[k] = (uint8_t)(0x7F - random() % 3);
        } else if (kind == 1) {
            // A tone unrelated to the others gives the packer a reason to start a new root.
            t = ToneBytes{};
            for (int k = 0; k < 128; k += 1 + random() % 3) t[k] = (uint8_t)(random() % 6);
        } else {
            for (unsigned n = 1 + random() % 6; n > 0; --n) t[random() % 128] = (uint8_t)(random() % 8 * 16);
        }
        // Duplicates are dropped because an entry equal to its base would have no operations. The
        // loop draws again until the count is reached.
        if (std::find(tones.begin(), tones.end(), t) == tones.end()) tones.push_back(t);
    }
    return tones;
}

TEST(BankPacker, SyntheticBankRoundTripsWithinTheFormatsLimits)
{
    const std::vector<ToneBytes> tones = syntheticTones(500);
    const PackedBank bank = packBank(tones);
    expectWellFormed(bank, tones.size());
    expectRoundTrip(bank, tones);

    const PackStats stats = packStats(bank);
    // Makes sure the limit of four was really reached, so that the chain check above had something
    // to test.
    EXPECT_GT(stats.chains[4], 0u);
    EXPECT_GT(stats.roots, 0u);
    // Raw tones would take 130 bytes an entry; near relatives take far less.
    EXPECT_LT(stats.total, tones.size() * 40);

    size_t dictionaryCodes = 0;
    for (size_t i = 0; i < tones.size(); ++i)
        for (uint32_t k = bank.offsets[i] + 2; k < bank.offsets[i + 1];) {
            const uint8_t code = bank.packed[k++];
            if (code >= BANK_OP_DICT2) dictionaryCodes += 1;
            else if (code >= BANK_OP_LITERAL) k += code - (BANK_OP_LITERAL - 1);
        }
    // At least one dictionary code for every four tones on average, more than 125 for 500 tones.
    // The walk steps over the base field and literal data so that it counts codes only.
    EXPECT_GT(dictionaryCodes, tones.size() / 4);
}

TEST(BankPacker, LongRunsAreSplitIntoSkipsOfThirtyTwo)
{
    // The second tone changes only its last byte: 127 equal bytes are three skips
    // of 32 and one of 31, then a literal.
    ToneBytes a{}, b{};
    // k | 1 is never zero, so the 0 put into the last byte of b is sure to be a change.
    for (int k = 0; k < 128; ++k) a[k] = b[k] = (uint8_t)(k | 1);
    b[127] = 0;
    const PackedBank bank = packBank({a, b});
    const std::vector<uint8_t> second(bank.packed.begin() + bank.offsets[1], bank.packed.end());
    // The first two bytes are the base, tone 0. Then 3 * 32 + 31 = 127 bytes are skipped, and 0x20
    // writes the single byte 0.
    EXPECT_EQ(second, (std::vector<uint8_t>{0, 0, 0x1F, 0x1F, 0x1F, 0x1E, 0x20, 0}));
}

// Distinct bytes that no dictionary of zeros can match.
ToneBytes counting(uint8_t from)
{
    ToneBytes t;
    // Starting from 1 the bytes run from 1 to 128. A start above 128 would wrap past 255 and bring
    // in a zero.
    for (int k = 0; k < 128; ++k) t[k] = (uint8_t)(from + k);
    return t;
}

TEST(BankStream, LongChangedRunNeedsADictionarySequenceBetweenLiterals)
{
    const ToneBytes zero{};
    std::array<uint8_t, 640> dictionary{};
    ToneBytes target{};
    for (int k = 10; k < 50; ++k) target[k] = (uint8_t)(k + 1);     // 40 changed bytes
    // A literal holds at most 32 bytes and two may not stand side by side, so 40 changed bytes
    // cannot be written without a matching dictionary sequence. The result is then empty instead
    // of a stream that breaks the rule.
    EXPECT_FALSE(packStream(target, zero, dictionary).has_value());

    // One four-byte sequence in the middle of the run is enough.
    for (int b = 0; b < 4; ++b) dictionary[128 + 4 * 5 + b] = target[30 + b];
    const auto stream = packStream(target, zero, dictionary);
    ASSERT_TRUE(stream.has_value());
    // The pieces add up to the changed run: 20 + 4 + 16 = 40 bytes, from 10 to 49. Nothing is
    // written for bytes 50-127.
    std::vector<uint8_t> expected{0x09, 0x20 + 19};                   // skip 10, literal 20 bytes
    expected.insert(expected.end(), target.begin() + 10, target.begin() + 30);
    expected.push_back(0x85);                                          // bytes 30-33
    expected.push_back(0x20 + 15);                                     // literal 16 bytes
    expected.insert(expected.end(), target.begin() + 34, target.begin() + 50);
    EXPECT_EQ(*stream, expected);
}

TEST(BankStream, UnchangedTailIsLeftOutAndEqualBytesAreSkipped)
{
    const ToneBytes base = counting(1);
    ToneBytes target = base;
    target[40] = 0;
    target[41] = 0;
    std::array<uint8_t, 640> dictionary{};                             // "00 00" is entry 0
    const auto stream = packStream(target, base, dictionary);
    ASSERT_TRUE(stream.has_value());
    // 32 + 8 brings the position to 40, and code 0x40 writes bytes 40 and 41. The 86 equal bytes
    // after them need no operation.
    EXPECT_EQ(*stream, (std::vector<uint8_t>{0x1F, 0x07, 0x40}));      // skip 32, skip 8, dictionary
    // Equal tones give a stream of no bytes, which is a success and differs from the missing value
    // that stands for failure.
    EXPECT_EQ(packStream(base, base, dictionary), std::vector<uint8_t>{});
}

TEST(BankPacker, RefusesTonesThatCannotBeWritten)
{
    // Long runs of bytes that occur nowhere else: the dictionary cannot hold
    // enough of them to break every run of every tone.
    std::vector<ToneBytes> tones;
    std::mt19937 random(7);
    for (int n = 0; n < 64; ++n) {
        ToneBytes t;
        // No byte is zero, so against a zero base the whole tone is one run. It needs at least
        // three dictionary sequences, since three literals with two sequences of four between them
        // cover only 104 of 128 bytes.
        for (uint8_t& b : t) b = (uint8_t)(1 + random() % 255);
        tones.push_back(t);
    }
    EXPECT_THROW(packBank(tones), std::runtime_error);
}

// ---- the shipped bank -----------------------------------------------------------------

struct ShippedSource {
    std::vector<SourceTone> tones;
    PackedBank bank;

    static const ShippedSource& get()
    {
        // The bank is read and packed on the first call and shared by the tests after that. If
        // reading or packing throws, the static stays unset and the next test tries again.
        static const ShippedSource source = [] {
            ShippedSource s;
            s.tones = readSource(loadSourceFolder(root + "/tools/bank"));
            s.bank = packBank(bytesOf(s.tones));
            return s;
        }();
        return source;
    }
};

TEST(ShippedBankSource, CheckedInFilesAreWhatThePackerMakes)
{
    const ShippedSource& s = ShippedSource::get();
    std::vector<std::string> names;
    std::vector<int> categories;
    for (const SourceTone& t : s.tones) {
        names.push_back(t.name);
        categories.push_back(t.category);
    }
    // Any difference counts, even in the layout of the generated text, so the files have to be
    // written by the tool and not by hand.
    EXPECT_EQ(readFile(root + "/core/bank_sysex/bank_data.cpp"), bankDataSource(s.bank, names))
        << "core/bank_sysex/bank_data.cpp is out of date: run bank_pack";
    EXPECT_EQ(readFile(root + "/model/Categories.cpp"), categoriesSource(categories))
        << "model/Categories.cpp is out of date: run bank_pack";
}

TEST(ShippedBankSource, CompiledTablesMatchThePackerAndTheSource)
{
    const ShippedSource& s = ShippedSource::get();
    const size_t count = s.tones.size();
    // Has to match before the loop, which uses the same index for the compiled names and the
    // source tones.
    ASSERT_EQ(cz_bank_count, count);
    EXPECT_TRUE(std::equal(s.bank.offsets.begin(), s.bank.offsets.end(), cz_bank_offsets));
    EXPECT_TRUE(std::equal(s.bank.packed.begin(), s.bank.packed.end(), cz_bank_packed));
    EXPECT_TRUE(std::equal(s.bank.dictionary.begin(), s.bank.dictionary.end(), cz_bank_dictionary));
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(std::string(cz_bank_names[i]), s.tones[i].name) << i;
        ToneBytes out;
        // Goes through the public call on the compiled tables, so the tables and the decoder are
        // checked together against the source.
        ASSERT_EQ(cz_factory((uint32_t)i, reinterpret_cast<CzPatch*>(out.data())), 0) << i;
        EXPECT_EQ(out, s.tones[i].bytes) << i;
    }
    expectWellFormed(s.bank, count);
}

TEST(ShippedBankSource, PassesTheBankChecks)
{
    const ShippedSource& s = ShippedSource::get();
    const std::vector<std::string> faults = checkBank(s.tones, true);
    // Reports each fault as its own failure, so that one run lists them all.
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

} // namespace
