#include "spectrum.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <stdexcept>

namespace media {

namespace {

// The transform and window of the last size asked for, kept per thread: the
// audits measure many frames of one size on several threads.
struct Transform {
    size_t n = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> window;
    std::vector<float> work;
};

Transform& transformFor(size_t n)
{
    thread_local Transform t;
    if (t.n != n) {
        t.fft = std::make_unique<juce::dsp::FFT>(juce::roundToInt(std::log2(double(n))));
        // A window of n + 1 points whose first n are used is the periodic one,
        // which has no double zero where frames meet.
        t.window = std::make_unique<juce::dsp::WindowingFunction<float>>(
            n + 1, juce::dsp::WindowingFunction<float>::hann, false);
        t.work.assign(2 * n, 0.0f);
        t.n = n;
    }
    return t;
}

} // namespace

std::vector<double> powerSpectrum(const float* frame, size_t n)
{
    if (n < 2 || (n & (n - 1)) != 0) throw std::invalid_argument("spectrum size is not a power of two");
    Transform& t = transformFor(n);
    double mean = 0;
    for (size_t i = 0; i < n; ++i) mean += frame[i];
    mean /= double(n);
    for (size_t i = 0; i < n; ++i) t.work[i] = float(frame[i] - mean);
    std::fill(t.work.begin() + long(n), t.work.end(), 0.0f);
    t.window->multiplyWithWindowingTable(t.work.data(), n);
    t.fft->performRealOnlyForwardTransform(t.work.data(), true);
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        const double re = t.work[2 * k], im = t.work[2 * k + 1];
        power[k] = re * re + im * im;
    }
    return power;
}

double binHz(size_t k, size_t n, double rate) { return double(k) * rate / double(n); }

} // namespace media
