// CZ single-tone system-exclusive messages: round trips and rejected messages.
#include "core/cz_sysex.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Tone = std::array<uint8_t, CZ_PATCH_SIZE>;

// Each line block holds three envelopes of 17 bytes: an end step followed by eight rate and level
// pairs. That gives 20, 20 + 17 = 37 and 37 + 17 = 54, and the second block repeats them 57 bytes
// on, at 77, 94 and 111.
const unsigned endSteps[6] = {20, 37, 54, 77, 94, 111};

// Every byte value 0-255 appears somewhere, end steps kept valid.
Tone sampleTone()
{
    Tone tone;
    // 37 is odd, so its multiples differ modulo 256 and no two offsets get the same byte here. A
    // swapped or shifted byte therefore shows up in a comparison.
    for (int k = 0; k < CZ_PATCH_SIZE; ++k) tone[k] = (uint8_t)(k * 37 + 11);
    tone[0] = 0xFF;
    tone[127] = 0x00;
    // The formula alone would give offset 20 the value 239, which is no valid end step. The six
    // values 2 to 7 differ from each other, so mixed-up envelopes are noticed too.
    for (unsigned e = 0; e < 6; ++e) tone[endSteps[e]] = (uint8_t)(e + 2);
    return tone;
}

// Both overloads view the array in place, so a decode through the pointer writes straight into the
// tone. The pointer is good only as long as the tone lives.
CzPatch* patch(Tone& tone) { return reinterpret_cast<CzPatch*>(tone.data()); }
const CzPatch* patch(const Tone& tone) { return reinterpret_cast<const CzPatch*>(tone.data()); }

Bytes encode(const Tone& tone, unsigned channel = 0, unsigned program = 0)
{
    // 0xEE is neither a nibble nor a header byte of this format, so a position the encoder skipped
    // stands out.
    Bytes message(CZ_SYSEX_SIZE, 0xEE);
    EXPECT_EQ(cz_sysex_encode(patch(tone), channel, program, message.data()), (size_t)CZ_SYSEX_SIZE);
    return message;
}

// The 264-byte form: the send-data byte 0x20 and an uninterpreted program number.
Bytes sendForm(const Bytes& message, uint8_t program = 5)
{
    // Bytes 0-4 stay, the program byte at index 5 gives way to two bytes, and the nibbles and the
    // end byte follow: 5 + 2 + 257 = 264.
    Bytes send(message.begin(), message.begin() + 5);
    send.push_back(0x20);
    send.push_back(program);
    send.insert(send.end(), message.begin() + 6, message.end());
    return send;
}

int decode(const Bytes& message, Tone& out)
{
    return cz_sysex_decode(patch(out), message.data(), message.size());
}

// Zero serves where a decode should fill the tone, 0x5A where it must leave the tone alone.
Tone filled(uint8_t value)
{
    Tone tone;
    tone.fill(value);
    return tone;
}

TEST(SysexEncode, WritesHeaderNibblesLowFirstAndEnd)
{
    const Tone tone = sampleTone();
    const Bytes message = encode(tone, 9, 100);
    // The fifth byte carries the channel in its low nibble: 0x70 | 9 = 0x79.
    EXPECT_EQ(Bytes(message.begin(), message.begin() + 6), (Bytes{0xF0, 0x44, 0x00, 0x00, 0x79, 100}));
    for (int k = 0; k < CZ_PATCH_SIZE; ++k) {
        // Tone byte k travels at 6 + 2k and 7 + 2k. Byte 1 is 48 = 0x30, so index 8 holds 0 and
        // index 9 holds 3; byte 127 ends at 261, just before the end byte.
        EXPECT_EQ(message[6 + 2 * k], tone[k] & 0x0F) << k;
        EXPECT_EQ(message[7 + 2 * k], tone[k] >> 4) << k;
    }
    EXPECT_EQ(message[262], 0xF7);
}

TEST(SysexCodec, RoundTripIgnoresChannelAndProgram)
{
    const Tone tone = sampleTone();
    // Both ends of the channel and program ranges, plus program 32, which equals the send-data
    // byte 0x20.
    for (unsigned channel : {0u, 15u}) {
        for (unsigned program : {0u, 32u, 127u}) {
            Tone out = filled(0);
            ASSERT_EQ(decode(encode(tone, channel, program), out), 0);
            EXPECT_EQ(out, tone);
        }
    }
}

