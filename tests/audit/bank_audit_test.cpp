// The bank audit: its measurements on known signals and hand-made tones, each
// check catching the fault it is for, its files, and the factory bank itself.
#include "audit/bank_checks.h"
#include "audit/report.h"
#include "audit/spectrogram.h"
#include "core/cz_bank.h"
#include "media/spectrum.h"
#include "tests/core/tone_fixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>

namespace {

// Drives the bank audit from known input to expected result. Small helpers build takes by formula,
// or tones by altering the fixture organ; renderTone turns a tone into a take, measure turns a
// take into metrics, and faultsOf weighs the metrics against limits and a reference loudness. That
// reference is the median of a set, so the set has to be measured before a tone in it can be
// judged. The file and image writers are checked by reading back what they produced, and the last
// test puts the factory bank through the same steps.
constexpr double kPi = 3.14159265358979323846;

// A take of `held` seconds of sine (amplitude in output steps) plus `dc`,
// then `tail` seconds of silence.
audit::Take sineTake(double hz, double amplitude, double dc, double held = 1.0, double tail = 0.5)
{
    audit::Take take;
    const size_t n = size_t(held * audit::kRate);
    for (size_t i = 0; i < n; ++i)
        take.samples.push_back(float(dc + amplitude * std::sin(2 * kPi * hz * double(i) / audit::kRate)));
    take.note_off = n;
    take.samples.resize(n + size_t(tail * audit::kRate), 0.0f);
    // The sound stops exactly at note-off, which is why AuditSine expects a release of 0 ms.
    take.silent_from = n;
    return take;
}

// Compares the fast spectrum with a transform summed term by term, slow but simple enough to trust
// as the reference. A change of window, scaling or mean removal in powerSpectrum shows up here as
// a mismatch in the bins.
TEST(AuditSpectrum, MatchesThePlainTransformOfTheWindowedFrame)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const size_t n = 64;
    std::vector<float> frame(n);
    for (float& v : frame) v = value(random) + 0.3f;   // an offset, which the spectrum leaves out
    double mean = 0;
    for (float v : frame) mean += v;
    mean /= double(n);
    const std::vector<double> power = media::powerSpectrum(frame.data(), n);
    // Only the bins from 0 to half the sample rate are returned, both ends included: 33 for a
    // frame of 64.
    ASSERT_EQ(power.size(), n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        for (size_t i = 0; i < n; ++i) {
            // The window divides by n, not n - 1, so it is the periodic Hann; the other form would
            // differ in every bin that carries energy.
            const double hann = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
            sum += (frame[i] - mean) * hann * std::polar(1.0, -2 * kPi * double(k * i) / double(n));
        }
        // The tolerance grows with the power, and the added 1 keeps a floor of 1e-4 for bins close
        // to zero, where a purely relative bound would fail on rounding.
        EXPECT_NEAR(power[k], std::norm(sum), 1e-4 * (1.0 + std::norm(sum))) << "bin " << k;
    }
    // 48 is no power of two and must be refused. The frame holds 64 samples, so the length itself
    // is the only thing wrong with the call.
    EXPECT_THROW(media::powerSpectrum(frame.data(), 48), std::invalid_argument);
}

struct SineCase {
    double hz, amplitude, dc;
};

class AuditSine : public testing::TestWithParam<SineCase> {};

// The take ends in half a second of silence that must not dilute the levels: averaged over the
// full 1.5 s, the RMS would read 1.76 dB lower than expected here.
TEST_P(AuditSine, LevelsCentroidAndOffsetOfAKnownSignal)
{
    const SineCase c = GetParam();
    const audit::Metrics m = audit::measure(sineTake(c.hz, c.amplitude, c.dc));
    // A sine's RMS is its amplitude over the square root of 2. With a full scale of 4096,
    // amplitude 2048 gives -9.03 dB. The offset is left out on purpose, since rms_db has to ignore
    // it.
    const double rms_db = 20 * std::log10(c.amplitude / std::sqrt(2.0) / audit::kFullScale);
    // Unlike the RMS, the peak includes the offset, whatever its sign: amplitude 512 on -1024
    // reaches 1536 steps, or -8.5 dB of 4096.
    EXPECT_NEAR(m.peak_db, 20 * std::log10((c.amplitude + std::fabs(c.dc)) / audit::kFullScale), 0.05);
    EXPECT_NEAR(m.rms_db, rms_db, 0.05);
    // An offset that stops with the take is a step, which the loudest window hears.
    if (c.dc == 0) EXPECT_NEAR(m.loudness_db, rms_db, 0.05);
    else EXPECT_GT(m.loudness_db, rms_db);
    EXPECT_NEAR(m.ac_rms, c.amplitude / std::sqrt(2.0) / audit::kFullScale, 1e-3);
    // The offset keeps its sign and is a fraction of full scale, so -1024 steps of 4096 read
    // -0.25.
    EXPECT_NEAR(m.dc_offset, c.dc / audit::kFullScale, 1e-3);
    EXPECT_NEAR(m.centroid_hz, c.hz, c.hz * 0.01);
    EXPECT_NEAR(m.release_ms, 0.0, 1e-9);
}

