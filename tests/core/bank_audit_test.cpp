// The bank audit: its measurements on known signals and hand-made tones, each
// check catching the fault it is for, its files, and the factory bank itself.
#include "audit/bank_checks.h"
#include "audit/fft.h"
#include "audit/png.h"
#include "audit/report.h"
#include "audit/spectrogram.h"
#include "audit/wav.h"
#include "core/cz_bank.h"
#include "tone_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#ifdef ZANDRIMO_AUDIT_ZLIB
#include <zlib.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

// A take of `held` seconds of sine (amplitude in output steps) plus `dc`,
// then `tail` seconds of silence.
audit::Take sineTake(double hz, double amplitude, double dc, double held = 1.0, double tail = 0.5)
{
    // The offset ends together with the sine, so the take drops straight to zero at note-off and
    // its release must measure 0 ms.
    audit::Take take;
    const size_t n = size_t(held * audit::kRate);
    for (size_t i = 0; i < n; ++i)
        take.samples.push_back(float(dc + amplitude * std::sin(2 * kPi * hz * double(i) / audit::kRate)));
    take.note_off = n;
    // resize keeps the samples already there and appends zeros for the tail.
    take.samples.resize(n + size_t(tail * audit::kRate), 0.0f);
    take.silent_from = n;
    return take;
}

TEST(AuditFft, MatchesThePlainTransform)
{
    // The fixed seed gives the same input on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<std::complex<double>> x(64);
    for (auto& v : x) v = {value(random), value(random)};
    std::vector<std::complex<double>> fast = x;
    audit::fft(fast);
    for (size_t k = 0; k < x.size(); ++k) {
        std::complex<double> sum = 0;
        // The forward transform by its definition, with a negative exponent and no scaling. An fft
        // that divided by the length or used the opposite sign would differ from it.
        for (size_t n = 0; n < x.size(); ++n) sum += x[n] * std::polar(1.0, -2 * kPi * double(k * n) / 64.0);
        EXPECT_NEAR(std::abs(fast[k] - sum), 0.0, 1e-9) << "bin " << k;
    }
    // 48 is not a power of two; such a length must be refused, not padded or cut.
    std::vector<std::complex<double>> odd(48);
    EXPECT_THROW(audit::fft(odd), std::invalid_argument);
}

struct SineCase {
    double hz, amplitude, dc;
};

class AuditSine : public testing::TestWithParam<SineCase> {};

