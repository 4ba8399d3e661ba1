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
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
}

} // namespace

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    if (!powerOfTwo(n)) throw std::invalid_argument("fft size is not a power of two");
    bitReverse(a);
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi / double(len));
        for (size_t start = 0; start < n; start += len) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[start + k];
                const std::complex<double> v = a[start + k + len / 2] * w;
                a[start + k] = u + v;
                a[start + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

std::vector<double> powerSpectrum(const float* frame, size_t n)
{
    double mean = 0;
    for (size_t i = 0; i < n; ++i) mean += frame[i];
    mean /= double(n);
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
        a[i] = (frame[i] - mean) * hann;
    }
    fft(a);
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) power[k] = std::norm(a[k]);
    return power;
}

double binHz(size_t k, size_t n) { return double(k) * 44100.0 / double(n); }

} // namespace audit