// The last case puts a sine of 64 steps on an offset of 2000, so an offset leaking into the AC
// level or the centroid would swamp the right answer.
INSTANTIATE_TEST_SUITE_P(Signals, AuditSine,
                         testing::Values(SineCase{1000, 2048, 0}, SineCase{110, 4096, 0}, SineCase{5000, 512, -1024},
                                         SineCase{440, 64, 2000}));

// At 44.1 kHz the burst starts at sample 8820 (200 ms) and lasts 2205 samples (50 ms); the hum
// starts at 22050 (500 ms), before note-off. Samples of alternating sign have an RMS equal to
// their level and a mean near zero.
TEST(AuditMeasure, PeakTimeLoudestWindowAndStillSounding)
{
    // Silence, a 50 ms burst at 200 ms, then a quiet hum to the end.
    audit::Take take;
    take.samples.assign(size_t(audit::kRate), 0.0f);
    for (size_t i = 8820; i < 8820 + 2205; ++i) take.samples[i] = (i % 2 ? 1.0f : -1.0f) * 2048.0f;
    for (size_t i = 22050; i < take.samples.size(); ++i) take.samples[i] = (i % 2 ? 1.0f : -1.0f) * 16.0f;
    // One sample above the rest of the burst gives the peak a single possible place, and is too
    // short to move the loudness noticeably.
    take.samples[9000] = 3000.0f;
    take.note_off = 30000;
    const audit::Metrics m = audit::measure(take);
    EXPECT_NEAR(m.peak_ms, 9000 / 44.1, 1e-6);
    // The loudest 100 ms holds the whole burst: half the window at full level.
    EXPECT_NEAR(m.loudness_db, 20 * std::log10(2048.0 * std::sqrt(0.5) / 4096.0), 0.2);
    // The hum never stops, so no release time exists; a negative value is how the metrics say that
    // the take was still sounding at its end.
    EXPECT_LT(m.release_ms, 0.0);
}

// The hand-made tones: a good one, one that never sounds, one whose release
// never ends, one that is only a DC offset, and the good one quieter.
CzPatch silentTone()
{
    CzPatch p = fixture::organ();
    // Bit 7 of the level marks the step on which a held note stays, and the remaining bits give
    // level 0, so the amplifier never opens.
    for (int b = 0; b < 2; ++b) fixture::step(p, b, fixture::DCA, 0, 127, 0x80);
    return p;
}

CzPatch endlessTone()
{
    CzPatch p = fixture::organ();
    // Bit 7 of the rate makes the step a fall. Step 1 follows the held step 0, so it only runs
    // once the key is released.
    for (int b = 0; b < 2; ++b) fixture::step(p, b, fixture::DCA, 1, 0x80, 0);   // slowest release: about 100 s
    return p;
}

// The fault test expects kDcOnly and nothing else, so this tone must still be loud enough to pass
// as audible and stay inside the loudness window.
CzPatch dcOnlyTone()
{
    CzPatch p = fixture::organ();
    for (int b = 0; b < 2; ++b) fixture::wave(p, b, 3, 3, 0);
    return p;
}

// The level shares its byte with the hold mark in bit 7, so it must not exceed 127.
CzPatch organAt(uint8_t level)
{
    CzPatch p = fixture::organ();
    for (int b = 0; b < 2; ++b) fixture::step(p, b, fixture::DCA, 0, 127, 0x80 | level);
    return p;
}

CzPatch drumTone()
{
    CzPatch p = fixture::organ();
    for (int b = 0; b < 2; ++b) {
        fixture::end(p, b, fixture::DCA, 1);
        // No hold mark in the level: the envelope runs straight on from the top into step 1 while
        // the key is still down.
        fixture::step(p, b, fixture::DCA, 0, 127, 127);
        fixture::step(p, b, fixture::DCA, 1, 0x80 | 64, 0);   // falls away in 0.4 s, within the hold
    }
    return p;
}