TEST(SysexCodec, SendDataFormDecodes)
{
    const Tone tone = sampleTone();
    Tone out = filled(0);
    ASSERT_EQ(decode(sendForm(encode(tone), 0x7F), out), 0);
    EXPECT_EQ(out, tone);
    // The second program byte is not interpreted, not even checked against 0x80.
    Tone again = filled(0);
    EXPECT_EQ(decode(sendForm(encode(tone), 0xFF), again), 0);
    EXPECT_EQ(again, tone);
}

TEST(SysexCodec, ProgramThirtyTwoInTheShortFormIsATone)
{
    const Tone tone = sampleTone();
    Tone out = filled(0);
    // Byte 5 is 0x20 here as in the send-data form, so only the length, 263 against 264, tells the
    // two apart. A decoder that looked at the byte alone would skip one byte too many.
    EXPECT_EQ(decode(encode(tone, 0, 0x20), out), 0);
    EXPECT_EQ(out, tone);
}

TEST(SysexEncode, RefusesBadArgumentsWithoutWriting)
{
    const Tone tone = sampleTone();
    Tone invalid = sampleTone();
    // One above the highest end step, in the second line's DCW envelope.
    invalid[94] = 8;
    struct Case {
        const char* what;
        const CzPatch* source;
        unsigned channel;
        unsigned program;
    };
    const Case cases[] = {
        {"null tone", nullptr, 0, 0},
        {"end step 8", patch(invalid), 0, 0},
        {"program 128", patch(tone), 0, 128},
        {"channel 16", patch(tone), 16, 0},
    };
    for (const Case& c : cases) {
        // A fresh buffer for each case: the refusal must come before the first byte is written,
        // not after a partial message.
        Bytes buffer(CZ_SYSEX_SIZE, 0xEE);
        EXPECT_EQ(cz_sysex_encode(c.source, c.channel, c.program, buffer.data()), 0u) << c.what;
        EXPECT_EQ(buffer, Bytes(CZ_SYSEX_SIZE, 0xEE)) << c.what;
    }
    EXPECT_EQ(cz_sysex_encode(patch(tone), 0, 0, nullptr), 0u);
}

// The function takes its message by value, so each case damages its own copy and the valid message
// stays intact for the next one.
struct Malformed {
    const char* what;
    std::function<Bytes(Bytes)> make;    // from a valid 263-byte message
};

