/*
 * Computes radix-2 Fourier transforms and the power spectrum of one real frame. powerSpectrum
 * removes the mean, applies the window and calls fft, which reorders the values and then combines
 * them in place, stage by stage. The window and twiddle tables belong to the calling thread, so
 * they need no lock, but a returned reference keeps its contents only until that thread asks for
 * another size.
 */
#include "fft.h"

#include <cmath>
#include <stdexcept>

namespace audit {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool powerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

void bitReverse(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // j is i with its bits reversed, advanced by adding one from the top bit down: for n = 8 it
    // runs 4, 2, 6, 1 and so on. Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
}

// The window of the last size asked for, kept per thread.
const std::vector<double>& hann(size_t n)
{
    thread_local std::vector<double> window;
    if (window.size() != n) {
        window.resize(n);
        for (size_t i = 0; i < n; ++i) window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
    }
    return window;
}

// e^(-2 pi i k / n) for k < n / 2, kept per thread for the last size.
const std::vector<std::complex<double>>& twiddles(size_t n)
{
    thread_local std::vector<std::complex<double>> w;
    if (w.size() != n / 2) {
        w.resize(n / 2);
        for (size_t k = 0; k < n / 2; ++k) w[k] = std::polar(1.0, -2.0 * kPi * double(k) / double(n));
    }
    return w;
}

} // namespace

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    if (!powerOfTwo(n)) throw std::invalid_argument("fft size is not a power of two");
    bitReverse(a);
    // Products written out: std::complex's operator* checks for infinities on every call.
    const std::vector<std::complex<double>>& w = twiddles(n);
    for (size_t len = 2; len <= n; len <<= 1) {
        for (size_t k = 0; k < len / 2; ++k) {
            // One table serves every stage by striding: with n = 8 and len = 4, k = 1 reads w[2],
            // which is -i.
            const double wr = w[k * (n / len)].real(), wi = w[k * (n / len)].imag();
            for (size_t start = 0; start < n; start += len) {
                std::complex<double>& top = a[start + k];
                std::complex<double>& bottom = a[start + k + len / 2];
                const double vr = bottom.real() * wr - bottom.imag() * wi;
                const double vi = bottom.real() * wi + bottom.imag() * wr;
                // bottom is written first because this line still needs the old value of top.
                bottom = {top.real() - vr, top.imag() - vi};
                top = {top.real() + vr, top.imag() + vi};
            }
        }
    }
}

std::vector<double> powerSpectrum(const float* frame, size_t n)
{
    double mean = 0;
    for (size_t i = 0; i < n; ++i) mean += frame[i];
    mean /= double(n);
    const std::vector<double>& window = hann(n);
    std::vector<std::complex<double>> a(n);
    // Without the subtraction a constant offset would leak through the window into bin 1.
    for (size_t i = 0; i < n; ++i) a[i] = (frame[i] - mean) * window[i];
    fft(a);
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) power[k] = std::norm(a[k]);
    return power;
}

double binHz(size_t k, size_t n) { return double(k) * 44100.0 / double(n); }

} // namespace audit
