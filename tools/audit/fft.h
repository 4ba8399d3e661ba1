// A plain in-place radix-2 FFT and the power spectrum of a windowed frame.
#pragma once

#include <complex>
#include <vector>

namespace audit {

// Forward transform, X[k] = sum x[n] e^(-2 pi i k n / N); N must be a power of two.
void fft(std::vector<std::complex<double>>& data);

// Power |X[k]|^2 of bins 0..N/2 of `frame` after removing its mean and applying
// a Hann window; N = frame.size(), a power of two.
std::vector<double> powerSpectrum(const float* frame, size_t n);

// Frequency of bin k of an N-point transform at the core's 44 100 Hz.
double binHz(size_t k, size_t n);

} // namespace audit