TEST_P(AuditSine, LevelsCentroidAndOffsetOfAKnownSignal)
{
    const SineCase c = GetParam();
    const audit::Metrics m = audit::measure(sineTake(c.hz, c.amplitude, c.dc));
    // The RMS level leaves the offset out, while the peak includes it. For amplitude 512 and
    // offset -1024 the peak is (512 + 1024) / 4096, about -8.5 dB, and the RMS is 512 / 1.414 /
    // 4096, about -21.1 dB.
    const double rms_db = 20 * std::log10(c.amplitude / std::sqrt(2.0) / audit::kFullScale);
    EXPECT_NEAR(m.peak_db, 20 * std::log10((c.amplitude + std::fabs(c.dc)) / audit::kFullScale), 0.05);
    EXPECT_NEAR(m.rms_db, rms_db, 0.05);
    // An offset that stops with the take is a step, which the loudest window hears.
    if (c.dc == 0) EXPECT_NEAR(m.loudness_db, rms_db, 0.05);
    else EXPECT_GT(m.loudness_db, rms_db);
    EXPECT_NEAR(m.ac_rms, c.amplitude / std::sqrt(2.0) / audit::kFullScale, 1e-3);
    EXPECT_NEAR(m.dc_offset, c.dc / audit::kFullScale, 1e-3);
    EXPECT_NEAR(m.centroid_hz, c.hz, c.hz * 0.01);
    EXPECT_NEAR(m.release_ms, 0.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Signals, AuditSine,
                         testing::Values(SineCase{1000, 2048, 0}, SineCase{110, 4096, 0}, SineCase{5000, 512, -1024},
                                         SineCase{440, 64, 2000}));

TEST(AuditMeasure, PeakTimeLoudestWindowAndStillSounding)
{
    // Silence, a 50 ms burst at 200 ms, then a quiet hum to the end.
    audit::Take take;
    // One second of samples. Burst and hum change sign on each sample, so they have level but no
    // offset.
    take.samples.assign(size_t(audit::kRate), 0.0f);
    for (size_t i = 8820; i < 8820 + 2205; ++i) take.samples[i] = (i % 2 ? 1.0f : -1.0f) * 2048.0f;
    for (size_t i = 22050; i < take.samples.size(); ++i) take.samples[i] = (i % 2 ? 1.0f : -1.0f) * 16.0f;
    // A single higher sample fixes the peak at a known time, 204.1 ms. One sample in a window of
    // 4410 hardly moves the loudness.
    take.samples[9000] = 3000.0f;
    take.note_off = 30000;
    const audit::Metrics m = audit::measure(take);
    EXPECT_NEAR(m.peak_ms, 9000 / 44.1, 1e-6);
    // The loudest 100 ms holds the whole burst: half the window at full level.
    EXPECT_NEAR(m.loudness_db, 20 * std::log10(2048.0 * std::sqrt(0.5) / 4096.0), 0.2);
    // The hum never stops before the take does, so there is no release time to give; a negative
    // value stands for still sounding.
    EXPECT_LT(m.release_ms, 0.0);
}

// The hand-made tones: a good one, one that never sounds, one whose release
// never ends, one that is only a DC offset, and the good one quieter.
CzPatch silentTone()
{
    CzPatch p = fixture::organ();
    // The level byte is the flag 0x80 with a level of 0, so both lines hold at zero for as long as
    // the key is down.
    for (int b = 0; b < 2; ++b) fixture::step(p, b, fixture::DCA, 0, 127, 0x80);
    return p;
}

CzPatch endlessTone()
{
    CzPatch p = fixture::organ();
    for (int b = 0; b < 2; ++b) fixture::step(p, b, fixture::DCA, 1, 0x80, 0);   // slowest release: about 100 s
    return p;
}

CzPatch dcOnlyTone()
{
    CzPatch p = fixture::organ();
    for (int b = 0; b < 2; ++b) fixture::wave(p, b, 3, 3, 0);
    return p;
}

CzPatch organAt(uint8_t level)
{
    // level must stay below 128, because bit 7 of the byte is the flag that holds the step. At 127
    // the amplifier is fully open.
    CzPatch p = fixture::organ();
    for (int b = 0; b < 2; ++b) fixture::step(p, b, fixture::DCA, 0, 127, 0x80 | level);
    return p;
}

CzPatch drumTone()
{
    CzPatch p = fixture::organ();
    for (int b = 0; b < 2; ++b) {
        fixture::end(p, b, fixture::DCA, 1);
        // Without the 0x80 flag in the level this step is not held, so the envelope runs on into
        // the fall while the key is still down. Code 64 moves 8 * 2^8 a tick, which takes 127 *
        // 2^18 / 2048 = 16 256 ticks, 0.4 s.
        fixture::step(p, b, fixture::DCA, 0, 127, 127);
        fixture::step(p, b, fixture::DCA, 1, 0x80 | 64, 0);   // falls away in 0.4 s, within the hold
    }
    return p;
}

audit::AuditTone named(const char* name, const CzPatch& patch)
{
    audit::AuditTone t;
    t.name = name;
    // A fixed filler; no test that uses these tones looks at the category.
    t.category = 2;
    t.patch = patch;
    return t;
}

// faults is the exact set of bits expected, so a fault too many fails the case as much as one
// missing. The name becomes part of the test's name and may hold only letters, digits and
// underscores.
struct FaultCase {
    const char* name;
    CzPatch patch;
    unsigned faults;
};

class AuditFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(AuditFaults, EachCheckCatchesItsFault)
{
    const FaultCase c = GetParam();
    audit::Limits limits;
    audit::Settings settings;
    // The renderer has to follow the release as far as the limit that faultsOf judges by, so both
    // take the value from the same place.
    settings.release_limit_s = limits.release_s;
    // The good organ stands in for the median of a bank: its loudness is the reference for too
    // quiet and too loud.
    const audit::Metrics good = audit::measure(audit::renderTone(fixture::organ(), {60, 1.0}, settings));
    const audit::Metrics m = audit::measure(audit::renderTone(c.patch, {60, 1.0}, settings));
    // Comparing the texts instead of the bits makes a failure name the faults.
    EXPECT_EQ(audit::faultText(audit::faultsOf(m, limits, good.loudness_db)), audit::faultText(c.faults))
        << "peak " << m.peak_db << " dB, loudness " << m.loudness_db << " dB, release " << m.release_ms
        << " ms, AC " << m.ac_rms << ", DC " << m.dc_offset;
}

INSTANTIATE_TEST_SUITE_P(
    Tones, AuditFaults,
    testing::Values(FaultCase{"good", fixture::organ(), 0},
                    FaultCase{"silent", silentTone(), audit::kInaudible | audit::kTooQuiet},
                    FaultCase{"endless", endlessTone(), audit::kEndless},
                    FaultCase{"dc_only", dcOnlyTone(), audit::kDcOnly},
                    FaultCase{"quiet", organAt(100), audit::kTooQuiet},
                    FaultCase{"drum", drumTone(), 0}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(AuditRender, ReleaseLastsAsLongAsTheAmplifierFalls)
{
    // Release rate code 70 moves 14 * 2^8 a tick; the output reaches zero when the
    // amplifier index falls below 79 (a line sample of one step, dropped by the
    // channel volume): (127 * 4 - 79) * 2^16 / 3584 ticks = 196 ms.
    const audit::Take take = audit::renderTone(fixture::organ(), {60, 0.5}, audit::Settings{});
    const audit::Metrics m = audit::measure(take);
    // Half a second at 44 100 samples a second. The organ is at full level long before that, so
    // the hold is not extended.
    EXPECT_EQ(take.note_off, size_t(22050));
    EXPECT_NEAR(m.release_ms, 196.0, 3.0);
    EXPECT_NEAR(m.peak_ms, 0.0, 5.0);
    EXPECT_GT(m.peak_db, -3.0);

    // The drum needs 0.4 s to die away, so it is already silent when the key is lifted at 0.5 s.
    const audit::Metrics drum = audit::measure(audit::renderTone(drumTone(), {48, 0.5}, audit::Settings{}));
    EXPECT_EQ(drum.release_ms, 0.0) << "a tone that died away while held is silent at note-off";
}

TEST(AuditRender, ASlowAttackIsHeldUntilItHasRisen)
{
    // Rate code 45 rises 13 * 2^5 a tick: full level after 127 * 2^18 / 416 = 80 000 ticks, 2 s.
    CzPatch slow = fixture::organ();
    CzPatch endless_rise = fixture::organ();
    for (int b = 0; b < 2; ++b) {
        fixture::step(slow, b, fixture::DCA, 0, 45, 0x80 | 127);
        // Rate code 0 moves 8 a tick and would need 127 * 2^18 / 8 ticks, about 104 s, to rise.
        // The hold must stop at max_hold_s instead of waiting for it.
        fixture::step(endless_rise, b, fixture::DCA, 0, 0, 0x80 | 127);
    }
    const audit::Settings settings;
    const audit::Take take = audit::renderTone(slow, {60, 1.0}, settings);
    // One second was asked for, but the key is kept down until the attack is complete. The
    // tolerance of 441 samples is 10 ms.
    EXPECT_NEAR(double(take.note_off), 2.0 * audit::kRate, 441.0);
    EXPECT_NEAR(audit::measure(take).peak_ms, 2000.0, 15.0);

    const audit::Take capped = audit::renderTone(endless_rise, {60, 1.0}, settings);
    EXPECT_NEAR(double(capped.note_off), settings.max_hold_s * audit::kRate, 441.0);

    const audit::Take short_hold = audit::renderTone(fixture::organ(), {60, 0.3}, settings);
    EXPECT_NEAR(double(short_hold.note_off), 0.3 * audit::kRate, 441.0) << "a held sustain is not waited for";
}

TEST(AuditRender, LoudnessWindowAroundTheMedianOfTheTones)
{
    // In both sets the first three tones lie close together and the last is the outlier. The
    // median stays with the three, so they pass and only the fourth is faulted, once on each side
    // of the window.
    const std::vector<audit::AuditTone> quiet_one = {named("a", organAt(127)), named("b", organAt(124)),
                                                     named("c", organAt(122)), named("d", organAt(100))};
    const std::vector<audit::AuditTone> loud_one = {named("a", organAt(100)), named("b", organAt(102)),
                                                    named("c", organAt(104)), named("d", organAt(127))};
    const audit::Limits limits;
    for (const auto* set : {&quiet_one, &loud_one}) {
        const std::vector<audit::Metrics> m = audit::auditTones(*set, audit::Settings{}, 3);
        const double median = audit::medianLoudness(m);
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(audit::faultsOf(m[k], limits, median), 0u) << k;
        EXPECT_EQ(audit::faultsOf(m[3], limits, median), set == &quiet_one ? audit::kTooQuiet : audit::kTooLoud);
    }
}

TEST(AuditRender, ThreadsGiveTheSameResultsInTheSameOrder)
{
    // Five tones on four threads, so at least one thread has to take a second tone. The tones
    // differ from each other, so results stored in the wrong place would show.
    const std::vector<audit::AuditTone> tones = {named("organ", fixture::organ()), named("drum", drumTone()),
                                                 named("dc", dcOnlyTone()), named("quiet", organAt(90)),
                                                 named("two", fixture::organ(3, 90))};
    const std::vector<audit::Metrics> parallel = audit::auditTones(tones, audit::Settings{}, 4);
    ASSERT_EQ(parallel.size(), tones.size());
    for (size_t k = 0; k < tones.size(); ++k) {
        // auditTones must use this same key and hold for such tones. The values are compared
        // exactly, since the same calculation on another thread has no reason to round
        // differently.
        const audit::Metrics alone = audit::measure(audit::renderTone(tones[k].patch, {60, 1.0}, audit::Settings{}));
        EXPECT_EQ(parallel[k].loudness_db, alone.loudness_db) << tones[k].name;
        EXPECT_EQ(parallel[k].centroid_hz, alone.centroid_hz) << tones[k].name;
        EXPECT_EQ(parallel[k].release_ms, alone.release_ms) << tones[k].name;
    }
}

TEST(AuditFiles, CsvRowQuotesTheNameAndNamesTheFaults)
{
    audit::ToneReport r;
    r.index = 17;
    r.name = "Pad, Wide";
    r.category = 5;
    r.note = 60;
    r.metrics.peak_db = -3.456;
    // What the level of complete silence comes to in decibels; the row has to print it as -inf.
    r.metrics.rms_db = -std::numeric_limits<double>::infinity();
    r.metrics.release_ms = -1;
    r.faults = audit::kEndless | audit::kTooQuiet;
    const std::string row = audit::csvRow(r);
    // The name is quoted because of its comma, category 5 is written as a word, levels are rounded
    // to two decimals, and several faults share the last field with a space between them. Metrics
    // that were not set appear as zeros.
    EXPECT_EQ(row, "17,\"Pad, Wide\",Strings,60,-3.46,-inf,0.00,0.0,-1.0,0.0,0.00000,endless quiet\n");
    const std::string header = audit::csvHeader();
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), std::count(row.begin(), row.end(), ',') - 1)
        << "one comma is the name's own";
}

// Reads an integer of up to four bytes stored lowest byte first, by starting at the top one: 44 AC
// 00 00 gives 0xAC44 = 44100. It does not check the length, so the caller has to do that first.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | b[at + size_t(k)];
    return v;
}

