// Power spectra of short frames, on JUCE's FFT: what the audits' centroids and
// spectrograms are made of.
#pragma once

#include <cstddef>
#include <vector>

namespace media {

// Power |X[k]|^2 of bins 0..N/2 of `frame` after removing its mean and applying
// a Hann window (periodic, N points); N = n, a power of two (otherwise
// std::invalid_argument).
std::vector<double> powerSpectrum(const float* frame, size_t n);

// Frequency of bin k of an N-point transform at `rate` frames per second.
double binHz(size_t k, size_t n, double rate);

} // namespace media