audit::AuditTone named(const char* name, const CzPatch& patch)
{
    audit::AuditTone t;
    t.name = name;
    // A fixed value is enough, because no expectation on these tones looks at the category.
    t.category = 2;
    t.patch = patch;
    return t;
}

struct FaultCase {
    // Becomes part of the generated test's name, so it may contain only letters, digits and
    // underscores, and must differ between cases.
    const char* name;
    CzPatch patch;
    // The exact set of fault bits expected, 0 for a tone that passes; an extra fault fails the
    // case as much as a missing one.
    unsigned faults;
};

class AuditFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(AuditFaults, EachCheckCatchesItsFault)
{
    const FaultCase c = GetParam();
    audit::Limits limits;
    audit::Settings settings;
    // Rendering and judging must work with one release limit, so it is copied from the limits
    // rather than set separately.
    settings.release_limit_s = limits.release_s;
    // The plain organ's loudness stands in for the bank median. The "good" case is therefore
    // compared with itself and lies in the middle of the window.
    const audit::Metrics good = audit::measure(audit::renderTone(fixture::organ(), {60, 1.0}, settings));
    const audit::Metrics m = audit::measure(audit::renderTone(c.patch, {60, 1.0}, settings));
    // Compared as text so that a failure prints the names of the faults instead of a bit mask.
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

// The envelope runs at 40 000 ticks a second. The sum below comes to 429 * 65536 / 3584 = 7845
// ticks, and 7845 / 40 = 196 ms.
TEST(AuditRender, ReleaseLastsAsLongAsTheAmplifierFalls)
{
    // Release rate code 70 moves 14 * 2^8 a tick; the output reaches zero when the
    // amplifier index falls below 79 (a line sample of one step, dropped by the
    // channel volume): (127 * 4 - 79) * 2^16 / 3584 ticks = 196 ms.
    const audit::Take take = audit::renderTone(fixture::organ(), {60, 0.5}, audit::Settings{});
    const audit::Metrics m = audit::measure(take);
    // Exactly half a second at 44.1 kHz: the organ reaches its level at once, so the requested
    // hold is not lengthened.
    EXPECT_EQ(take.note_off, size_t(22050));
    EXPECT_NEAR(m.release_ms, 196.0, 3.0);
    EXPECT_NEAR(m.peak_ms, 0.0, 5.0);
    EXPECT_GT(m.peak_db, -3.0);

    // The drum falls silent after about 0.4 s, inside the 0.5 s hold, so its release is exactly 0
    // and not negative, which would mean it still sounds.
    const audit::Metrics drum = audit::measure(audit::renderTone(drumTone(), {48, 0.5}, audit::Settings{}));
    EXPECT_EQ(drum.release_ms, 0.0) << "a tone that died away while held is silent at note-off";
}

// A requested hold is a minimum: the renderer keeps the key down until the attack is complete, up
// to max_hold_s. Released after the requested 1 s, the slow tone would be measured halfway up its
// rise.
TEST(AuditRender, ASlowAttackIsHeldUntilItHasRisen)
{
    // Rate code 45 rises 13 * 2^5 a tick: full level after 127 * 2^18 / 416 = 80 000 ticks, 2 s.
    CzPatch slow = fixture::organ();
    CzPatch endless_rise = fixture::organ();
    for (int b = 0; b < 2; ++b) {
        fixture::step(slow, b, fixture::DCA, 0, 45, 0x80 | 127);
        // Rate code 0 is the slowest, about 100 s for the full range as in endlessTone, so this
        // rise must run into the cap.
        fixture::step(endless_rise, b, fixture::DCA, 0, 0, 0x80 | 127);
    }
    const audit::Settings settings;
    const audit::Take take = audit::renderTone(slow, {60, 1.0}, settings);
    // 441 samples are 10 ms, the slack allowed for noticing that the envelope has arrived.
    EXPECT_NEAR(double(take.note_off), 2.0 * audit::kRate, 441.0);
    EXPECT_NEAR(audit::measure(take).peak_ms, 2000.0, 15.0);

    const audit::Take capped = audit::renderTone(endless_rise, {60, 1.0}, settings);
    EXPECT_NEAR(double(capped.note_off), settings.max_hold_s * audit::kRate, 441.0);

    const audit::Take short_hold = audit::renderTone(fixture::organ(), {60, 0.3}, settings);
    EXPECT_NEAR(double(short_hold.note_off), 0.3 * audit::kRate, 441.0) << "a held sustain is not waited for";
}

// Two mirrored sets: three tones of similar level followed by one that is far quieter, or far
// louder. The median stays with the group of three, where a mean would be pulled towards the odd
// one.
TEST(AuditRender, LoudnessWindowAroundTheMedianOfTheTones)
{
    const std::vector<audit::AuditTone> quiet_one = {named("a", organAt(127)), named("b", organAt(124)),
                                                     named("c", organAt(122)), named("d", organAt(100))};
    const std::vector<audit::AuditTone> loud_one = {named("a", organAt(100)), named("b", organAt(102)),
                                                    named("c", organAt(104)), named("d", organAt(127))};
    const audit::Limits limits;
    for (const auto* set : {&quiet_one, &loud_one}) {
        const std::vector<audit::Metrics> m = audit::auditTones(*set, audit::Settings{}, 3);
        const double median = audit::medianLoudness(m);
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(audit::faultsOf(m[k], limits, median), 0u) << k;
        // The odd tone is last in both sets, and must show the loudness fault for its own
        // direction and no other.
        EXPECT_EQ(audit::faultsOf(m[3], limits, median), set == &quiet_one ? audit::kTooQuiet : audit::kTooLoud);
    }
}

// Five tones for at most four threads mean that some thread renders more than one, so state left
// over from an earlier tone would show. The tones differ, so results stored in the wrong place
// show as well.
TEST(AuditRender, ThreadsGiveTheSameResultsInTheSameOrder)
{
    const std::vector<audit::AuditTone> tones = {named("organ", fixture::organ()), named("drum", drumTone()),
                                                 named("dc", dcOnlyTone()), named("quiet", organAt(90)),
                                                 named("two", fixture::organ(3, 90))};
    const std::vector<audit::Metrics> parallel = audit::auditTones(tones, audit::Settings{}, 4);
    ASSERT_EQ(parallel.size(), tones.size());
    for (size_t k = 0; k < tones.size(); ++k) {
        // auditTones is given no note here, so the comparison holds only while its defaults are
        // note 60 held for 1 s.
        const audit::Metrics alone = audit::measure(audit::renderTone(tones[k].patch, {60, 1.0}, audit::Settings{}));
        // Exact equality is intended: a render must not depend on the thread it ran on, not even
        // in the last bit.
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
    r.metrics.rms_db = -std::numeric_limits<double>::infinity();
    r.metrics.release_ms = -1;
    r.faults = audit::kEndless | audit::kTooQuiet;
    const std::string row = audit::csvRow(r);
    // Levels are rounded to two places (-3.456 gives -3.46), minus infinity is written as -inf,
    // and the unset metrics print as zeros. Faults are joined by spaces, so they stay one field.
    EXPECT_EQ(row, "17,\"Pad, Wide\",Strings,60,-3.46,-inf,0.00,0.0,-1.0,0.0,0.00000,endless quiet\n");
    const std::string header = audit::csvHeader();
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), std::count(row.begin(), row.end(), ',') - 1)
        << "one comma is the name's own";
}