TEST(AuditFiles, WavHeaderAndClippedSamples)
{
    // Each sample is multiplied by the gain of 4, rounded to the nearest step and clipped to 16
    // bits: -10000 becomes -40000 and is held at -32768, 0.4 becomes 1.6 and so 2, -0.6 becomes
    // -2.4 and so -2.
    const std::vector<uint8_t> wav = audit::encodeWav({1000.0f, -10000.0f, 0.4f, -0.6f}, 4.0, 44100);
    ASSERT_EQ(wav.size(), 44u + 8u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size does not count its own field or the tag before it, hence 8 less than the file.
    EXPECT_EQ(le(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le(wav, 22, 2), 1u);        // mono
    EXPECT_EQ(le(wav, 24, 4), 44100u);
    EXPECT_EQ(le(wav, 34, 2), 16u);
    EXPECT_EQ(le(wav, 40, 4), 8u);
    EXPECT_EQ(int16_t(le(wav, 44, 2)), 4000);
    EXPECT_EQ(int16_t(le(wav, 46, 2)), -32768);
    EXPECT_EQ(int16_t(le(wav, 48, 2)), 2);
    EXPECT_EQ(int16_t(le(wav, 50, 2)), -2);
}

// PNG stores its integers highest byte first, the opposite of WAV.
uint32_t be(const std::vector<uint8_t>& b, size_t at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; }

TEST(AuditFiles, PngChunksCarryTheirChecksumsAndThePixels)
{
    // The published check value of this CRC, which tests the function on its own before the chunks
    // rely on it.
    EXPECT_EQ(audit::crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);

    audit::Image image(5, 3, 0);
    image.palette = audit::sheetPalette();
    // Every pixel gets a different value, 0 to 14, so swapped rows and columns would be noticed.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x) image.at(x, y) = uint8_t(y * 5 + x);
    const std::vector<uint8_t> png = audit::encodePng(image);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));

    std::vector<std::string> types;
    std::vector<uint8_t> idat;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes is
    // the smallest one.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be(png, at);
        // Must stop the test here: a wrong length would send the reads below past the end of the
        // vector.
        ASSERT_LE(at + 12 + length, png.size());
        types.emplace_back(png.begin() + long(at + 4), png.begin() + long(at + 8));
        // The checksum covers the type and the data but not the length, so it starts at at + 4 and
        // runs over length + 4 bytes.
        EXPECT_EQ(be(png, at + 8 + length), audit::crc32(png.data() + at + 4, length + 4)) << types.back();
        if (types.back() == "IHDR") {
            EXPECT_EQ(be(png, at + 8), 5u);
            EXPECT_EQ(be(png, at + 12), 3u);
        }
        // 256 colours of three bytes each.
        if (types.back() == "PLTE") EXPECT_EQ(length, 768u);
        if (types.back() == "IDAT") idat.assign(png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
#ifdef ZANDRIMO_AUDIT_ZLIB
    // Each row is one filter byte followed by its five pixels, 18 bytes in all. Filter 0 leaves
    // the pixels as they are, so they can be compared directly.
    std::vector<uint8_t> rows(3 * 6);
    uLongf size = uLongf(rows.size());
    ASSERT_EQ(uncompress(rows.data(), &size, idat.data(), uLong(idat.size())), Z_OK);
    ASSERT_EQ(size, 18u);
    for (uint32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(rows[y * 6], 0) << "filter byte";
        for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(rows[y * 6 + 1 + x], y * 5 + x);
    }
#endif
}

#ifdef ZANDRIMO_AUDIT_ZLIB
TEST(AuditFiles, StoredBlocksInflateToTheirInput)
{
    // A stored block holds at most 65535 bytes. The sizes try an empty input, one block filled
    // exactly, one byte more, which needs a second block, and a run of four blocks.
    for (size_t n : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(200000)}) {
        std::vector<uint8_t> raw(n);
        // The slow term i / 300 keeps the bytes from simply repeating every 256, so a block that
        // was lost or moved would show.
        for (size_t i = 0; i < n; ++i) raw[i] = uint8_t(i * 7 + i / 300);
        const std::vector<uint8_t> z = audit::storedZlibStream(raw);
        // The spare byte lets output that is one too long be seen, and keeps the buffer from being
        // empty when n is 0.
        std::vector<uint8_t> back(n + 1);
        uLongf size = uLongf(back.size());
        ASSERT_EQ(uncompress(back.data(), &size, z.data(), uLong(z.size())), Z_OK) << n;
        back.resize(size);
        EXPECT_EQ(back, raw) << n;
    }
}
#endif

