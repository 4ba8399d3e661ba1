// WAV files through JUCE's writer: written into a temporary file beside the
// target and moved into place only when complete, so a failed or interrupted
// run never leaves half a file.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace media {

// 16 and 24 are integer samples, 32 is 32-bit float.
bool validWavBits(int bits);

class WavFile {
public:
    // Opens the temporary file; check isOpen() before writing.
    WavFile(const juce::File& target, double rate, int channels, int bits);
    ~WavFile();

    bool isOpen() const { return writer != nullptr; }
    // Samples at 1.0 full scale; integer files round to the nearest step and clip.
    bool write(const float* const* channels, int frames);
    // Finishes the file and moves it over the target. Without it the target is untouched.
    bool commit();

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temp;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int bits;
    std::vector<std::vector<int>> scratch;
};

// A whole buffer as one file.
bool writeWav(const juce::File& target, const juce::AudioBuffer<float>& audio, double rate, int bits);

} // namespace media
