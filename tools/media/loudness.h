// What the renderer and the performance audit say about a rendered signal:
// sample peak, samples that are not numbers, and loudness after EBU R128
// (integrated loudness and loudness range, measured by libebur128).
#pragma once

#include <ebur128.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace media {

class OutputMeter {
public:
    OutputMeter(int channels, double rate);
    ~OutputMeter();

    void add(const float* const* channels, int frames);

    float peak() const { return peakLevel; }            // largest |sample|, 1.0 = full scale
    int64_t nonFinite() const { return badSamples; }    // NaN or infinite samples (measured as silence)
    double integratedLufs() const;                      // -inf for a signal that is all below the gate
    double rangeLu() const;                             // loudness range; 0 when too short to tell

private:
    struct Free {
        void operator()(ebur128_state* state) const;
    };
    int channels;
    std::unique_ptr<ebur128_state, Free> state;
    std::vector<float> interleaved;
    float peakLevel = 0.0f;
    int64_t badSamples = 0;
};

// 20 log10(level), -inf for 0.
double decibels(double level);

} // namespace media