// Expected values with the gain of 4: -10000 becomes -40000 and clips to -32768, and 0.4 becomes
// 1.6 and rounds to 2, where cutting off the fraction would give 1.
TEST(AuditFiles, WavIsMono16BitWithRoundedAndClippedSamples)
{
    const juce::TemporaryFile temp(".wav");
    audit::Take take;
    take.samples = {1000.0f, -10000.0f, 0.4f, -0.6f, 0.6f};
    ASSERT_TRUE(audit::writeTakeWav(temp.getFile().getFullPathName().toStdString(), take, 4.0));

    juce::MemoryBlock bytes;
    ASSERT_TRUE(temp.getFile().loadFileAsData(bytes));
    EXPECT_EQ(juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), 4), "RIFF");
    juce::WavAudioFormat format;
    // createReaderFor takes over the stream, hence release(); the true makes it delete the stream
    // also when it cannot open the file.
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(temp.getFile().createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 1u);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->bitsPerSample, 16u);
    EXPECT_FALSE(reader->usesFloatingPointData);
    ASSERT_EQ(reader->lengthInSamples, 5);
    int words[5] = {};
    int* channels[2] = {words, nullptr};
    ASSERT_TRUE(reader->read(channels, 1, 0, 5, false));
    const int expected[5] = {4000, -32768, 2, -2, 2};   // gain 4, rounded to the nearest step, clipped
    // JUCE hands out integer samples shifted to the top of 32 bits, so a 16-bit value comes back
    // multiplied by 65536.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(words[i] / 65536, expected[i]) << i;
}