TEST(AuditSpectrogram, SineLightsItsRowAndNoteOffIsMarked)
{
    const audit::SheetLayout layout;
    // One second of tone and one of silence fill the two seconds of the tile, which puts note-off
    // exactly at its middle column.
    const audit::Take take = sineTake(1000, 4096, 0, 1.0, 1.0);
    const std::vector<uint8_t> tile = audit::spectrogramTile(take, 2.0, layout);
    ASSERT_EQ(tile.size(), size_t(layout.tile_width) * layout.tile_height);

    // Column a quarter across (0.5 s): the brightest row is the one whose band holds 1 kHz.
    const uint32_t column = layout.tile_width / 4;
    uint32_t brightest = 0;
    for (uint32_t r = 0; r < layout.tile_height; ++r)
        if (tile[r * layout.tile_width + column] > tile[brightest * layout.tile_width + column]) brightest = r;
    // Row 0 is the top of the tile, while frequency rises from the bottom on a logarithmic scale,
    // so the row is counted from the other end before it is compared.
    const double row_from_bottom = double(layout.tile_height - 1 - brightest);
    const double expected = std::log(1000.0 / layout.low_hz) / std::log(layout.high_hz / layout.low_hz) *
                            layout.tile_height;
    EXPECT_NEAR(row_from_bottom, expected, 1.0);
    EXPECT_GT(tile[brightest * layout.tile_width + column], 230) << "a full-scale sine is near white";

    EXPECT_EQ(tile[layout.tile_width / 2], audit::kMarker) << "note-off at 1 s of 2";
    EXPECT_EQ(tile[layout.tile_width - 1], 0) << "silence after the take is black";
}

