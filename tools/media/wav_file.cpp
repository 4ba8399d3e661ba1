#include "wav_file.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// JUCE's own float-to-integer path truncates; a rendered file is rounded to the
// nearest step instead and handed over as 32-bit words whose top `bits` bits
// are the sample, which the writer keeps exactly. Not-a-number is silence.
int toWord(float sample, int bits)
{
    if (std::isnan(sample)) return 0;
    const double steps = double(1 << (bits - 1));
    const double v = std::clamp(std::nearbyint(double(sample) * steps), -steps, steps - 1.0);
    return int(v) * (1 << (32 - bits));
}

} // namespace

bool validWavBits(int bits) { return bits == 16 || bits == 24 || bits == 32; }

WavFile::WavFile(const juce::File& file, double rate, int channels, int sampleBits)
    : target(file), bits(sampleBits)
{
    if (!validWavBits(bits) || channels < 1 || target.isDirectory()) return;
    temp = std::make_unique<juce::TemporaryFile>(target, juce::TemporaryFile::useHiddenFile);
    auto stream = temp->getFile().createOutputStream();
    if (stream == nullptr) return;
    juce::WavAudioFormat format;
    writer.reset(format.createWriterFor(stream.get(), rate, unsigned(channels), bits, {}, 0));
    if (writer != nullptr) stream.release();   // the writer owns it now
    scratch.assign(size_t(channels), {});
}

WavFile::~WavFile() = default;

bool WavFile::write(const float* const* channels, int frames)
{
    if (writer == nullptr) return false;
    if (frames <= 0) return true;
    if (bits == 32) return writer->writeFromFloatArrays(channels, int(scratch.size()), frames);
    std::vector<const int*> words(scratch.size() + 1, nullptr);
    for (size_t c = 0; c < scratch.size(); ++c) {
        scratch[c].resize(size_t(frames));
        for (int i = 0; i < frames; ++i) scratch[c][size_t(i)] = toWord(channels[c][i], bits);
        words[c] = scratch[c].data();
    }
    return writer->write(words.data(), frames);
}

bool WavFile::commit()
{
    if (writer == nullptr) return false;
    const bool flushed = writer->flush();
    writer.reset();   // closes the stream and completes the header
    return flushed && temp->overwriteTargetFileWithTemporary();
}

bool writeWav(const juce::File& target, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    WavFile file(target, rate, audio.getNumChannels(), bits);
    return file.write(audio.getArrayOfReadPointers(), audio.getNumSamples()) && file.commit();
}

} // namespace media
