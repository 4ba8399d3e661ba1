/*
 * Hands takes to the shared media code, turning the note-off from a sample count into seconds and
 * scaling samples for the WAV file.
 */
#include "spectrogram.h"

#include "media/wav_file.h"

namespace audit {

std::vector<uint8_t> spectrogramTile(const Take& take, double span_s, const media::SheetLayout& layout)
{
    return media::spectrogramTile(take.samples.data(), take.samples.size(), kRate, kFullScale, span_s,
                                  double(take.note_off) / kRate, layout);
}

bool writeTakeWav(const std::string& path, const Take& take, double gain)
{
    juce::AudioBuffer<float> mono(1, int(take.samples.size()));
    // With a gain of 4, a sample of 4096 becomes 4096 * 4 / 32768 = 0.5.
    const float scale = float(gain / 32768.0);
    for (size_t i = 0; i < take.samples.size(); ++i) mono.setSample(0, int(i), take.samples[i] * scale);
    return media::writeWav(juce::File(path), mono, kRate, 16);
}

} // namespace audit
