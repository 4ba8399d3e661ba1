/*
 * Turns a cutoff and resonance into the coefficients that Svf::process takes for each sample.
 */
#include "engine/Svf.h"

#include <algorithm>
#include <cmath>

namespace orbek::nesko {

namespace {
constexpr double pi = 3.14159265358979323846;
}

Svf::Tuning Svf::tune(double cutoff, double resonance, double rate)
{
    // At the upper cap g is tan(0.4 pi), about 3.08, short of the tangent's pole.
    const double fc = cutoff < 8.0 ? 8.0 : std::min(cutoff, 0.4 * rate);
    const double r = std::clamp(resonance, 0.0, 1.0);
    const double g = std::tan(pi * fc / rate);
    const double k = 2.0 - 1.95 * r;
    return {g, k, 1.0 / (1.0 + g * (g + k))};
}

} // namespace orbek::nesko
