// What the renderer and the audits measure and write: loudness, peak and bad
// samples of known signals, and WAV files in every format read back.
#include "media/loudness.h"
#include "media/wav_file.h"
#include "tests/audit/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using zandrimo::test::TempFolder;

// Feeds signals of known level to OutputMeter and known samples to the WAV writers, then compares
// the readings and the files with values worked out by hand. The meter gathers its state across
// calls to add, so a test joins passages by feeding one meter several times and starts a new meter
// for a separate reading. WavFile is opened, written and then committed; writeWav does a whole
// buffer in one call.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

// Stereo 1 kHz sine of `amplitude` (full scale 1) for `seconds`, fed in 480-frame blocks.
void feedSine(media::OutputMeter& meter, double amplitude, double seconds)
{
    juce::AudioBuffer<float> block(2, 480);
    // Whole 10 ms blocks only; a remainder of seconds would be dropped. A block holds exactly ten
    // cycles of 1 kHz, so a second call continues the sine without a jump in phase.
    const int blocks = int(seconds * kRate / 480);
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 480; ++i) {
            const float v = float(amplitude * std::sin(2 * kPi * 1000.0 * double(b * 480 + i) / kRate));
            block.setSample(0, i, v);
            block.setSample(1, i, v);
        }
        meter.add(block.getArrayOfReadPointers(), 480);
    }
}

// Amplitude 0.1 gives 20 log10(0.1) = -20. Both channels count towards the sum, so the same sine
// in one channel would read 3 dB lower.
TEST(MediaLoudness, ASteadySineReadsItsLevel)
{
    // K-weighting leaves 1 kHz nearly alone: a sine of amplitude A in both
    // channels reads 20 log10(A) LUFS.
    media::OutputMeter meter(2, kRate);
    feedSine(meter, 0.1, 10.0);
    EXPECT_NEAR(meter.integratedLufs(), -20.0, 0.1);
    EXPECT_NEAR(meter.rangeLu(), 0.0, 0.5);
    EXPECT_NEAR(meter.peak(), 0.1f, 1e-4f);
    EXPECT_EQ(meter.nonFinite(), 0);
}

TEST(MediaLoudness, AStepDownIsItsRangeAndTheLoudPartLeadsTheIntegral)
{
    media::OutputMeter meter(2, kRate);
    feedSine(meter, 0.1, 10.0);
    feedSine(meter, 0.01, 10.0);   // 20 dB down: below the relative gate, so left out
    // Without the gate, the two halves would average to about -23 LUFS.
    EXPECT_NEAR(meter.integratedLufs(), -20.0, 0.2);
    // A new meter, because the first has already taken in its own 20 s.
    media::OutputMeter stepped(2, kRate);
    feedSine(stepped, 0.1, 10.0);
    // 20 log10(0.0316) is -30 dB, so the short-term loudness spreads from -30 to -20, a range of
    // 10.
    feedSine(stepped, 0.0316, 10.0);   // 10 dB down
    EXPECT_NEAR(stepped.rangeLu(), 10.0, 1.0);
}