TEST(AuditFiles, PngKeepsEveryPixelOfTheSheet)
{
    juce::Image image(juce::Image::RGB, 5, 3, false, juce::SoftwareImageType());
    // The 15 colour numbers are all different (0 to 12, 80 to 92, 160 to 172), so that swapped
    // rows or columns are likely to show.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.setPixelAt(x, y, media::sheetColour(uint8_t(y * 80 + x * 3)));
    const juce::TemporaryFile temp(".png");
    ASSERT_TRUE(media::writePng(image, temp.getFile()));

    juce::MemoryBlock bytes;
    ASSERT_TRUE(temp.getFile().loadFileAsData(bytes));
    // Guards the comparison of the eight signature bytes below against a shorter file.
    ASSERT_GT(bytes.getSize(), 8u);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(bytes.getData(), signature, 8), 0);
    const juce::Image back = juce::ImageFileFormat::loadFrom(temp.getFile());
    ASSERT_TRUE(back.isValid());
    ASSERT_EQ(back.getWidth(), 5);
    ASSERT_EQ(back.getHeight(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(back.getPixelAt(x, y).getARGB(), image.getPixelAt(x, y).getARGB()) << x << "," << y;
}

// The parent folder does not exist: TemporaryFile only picks a name and creates nothing. Both
// writers must return false, and neither may create the folder to make its write succeed.
TEST(AuditFiles, AFileThatCannotBeWrittenIsReportedAndLeavesNothing)
{
    const juce::TemporaryFile folder;
    const juce::File missing = folder.getFile().getChildFile("no such folder").getChildFile("sheet.png");
    juce::Image image(juce::Image::RGB, 2, 2, true, juce::SoftwareImageType());
    EXPECT_FALSE(media::writePng(image, missing));
    audit::Take take;
    take.samples = {1.0f};
    EXPECT_FALSE(audit::writeTakeWav(missing.withFileExtension("wav").getFullPathName().toStdString(), take, 4.0));
    EXPECT_FALSE(missing.getParentDirectory().exists());
}

TEST(AuditSpectrogram, SineLightsItsRowAndNoteOffIsMarked)
{
    const media::SheetLayout layout;
    const audit::Take take = sineTake(1000, 4096, 0, 1.0, 1.0);
    const std::vector<uint8_t> tile = audit::spectrogramTile(take, 2.0, layout);
    ASSERT_EQ(tile.size(), size_t(layout.tile_width) * layout.tile_height);

    // Column a quarter across (0.5 s): the brightest row is the one whose band holds 1 kHz.
    const uint32_t column = layout.tile_width / 4;
    uint32_t brightest = 0;
    // Rows count from the top, and the strict comparison keeps the upper one of two equally bright
    // rows.
    for (uint32_t r = 0; r < layout.tile_height; ++r)
        if (tile[r * layout.tile_width + column] > tile[brightest * layout.tile_width + column]) brightest = r;
    const double row_from_bottom = double(layout.tile_height - 1 - brightest);
    // The frequency axis is logarithmic: a tone at the geometric mean of low_hz and high_hz would
    // lie halfway up.
    const double expected = std::log(1000.0 / layout.low_hz) / std::log(layout.high_hz / layout.low_hz) *
                            layout.tile_height;
    EXPECT_NEAR(row_from_bottom, expected, 1.0);
    EXPECT_GT(tile[brightest * layout.tile_width + column], 230) << "a full-scale sine is near white";

    // The tile spans 2 s, so note-off at 1 s falls on the middle column; the index without a row
    // term is the top row.
    EXPECT_EQ(tile[layout.tile_width / 2], media::kMarker) << "note-off at 1 s of 2";
    EXPECT_EQ(tile[layout.tile_width - 1], 0) << "silence after the take is black";
}

// Three tiles in two columns also cover a last row that is only partly filled.
TEST(AuditSpectrogram, SheetShowsEachTileUnderItsLabel)
{
    media::SheetLayout layout;
    layout.tile_width = 40;
    layout.tile_height = 20;
    layout.columns = 2;
    std::vector<media::SheetTile> tiles(3);
    for (size_t k = 0; k < tiles.size(); ++k) {
        tiles[k].label = "Tone " + std::to_string(k);
        tiles[k].pixels.resize(size_t(layout.tile_width) * layout.tile_height);
        // The k * 50 shifts the pattern from tile to tile, so a tile drawn in another's place does
        // not match.
        for (size_t i = 0; i < tiles[k].pixels.size(); ++i) tiles[k].pixels[i] = uint8_t((i * 7 + k * 50) % media::kHeatColours);
    }
    const juce::Image sheet = media::spectrogramSheet("Title", "notes", tiles, layout);
    const juce::Colour background = media::sheetColour(media::kBackground);
    for (size_t k = 0; k < tiles.size(); ++k) {
        const juce::Point<int> at = media::tileOrigin(k, tiles.size(), layout);
        // Checked before the pixels are read, so that a tile running off the sheet fails as such
        // and not as a wrong colour.
        ASSERT_LE(at.x + int(layout.tile_width), sheet.getWidth());
        ASSERT_LE(at.y + int(layout.tile_height), sheet.getHeight());
        for (uint32_t y = 0; y < layout.tile_height; ++y)
            for (uint32_t x = 0; x < layout.tile_width; ++x)
                ASSERT_EQ(sheet.getPixelAt(at.x + int(x), at.y + int(y)).getARGB(),
                          media::sheetColour(tiles[k].pixels[y * layout.tile_width + x]).getARGB())
                    << "tile " << k << " at " << x << "," << y;
        EXPECT_EQ(sheet.getPixelAt(at.x - 1, at.y - 1).getARGB(), media::sheetColour(media::kBorder).getARGB());
        // The label is drawn in the band above the tile: some of it is not background.
        int lettering = 0;
        // Looks at 13 rows by 30 columns and stops short of the row at.y - 1, which belongs to the
        // border and would count as lettering.
        for (int y = at.y - 14; y < at.y - 1; ++y)
            for (int x = at.x; x < at.x + 30; ++x) lettering += sheet.getPixelAt(x, y) != background;
        EXPECT_GT(lettering, 10) << "tile " << k << " has no label";
    }
    // With two columns, tile 2 goes to row 2 / 2 = 1, column 2 % 2 = 0: below tile 0.
    EXPECT_EQ(media::tileOrigin(2, 3, layout).x, media::tileOrigin(0, 3, layout).x) << "two tiles a row";
    EXPECT_GT(media::tileOrigin(2, 3, layout).y, media::tileOrigin(1, 3, layout).y);
}

// The factory bank: every tone is heard, is more than an offset, ends after
// its release, and sits within the loudness window around the bank's median.
TEST(FactoryBankAudit, EveryToneMeetsTheLimits)
{
    std::vector<uint32_t> unreadable;
    // The range includes both ends, hence the - 1.
    const std::vector<audit::AuditTone> tones = audit::factoryTones(0, cz_bank_count - 1, &unreadable);
    // The message is only evaluated when the check fails, so unreadable[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(unreadable.empty()) << unreadable.size() << " tones do not unpack, the first is " << unreadable[0];

    const audit::Limits limits;
    audit::Settings settings;
    settings.release_limit_s = limits.release_s;
    const std::vector<audit::Metrics> metrics = audit::auditTones(tones, settings, 0);
    // The median comes from the bank itself, so tones are held to each other: a change that moves
    // the whole bank by the same amount does not trip the loudness window.
    const double median = audit::medianLoudness(metrics);
    const std::vector<audit::ToneReport> reports = audit::makeReports(tones, metrics, limits, median);

    // One pass for each fault, so a tone with two faults is counted and listed under both.
    for (unsigned fault : {audit::kInaudible, audit::kDcOnly, audit::kEndless, audit::kTooQuiet, audit::kTooLoud}) {
        std::string list;
        size_t count = 0;
        for (const audit::ToneReport& r : reports) {
            if (!(r.faults & fault)) continue;
            // Counting goes on past 20, so the message gives the full number while the list stays
            // short.
            if (++count <= 20) list += "  " + audit::csvRow(r);
        }
        EXPECT_EQ(count, 0u) << count << " tones are " << audit::faultText(fault) << " (median loudness " << median
                             << " dB); the first of them:\n" << audit::csvHeader() << list;
    }
}

} // namespace
