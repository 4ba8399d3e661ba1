// The bank decoder on hand-made entries, and the shipped bank through cz_factory.
#include "core/bank_sysex/bank_decoder.h"
#include "core/cz_bank.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Tone = std::array<uint8_t, CZ_PATCH_SIZE>;

// As a base this value means that the entry has none and starts from a tone of zeros.
const uint16_t root = BANK_ROOT;

// A small bank built entry by entry; dictionary byte k is 0xD0 ^ k so every
// dictionary copy is recognisable.
struct TestBank {
    // Starts with 0, and each entry adds its end, so there is one offset more than there are
    // entries.
    std::vector<uint32_t> offsets{0};
    Bytes packed;
    std::array<uint8_t, BANK_DICT_SIZE> dictionary{};

    TestBank()
    {
        // The cast keeps the low eight bits, so the pattern repeats after 256 bytes. Byte 6 is
        // 0xD6 and byte 148 is 0x44.
        for (int k = 0; k < BANK_DICT_SIZE; ++k) dictionary[k] = (uint8_t)(0xD0 ^ k);
    }

    // Returns the index of the new entry: after the first call there are two offsets, which gives
    // 0. The base is not checked, so tests can build broken chains.
    uint32_t add(uint16_t base, const Bytes& stream)
    {
        packed.push_back((uint8_t)(base & 0xFF));
        packed.push_back((uint8_t)(base >> 8));
        packed.insert(packed.end(), stream.begin(), stream.end());
        offsets.push_back((uint32_t)packed.size());
        return (uint32_t)offsets.size() - 2;
    }

    // An entry of raw bytes, base field included (or not).
    void addRaw(const Bytes& bytes)
    {
        // Nothing is put in front of the bytes, so an entry can be made too short to hold its
        // base.
        packed.insert(packed.end(), bytes.begin(), bytes.end());
        offsets.push_back((uint32_t)packed.size());
    }

    // The result points into this bank's vectors. Adding an entry can move them, so take the
    // tables after the last add.
    BankTables tables() const
    {
        return BankTables{(uint32_t)offsets.size() - 1, offsets.data(), packed.data(), dictionary.data()};
    }

    int decode(uint32_t index, Tone& tone) const
    {
        const BankTables t = tables();
        return bank_decode(&t, index, reinterpret_cast<CzPatch*>(tone.data()));
    }
};

// Tests fill the record with a pattern such as 0x55 to tell bytes left untouched from bytes set to
// zero.
Tone filled(uint8_t value)
{
    Tone tone;
    tone.fill(value);
    return tone;
}