// The bad samples lie between two stretches of sine. A NaN let into a recursive filter would stay
// there and spoil the second stretch, so the level after it proves that it was replaced first.
TEST(MediaLoudness, SilenceIsMinusInfinityAndBadSamplesAreCountedAsSilence)
{
    media::OutputMeter silent(2, kRate);
    juce::AudioBuffer<float> zeros(2, 48000);
    zeros.clear();
    silent.add(zeros.getArrayOfReadPointers(), zeros.getNumSamples());
    EXPECT_EQ(silent.integratedLufs(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(silent.peak(), 0.0f);
    EXPECT_EQ(media::decibels(silent.peak()), -std::numeric_limits<double>::infinity());

    media::OutputMeter spoilt(2, kRate);
    feedSine(spoilt, 0.1, 3.0);
    juce::AudioBuffer<float> bad(2, 4);
    bad.clear();
    bad.setSample(0, 1, std::nanf(""));
    bad.setSample(1, 2, std::numeric_limits<float>::infinity());
    bad.setSample(1, 3, -std::numeric_limits<float>::infinity());
    spoilt.add(bad.getArrayOfReadPointers(), 4);
    feedSine(spoilt, 0.1, 3.0);
    // Counted by sample and channel: one in the left channel and two in the right.
    EXPECT_EQ(spoilt.nonFinite(), 3);
    EXPECT_NEAR(spoilt.peak(), 0.1f, 1e-4f);
    EXPECT_NEAR(spoilt.integratedLufs(), -20.0, 0.1);
}

TEST(MediaWav, EveryFormatReadsBackRoundedAndClipped)
{
    const TempFolder folder;
    // Covers plain values, clipping on both sides, NaN, and fractions of a 16-bit step: 0.6 of a
    // step rounds to 1, -0.4 to 0.
    const float in[] = {0.5f, -0.25f, 1.5f, -1.5f, std::nanf(""), 0.6f / 32768.0f, -0.4f / 32768.0f, 1.0f};
    const int n = int(std::size(in));
    juce::AudioBuffer<float> audio(2, n);
    for (int i = 0; i < n; ++i) {
        audio.setSample(0, i, in[i]);
        audio.setSample(1, i, -in[i]);
    }
    const struct {
        int bits;
        double rate;
    } cases[] = {{16, 44100.0}, {24, 48000.0}, {32, 96000.0}};
    for (const auto& c : cases) {
        const juce::File file = folder.path.getChildFile("take" + juce::String(c.bits) + ".wav");
        ASSERT_TRUE(media::writeWav(file, audio, c.rate, c.bits)) << c.bits;
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(file.createInputStream().release(), true));
        ASSERT_NE(reader, nullptr) << c.bits;
        EXPECT_EQ(reader->numChannels, 2u);
        EXPECT_EQ(reader->sampleRate, c.rate);
        EXPECT_EQ(int(reader->bitsPerSample), c.bits);
        EXPECT_EQ(reader->usesFloatingPointData, c.bits == 32);
        ASSERT_EQ(reader->lengthInSamples, n);
        juce::AudioBuffer<float> back(2, n);
        ASSERT_TRUE(reader->read(&back, 0, n, 0, true, true));
        // The size of one integer step, 1/32768 at 16 bits. The 0 for float files is never divided
        // by, since the rounding below skips them.
        const double step = c.bits == 32 ? 0.0 : 1.0 / double(1 << (c.bits - 1));
        for (int i = 0; i < n; ++i) {
            const double v = in[i];
            double expected = std::isnan(v) ? 0.0 : v;
            // The top is one step short of 1, so 1.0 comes back as 32767/32768 at 16 bits, while
            // -1.5 reaches -1 exactly. At 24 bits the 0.6 of a 16-bit step is 153.6 steps and
            // becomes 154.
            if (c.bits != 32) expected = std::clamp(std::nearbyint(expected / step) * step, -1.0, 1.0 - step);
            if (c.bits == 32 && std::isnan(v)) {
                EXPECT_TRUE(std::isnan(back.getSample(0, i))) << "a float file keeps what it is given";
                continue;
            }
            // Equality can be asked for because 16-bit and 24-bit steps fit a float without
            // rounding.
            EXPECT_DOUBLE_EQ(back.getSample(0, i), expected) << c.bits << " bits, sample " << i;
        }
    }
    EXPECT_FALSE(media::WavFile(folder.path.getChildFile("x.wav"), kRate, 2, 8).isOpen());
}

// Samples go to a temporary file beside the target, and commit puts it in the target's place.
// Destroying a WavFile without commit must remove the temporary file and leave the old take
// untouched.
TEST(MediaWav, NothingAppearsUntilTheFileIsComplete)
{
    const TempFolder folder;
    const juce::File target = folder.path.getChildFile("song.wav");
    target.replaceWithText("the previous take");
    juce::AudioBuffer<float> block(2, 256);
    block.clear();
    {
        media::WavFile wav(target, kRate, 2, 24);
        ASSERT_TRUE(wav.isOpen());
        ASSERT_TRUE(wav.write(block.getArrayOfReadPointers(), 256));
        EXPECT_EQ(target.loadFileAsString(), "the previous take") << "while writing";
    }
    EXPECT_EQ(target.loadFileAsString(), "the previous take") << "never committed";
    EXPECT_EQ(folder.path.getNumberOfChildFiles(juce::File::findFiles), 1) << "the temporary file is gone";

    media::WavFile wav(target, kRate, 2, 24);
    ASSERT_TRUE(wav.write(block.getArrayOfReadPointers(), 256));
    ASSERT_TRUE(wav.commit());
    // 256 frames of two 3-byte samples are 1536 bytes; the header makes the file larger than that.
    EXPECT_GT(target.getSize(), 256 * 6);
    EXPECT_EQ(folder.path.getNumberOfChildFiles(juce::File::findFiles), 1);

    EXPECT_FALSE(media::writeWav(folder.path.getChildFile("missing").getChildFile("x.wav"), block, kRate, 16));
}

} // namespace