// Every rejection leaves the destination as it was.
TEST(SysexDecode, RejectsMalformedMessages)
{
    // Most cases break one rule and keep the rest. Dropping index 261 leaves F7 last, so only the
    // length is wrong. Inserting 0x00 at index 6 gives 264 bytes that end in F7, but byte 5 is
    // then program 0 instead of 0x20. End steps 0x17 and 0xF0 have low nibbles 7 and 0, which
    // would pass alone, so the decoder has to join both nibbles before it compares with 7. The
    // last data byte is at 261 in the short form and at 262 in the long one.
    const Malformed cases[] = {
        {"length 262", [](Bytes m) { m.erase(m.begin() + 200); return m; }},
        {"length 262 ending in F7", [](Bytes m) { m.erase(m.begin() + 261); return m; }},
        {"length 265", [](Bytes m) { m.insert(m.begin() + 200, 0x00); return m; }},
        {"length 264 with program 0x21", [](Bytes m) { m = sendForm(m); m[5] = 0x21; return m; }},
        {"length 264 without the send byte", [](Bytes m) { m.insert(m.begin() + 6, 0x00); return m; }},
        {"empty", [](Bytes) { return Bytes{}; }},
        {"no F0", [](Bytes m) { m[0] = 0xF1; return m; }},
        {"other manufacturer", [](Bytes m) { m[1] = 0x43; return m; }},
        {"byte 2", [](Bytes m) { m[2] = 0x01; return m; }},
        {"byte 3", [](Bytes m) { m[3] = 0x10; return m; }},
        {"byte 4 is 0x60", [](Bytes m) { m[4] = 0x60; return m; }},
        {"byte 4 is 0x80", [](Bytes m) { m[4] = 0x80; return m; }},
        {"byte 4 is 0x07", [](Bytes m) { m[4] = 0x07; return m; }},
        {"program 0x80", [](Bytes m) { m[5] = 0x80; return m; }},
        {"no F7", [](Bytes m) { m[262] = 0xF0; return m; }},
        {"264 bytes without F7", [](Bytes m) { m = sendForm(m); m[263] = 0x00; return m; }},
        {"data byte 0x10 first", [](Bytes m) { m[6] = 0x10; return m; }},
        {"data byte 0x10 last", [](Bytes m) { m[261] = 0x10; return m; }},
        {"data byte 0xF7 inside", [](Bytes m) { m[100] = 0xF7; return m; }},
        {"264 bytes, data byte 0x10", [](Bytes m) { m = sendForm(m); m[262] = 0x10; return m; }},
        {"DCA end step 8", [](Bytes m) { m[6 + 2 * 20] = 8; return m; }},
        {"DCW end step 8", [](Bytes m) { m[6 + 2 * 37] = 8; m[7 + 2 * 37] = 0; return m; }},
        {"DCO end step 0x17", [](Bytes m) { m[6 + 2 * 54] = 7; m[7 + 2 * 54] = 1; return m; }},
        {"line-2 DCA end step 8", [](Bytes m) { m[6 + 2 * 77] = 8; return m; }},
        {"line-2 DCW end step 8", [](Bytes m) { m[6 + 2 * 94] = 8; return m; }},
        {"line-2 DCO end step 0xF0", [](Bytes m) { m[6 + 2 * 111] = 0; m[7 + 2 * 111] = 15; return m; }},
    };
    const Bytes valid = encode(sampleTone());
    for (const Malformed& c : cases) {
        const Bytes message = c.make(valid);
        // Refilled for every case, so a write made by one rejected message cannot hide in the next
        // comparison.
        Tone out = filled(0x5A);
        EXPECT_EQ(cz_sysex_decode(patch(out), message.data(), message.size()), -1) << c.what;
        EXPECT_EQ(out, filled(0x5A)) << c.what;
    }
}

TEST(SysexDecode, AcceptsEveryChannel)
{
    for (uint8_t status : {0x70, 0x7F}) {
        Bytes message = encode(sampleTone());
        // The byte is patched in directly, so the accepted range 0x70-0x7F is tested without
        // relying on how the encoder places a channel.
        message[4] = status;
        Tone out = filled(0);
        EXPECT_EQ(decode(message, out), 0) << int(status);
        EXPECT_EQ(out, sampleTone());
    }
}

TEST(SysexDecode, EndStepSevenIsAccepted)
{
    Tone tone = sampleTone();
    // The highest valid value in all six places at once; the malformed cases cover 8.
    for (unsigned offset : endSteps) tone[offset] = 7;
    Tone out = filled(0);
    EXPECT_EQ(decode(encode(tone), out), 0);
    EXPECT_EQ(out, tone);
}

TEST(SysexDecode, NullPointersAreRejected)
{
    const Bytes message = encode(sampleTone());
    Tone out = filled(0x5A);
    EXPECT_EQ(cz_sysex_decode(nullptr, message.data(), message.size()), -1);
    // The length is the right one, so the null pointer is the only reason left to reject.
    EXPECT_EQ(cz_sysex_decode(patch(out), nullptr, CZ_SYSEX_SIZE), -1);
    EXPECT_EQ(out, filled(0x5A));
}

} // namespace