// A literal operation writing `bytes`.
Bytes literal(const Bytes& bytes)
{
    // The code holds the length: 1 byte gives 0x20 and 32 give 0x3F. The size has to be 1 to 32,
    // as 33 would give 0x40, a dictionary code, and 0 would give 0x1F, a skip.
    Bytes op{(uint8_t)(BANK_OP_LITERAL - 1 + bytes.size())};
    op.insert(op.end(), bytes.begin(), bytes.end());
    return op;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Skips that bring pos from 0 to `pos` (pos <= 128).
Bytes skipTo(unsigned pos)
{
    Bytes ops;
    // Stops at 32 or less so that the last skip is never empty: 96 gives three bytes 0x1F, and 97
    // gives three and then 0x00. For 0 there is no operation at all.
    for (; pos > 32; pos -= 32) ops.push_back(0x1F);
    if (pos > 0) ops.push_back((uint8_t)(pos - 1));
    return ops;
}

// A root tone with byte k = k + 1 everywhere. The packer never writes adjacent
// literals, but the format allows them.
Bytes countingRoot()
{
    Bytes ops;
    for (int chunk = 0; chunk < 4; ++chunk) {
        Bytes data;
        // A literal holds 32 bytes at most, so the tone takes four of them, with values from 1 to
        // 128.
        for (int k = 0; k < 32; ++k) data.push_back((uint8_t)(chunk * 32 + k + 1));
        Bytes op = literal(data);
        ops.insert(ops.end(), op.begin(), op.end());
    }
    return ops;
}

TEST(BankDecode, WorkedStreamAppliesBaseThenOwnOperations)
{
    TestBank bank;
    bank.add(root, countingRoot());
    bank.add(0, concat({skipTo(20), literal({0xEE})}));    // tone 1: tone 0 with byte 20 = EE
    // Skip 4, write 0x12 and 0x34 at bytes 4 and 5, then copy long dictionary sequence 5 to bytes
    // 6-9. Its bytes start at 128 + 4 * 5 = 148.
    const uint32_t worked = bank.add(1, {0x03, 0x21, 0x12, 0x34, 0x85});

    Tone tone1, tone = filled(0x55);
    ASSERT_EQ(bank.decode(1, tone1), 0);
    ASSERT_EQ(bank.decode(worked, tone), 0);

    // The expected tone is built on tone 1, so the change to byte 20 has to survive in the entry
    // above it.
    Tone expected = tone1;
    expected[4] = 0x12;
    expected[5] = 0x34;
    for (int k = 0; k < 4; ++k) expected[6 + k] = bank.dictionary[148 + k];
    EXPECT_EQ(tone, expected);
    EXPECT_EQ(tone1[20], 0xEE);
    EXPECT_EQ(tone1[19], 20);
    EXPECT_EQ(tone1[127], 128);
}

TEST(BankDecode, EveryOperationKind)
{
    TestBank bank;
    // skip 2, literal 2, short dictionary 3 (bytes 6-7), long dictionary 0 (bytes 128-131),
    // then skips to 126 and short dictionary entry 63 that ends exactly at 128.
    bank.add(root, {0x01, 0x21, 0xA1, 0xA2, 0x43, 0x80, 0x1F, 0x1F, 0x1F, 0x13, 0x7F});
    Tone tone = filled(0x55);
    ASSERT_EQ(bank.decode(0, tone), 0);

    // Skipped bytes of a root entry must be 0 and not the 0x55 the record held before.
    Tone expected = filled(0);
    expected[2] = 0xA1;
    expected[3] = 0xA2;
    expected[4] = bank.dictionary[6];
    expected[5] = bank.dictionary[7];
    for (int k = 0; k < 4; ++k) expected[6 + k] = bank.dictionary[128 + k];
    expected[126] = bank.dictionary[126];
    expected[127] = bank.dictionary[127];
    EXPECT_EQ(tone, expected);
}

TEST(BankDecode, SkipsUpToTheEndOfTheTone)
{
    TestBank bank;
    bank.add(root, {0x1F, 0x1F, 0x1F, 0x1F});          // exactly 128
    bank.add(root, {0x1F, 0x1F, 0x1F, 0x1F, 0x00});    // a fifth skip of any length
    bank.add(root, {0x1F, 0x1F, 0x1F, 0x1E, 0x00});    // 127 + 1 is still allowed
    bank.add(root, {0x1F, 0x1F, 0x1F, 0x1E, 0x01});    // 127 + 2 is not

    Tone tone = filled(0x55);
    EXPECT_EQ(bank.decode(0, tone), 0);
    EXPECT_EQ(tone, filled(0));
    EXPECT_EQ(bank.decode(1, tone), -1);
    // 0x1E skips 31, so the position is 127 before the last skip. One more reaches 128, which is
    // allowed; two would pass it.
    EXPECT_EQ(bank.decode(2, tone), 0);
    EXPECT_EQ(bank.decode(3, tone), -1);
}

struct StreamCase {
    const char* what;
    Bytes stream;
    int result;
};

// Each stream is applied to a root entry; the limits are at the end of the tone and
// at the end of the entry.
TEST(BankDecode, StreamLimits)
{
    Bytes thirtyTwo(32, 0x77);
    // Most cases come in pairs on either side of a limit. A literal of 32 fits at 96 but not at
    // 97, a long dictionary copy fits at 124 but not at 125, and a short one at 126 but not at
    // 127.
    const StreamCase cases[] = {
        {"32-byte literal at 96 fills the tone", concat({skipTo(96), literal(thirtyTwo)}), 0},
        {"32-byte literal at 97 runs past the tone", concat({skipTo(97), literal(thirtyTwo)}), -1},
        {"1-byte literal at 127", concat({skipTo(127), literal({1})}), 0},
        {"1-byte literal at 128", concat({skipTo(128), literal({1})}), -1},
        {"literal runs past the entry", {0x23, 1, 2, 3}, -1},
        {"literal exactly to the entry end", {0x23, 1, 2, 3, 4}, 0},
        {"literal code as the last byte", {0x00, 0x20}, -1},
        {"long dictionary at 124", concat({skipTo(124), {0x80}}), 0},
        {"long dictionary at 125", concat({skipTo(125), {0xFF}}), -1},
        {"short dictionary at 126", concat({skipTo(126), {0x40}}), 0},
        {"short dictionary at 127", concat({skipTo(127), {0x7F}}), -1},
        {"empty stream", {}, 0},
    };
    for (const StreamCase& c : cases) {
        // A new bank for each case puts the stream at the very end of the packed bytes, so a
        // literal that wants more data than its entry holds has none after it.
        TestBank bank;
        bank.add(root, c.stream);
        Tone tone = filled(0x55);
        EXPECT_EQ(bank.decode(0, tone), c.result) << c.what;
    }
}

TEST(BankDecode, LiteralAtNinetySixWritesTheToneToItsEnd)
{
    Bytes data;
    for (int k = 0; k < 32; ++k) data.push_back((uint8_t)(0xC0 + k));
    TestBank bank;
    bank.add(root, concat({skipTo(96), literal(data)}));
    Tone tone;
    ASSERT_EQ(bank.decode(0, tone), 0);
    // The byte just before the literal has to be the zero of the root, which shows that the write
    // starts at 96 and not earlier.
    EXPECT_EQ(tone[95], 0);
    EXPECT_EQ(Bytes(tone.begin() + 96, tone.end()), data);
}

TEST(BankDecode, ChainsOfFourDecodeAndFiveFail)
{
    TestBank bank;
    // Each entry sets one byte of its own, so a link left out or applied twice in the wrong place
    // would show in the result.
    bank.add(root, literal({1}));                     // 0: byte 0 = 1
    bank.add(0, concat({skipTo(1), literal({2})}));   // 1: byte 1 = 2
    bank.add(1, concat({skipTo(2), literal({3})}));   // 2
    bank.add(2, concat({skipTo(3), literal({4})}));   // 3: chain of four
    bank.add(3, concat({skipTo(4), literal({5})}));   // 4: chain of five

    Tone tone = filled(0x55);
    ASSERT_EQ(bank.decode(3, tone), 0);
    Tone expected = filled(0);
    for (int k = 0; k < 4; ++k) expected[k] = (uint8_t)(k + 1);
    EXPECT_EQ(tone, expected);

    tone = filled(0x55);
    EXPECT_EQ(bank.decode(4, tone), -1);
    // The length of the chain is checked before anything is written, so the record keeps its old
    // contents.
    EXPECT_EQ(tone, filled(0x55));
}

TEST(BankDecode, LaterEntriesOverwriteEarlierOnes)
{
    TestBank bank;
    bank.add(root, literal({1, 2, 3}));
    bank.add(0, concat({skipTo(1), literal({9})}));
    Tone tone;
    // The chain is applied from the root upwards: the root writes 1, 2, 3, then entry 1 replaces
    // only the middle byte.
    ASSERT_EQ(bank.decode(1, tone), 0);
    EXPECT_EQ(tone[0], 1);
    EXPECT_EQ(tone[1], 9);
    EXPECT_EQ(tone[2], 3);
}

// Failures found before any stream runs leave the record as it was.
TEST(BankDecode, BadIndexOrChainLeavesRecordUntouched)
{
    TestBank bank;
    bank.add(root, literal({1}));
    bank.add(0, literal({2}));
    bank.add(7, literal({3}));        // 2: base beyond the bank
    bank.add(3, literal({4}));        // 3: its own base, never reaching a root
    bank.addRaw({0x00});              // 4: too short to hold a base
    bank.add(4, literal({5}));        // 5: base is the short entry

    // The bank has entries 0 to 5, so 6 is the first index past the end. Entries 2 to 5 exist but
    // have no usable chain to a root.
    for (uint32_t index : {2u, 3u, 4u, 5u, 6u, 1000u}) {
        Tone tone = filled(0x55);
        EXPECT_EQ(bank.decode(index, tone), -1) << index;
        EXPECT_EQ(tone, filled(0x55)) << index;
    }
    const BankTables t = bank.tables();
    EXPECT_EQ(bank_decode(&t, 0, nullptr), -1);
    Tone tone = filled(0x55);
    EXPECT_EQ(bank_decode(nullptr, 0, reinterpret_cast<CzPatch*>(tone.data())), -1);
    EXPECT_EQ(tone, filled(0x55));
}

TEST(BankDecode, StreamFailureInAnAncestorFailsTheEntry)
{
    TestBank bank;
    // Four bytes at 125 would end at 129. The entry's own stream is valid, so the failure can come
    // only from its base. The record is not checked, as streams have already begun to run.
    bank.add(root, concat({skipTo(125), {0x80}}));
    bank.add(0, literal({1}));
    Tone tone;
    EXPECT_EQ(bank.decode(1, tone), -1);
}

TEST(BankFactory, RejectsToneWithEndStepOutOfRange)
{
    struct Case {
        unsigned offset;
        uint8_t value;
        int result;
    };
    // The six offsets are the first bytes of the envelopes, where the end step is stored and 0 to
    // 7 is allowed. The value 0x80 has to fail too, so the high bit may not be masked off. Byte 21
    // is a rate and takes any value.
    const Case cases[] = {
        {20, 7, 0}, {20, 8, -1}, {37, 8, -1}, {54, 8, -1}, {77, 8, -1}, {94, 8, -1}, {111, 0x80, -1},
        {21, 0xFF, 0},
    };
    for (const Case& c : cases) {
        TestBank bank;
        bank.add(root, concat({skipTo(c.offset), literal({c.value})}));
        const BankTables t = bank.tables();
        Tone tone;
        EXPECT_EQ(bank_factory(&t, 0, reinterpret_cast<CzPatch*>(tone.data())), c.result)
            << "offset " << c.offset << " value " << int(c.value);
        // The plain decoder accepts the same tone, which shows that the refusal comes from the
        // extra check in bank_factory.
        EXPECT_EQ(bank_decode(&t, 0, reinterpret_cast<CzPatch*>(tone.data())), 0);
    }
}

TEST(BankFactory, RejectsWhatTheDecoderRejects)
{
    TestBank bank;
    bank.add(root, {0x1F, 0x1F, 0x1F, 0x1F, 0x00});
    const BankTables t = bank.tables();
    Tone tone = filled(0x55);
    EXPECT_EQ(bank_factory(&t, 0, reinterpret_cast<CzPatch*>(tone.data())), -1);
    // The bank has one entry, so index 1 is just past its end.
    EXPECT_EQ(bank_factory(&t, 1, reinterpret_cast<CzPatch*>(tone.data())), -1);
    EXPECT_EQ(bank_factory(&t, 0, nullptr), -1);
}

TEST(ShippedBank, RejectsIndexPastTheEndAndNullRecord)
{
    Tone tone = filled(0x55);
    // The count itself is the first index that is not valid.
    EXPECT_EQ(cz_factory(cz_bank_count, reinterpret_cast<CzPatch*>(tone.data())), -1);
    EXPECT_EQ(cz_bank_read(cz_bank_count, reinterpret_cast<CzPatch*>(tone.data())), -1);
    EXPECT_EQ(tone, filled(0x55));
    EXPECT_EQ(cz_factory(0, nullptr), -1);
    EXPECT_EQ(cz_bank_read(0, nullptr), -1);
}

TEST(ShippedBank, EveryToneUnpacksAndIsValid)
{
    // Fixes the size of the shipped bank, so adding or removing a tone means changing this number
    // as well.
    EXPECT_EQ(cz_bank_count, 2042u);
    EXPECT_EQ(cz_bank_offsets[0], 0u);
    for (uint32_t i = 0; i < cz_bank_count; ++i) {
        Tone tone = filled(0x55);
        ASSERT_EQ(cz_factory(i, reinterpret_cast<CzPatch*>(tone.data())), 0) << i;
        // Filled differently from the first record, so a byte that neither call writes shows up as
        // a difference.
        Tone read = filled(0xAA);
        ASSERT_EQ(cz_bank_read(i, reinterpret_cast<CzPatch*>(read.data())), 0) << i;
        EXPECT_EQ(read, tone) << i;
    }
}

TEST(ShippedBank, NamesArePrintableAndTheRomTonesComeFirst)
{
    for (uint32_t i = 0; i < cz_bank_count; ++i) {
        const char* name = cz_bank_names[i];
        ASSERT_NE(name, nullptr) << i;
        const size_t length = std::strlen(name);
        // The same limits of 2 to 23 characters that the source reader sets for tone names.
        EXPECT_GE(length, 2u) << i;
        EXPECT_LE(length, 23u) << i;
        // Allows 0x20 to 0x7E, which is printable ASCII. On a platform where char is signed, bytes
        // from 0x80 up are negative and fail the first comparison.
        for (size_t k = 0; k < length; ++k) EXPECT_TRUE(name[k] >= 0x20 && name[k] < 0x7F) << i;
    }
    for (uint32_t i = 0; i < 16; ++i) {
        char expected[16];
        // Numbers in the names start at 1, so index 0 has to be 01 and index 15 has to be 16. The
        // text takes 12 characters and its terminator, which fits the buffer.
        std::snprintf(expected, sizeof expected, "CZ101 ROM %02u", i + 1);
        EXPECT_STREQ(cz_bank_names[i], expected);
    }
}

} // namespace