// The factory bank: every tone is heard, is more than an offset, ends after
// its release, and sits within the loudness window around the bank's median.
TEST(FactoryBankAudit, EveryToneMeetsTheLimits)
{
    // Has to come before the range below, since a bank with no tones has no last index to pass.
    if (cz_bank_count == 0) GTEST_SKIP() << "the factory bank has no tones yet";
    std::vector<uint32_t> unreadable;
    const std::vector<audit::AuditTone> tones = audit::factoryTones(0, cz_bank_count - 1, &unreadable);
    // The text after the check is evaluated only when the check fails, so unreadable[0] is read
    // only if there is such an entry.
    EXPECT_TRUE(unreadable.empty()) << unreadable.size() << " tones do not unpack, the first is " << unreadable[0];

    const audit::Limits limits;
    audit::Settings settings;
    settings.release_limit_s = limits.release_s;
    const std::vector<audit::Metrics> metrics = audit::auditTones(tones, settings, 0);
    // The reference comes from the bank itself, so changing many tones can push others, left
    // untouched, out of the window.
    const double median = audit::medianLoudness(metrics);
    const std::vector<audit::ToneReport> reports = audit::makeReports(tones, metrics, limits, median);

    // One check per kind of fault gives each its own count and list. A tone with two faults is
    // counted under both.
    for (unsigned fault : {audit::kInaudible, audit::kDcOnly, audit::kEndless, audit::kTooQuiet, audit::kTooLoud}) {
        std::string list;
        size_t count = 0;
        for (const audit::ToneReport& r : reports) {
            if (!(r.faults & fault)) continue;
            // Lists the first 20 tones only, but goes on counting, so the message still gives the
            // true total.
            if (++count <= 20) list += "  " + audit::csvRow(r);
        }
        EXPECT_EQ(count, 0u) << count << " tones are " << audit::faultText(fault) << " (median loudness " << median
                             << " dB); the first of them:\n" << audit::csvHeader() << list;
    }
}

} // namespace