namespace {

// Every dump of a stream, as (offset, length, status).
std::vector<std::array<size_t, 3>> scan(const Bytes& stream)
{
    std::vector<std::array<size_t, 3>> dumps;
    CzDump dump;
    // The next search starts right behind the dump just found, whatever its status. The dump is
    // read only after a nonzero result, so it needs no initial value.
    for (size_t from = 0; cz_sysex_find(stream.data(), stream.size(), from, &dump); from = dump.offset + dump.length) {
        dumps.push_back({dump.offset, dump.length, (size_t)dump.status});
        // Each dump covers at least one byte, so more dumps than bytes means the offset no longer
        // advances. Breaking off turns an endless loop into a failed comparison.
        if (dumps.size() > stream.size()) break;   // a scan that stops moving
    }
    return dumps;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST(SysexBank, FindsEveryDumpWithWhatLiesBetween)
{
    const Bytes tone = encode(sampleTone());
    Bytes badNibble = tone;
    // Index 100 is the low nibble of tone byte (100 - 6) / 2 = 47.
    badNibble[100] = 0x10;
    Bytes invalid = tone;   // the end step travels as nibbles 8, 0
    invalid[6 + 40] = 0x08;
    invalid[6 + 41] = 0x00;
    const Bytes handshake = {0xF0, 0x44, 0x00, 0x00, 0x70, 0x30, 0xF7};   // a request, not a tone
    const Bytes noise = {0x00, 0xF0, 0x43, 0x10, 0x7F, 0xF7, 0x90, 0x3C, 0x40};   // another maker's message, a note
    const Bytes cut(tone.begin(), tone.begin() + 200);

    // Offsets add up from the parts. With junk between, the first tone starts after 9 noise bytes
    // and ends at 272; 7 handshake bytes and 9 noise bytes later the second starts at 288. The
    // overlong message has 262 + 3 = 265 bytes and is reported whole. A new F0 ends a cut dump, so
    // the next tone is still found at 200. Handshakes and a three-byte header at the end give no
    // entry.
    struct Case {
        const char* what;
        Bytes stream;
        std::vector<std::array<size_t, 3>> dumps;
    } cases[] = {
        {"empty", {}, {}},
        {"one dump", tone, {{0, 263, CZ_DUMP_TONE}}},
        {"the send-data form", sendForm(tone), {{0, 264, CZ_DUMP_TONE}}},
        {"two back to back", joined({tone, tone}), {{0, 263, CZ_DUMP_TONE}, {263, 263, CZ_DUMP_TONE}}},
        {"junk and handshakes between", joined({noise, tone, handshake, noise, tone}),
         {{9, 263, CZ_DUMP_TONE}, {288, 263, CZ_DUMP_TONE}}},
        {"a message longer than a dump", joined({Bytes(tone.begin(), tone.end() - 1), Bytes{0x01, 0x02, 0xF7}}),
         {{0, 265, CZ_DUMP_BAD_DATA}}},
        {"last dump cut", joined({tone, cut}), {{0, 263, CZ_DUMP_TONE}, {263, 200, CZ_DUMP_CUT_SHORT}}},
        {"a dump cut by the next", joined({cut, tone}), {{0, 200, CZ_DUMP_CUT_SHORT}, {200, 263, CZ_DUMP_TONE}}},
        {"a data byte above 0x0F", badNibble, {{0, 263, CZ_DUMP_BAD_DATA}}},
        {"an end step of 8", invalid, {{0, 263, CZ_DUMP_INVALID_TONE}}},
        {"a header at the very end", joined({tone, {0xF0, 0x44, 0x00}}), {{0, 263, CZ_DUMP_TONE}}},
    };
    for (const Case& c : cases) EXPECT_EQ(scan(c.stream), c.dumps) << c.what;
}

TEST(SysexBank, EachFoundToneDecodes)
{
    const Bytes stream = joined({Bytes{0x12, 0x34}, encode(sampleTone(), 3, 7), sendForm(encode(sampleTone()))});
    CzDump dump;
    int tones = 0;
    // The decoder gets exactly the slice the finder reports, so both must agree on where a dump
    // starts and ends, in the short form and in the send-data form.
    for (size_t from = 0; cz_sysex_find(stream.data(), stream.size(), from, &dump); from = dump.offset + dump.length) {
        Tone out = filled(0);
        ASSERT_EQ(dump.status, CZ_DUMP_TONE);
        ASSERT_EQ(cz_sysex_decode(patch(out), stream.data() + dump.offset, dump.length), 0);
        EXPECT_EQ(out, sampleTone());
        ++tones;
    }
    EXPECT_EQ(tones, 2);
    EXPECT_EQ(cz_sysex_find(nullptr, 10, 0, &dump), 0);
    EXPECT_EQ(cz_sysex_find(stream.data(), stream.size(), 0, nullptr), 0);
}
