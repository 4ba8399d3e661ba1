/*
 * Measures a signal block by block: add() updates the peak and the count of bad samples itself and
 * passes a cleaned, interleaved copy to libebur128, whose state the loudness queries read.
 */
#include "loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace media {

void OutputMeter::Free::operator()(ebur128_state* s) const { ebur128_destroy(&s); }

OutputMeter::OutputMeter(int channelCount, double rate)
    : channels(channelCount),
      state(ebur128_init(unsigned(channelCount), static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_LRA))
{
    if (state == nullptr) throw std::runtime_error("cannot set up the loudness meter");
}

OutputMeter::~OutputMeter() = default;

void OutputMeter::add(const float* const* in, int frames)
{
    if (frames <= 0) return;
    interleaved.resize(size_t(frames) * size_t(channels));
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < frames; ++i) {
            float v = in[c][i];
            // A NaN or infinity would stay in the meter's recursive filters and spoil later
            // blocks, so it is counted and replaced before it reaches them.
            if (!std::isfinite(v)) {
                ++badSamples;
                v = 0.0f;
            }
            peakLevel = std::max(peakLevel, std::fabs(v));
            // Frame by frame: in stereo, frame 3 of channel 1 lands at 3 * 2 + 1 = 7.
            interleaved[size_t(i) * size_t(channels) + size_t(c)] = v;
        }
    }
    ebur128_add_frames_float(state.get(), interleaved.data(), size_t(frames));
}

double OutputMeter::integratedLufs() const
{
    double lufs = 0;
    if (ebur128_loudness_global(state.get(), &lufs) != EBUR128_SUCCESS) return -std::numeric_limits<double>::infinity();
    return lufs;
}

double OutputMeter::rangeLu() const
{
    double lu = 0;
    return ebur128_loudness_range(state.get(), &lu) == EBUR128_SUCCESS ? lu : 0.0;
}

double decibels(double level)
{
    // For amplitudes, not powers: 0.5 gives about -6.02 dB.
    return level > 0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

} // namespace media
