// Hyperbolic tangent for the saturators of the rack (drive, filter output, delay
// write points), which call it ten times per layer and frame.
#pragma once

#include <cmath>

namespace orbek::nesko {

// A rational fit tanh(x) ~ x P(x^2) / Q(x^2) on |x| <= 7.9053 (where the fit
// reaches 1) and the input itself below 0.0004 (where x^3/3 is under one float
// step). Within 4e-7 of tanh everywhere, never beyond +-1, and about twice as
// fast as the library function, which goes through expm1.
inline float saturate(float x)
{
    if (std::fabs(x) < 0.0004f) return x;
    constexpr float edge = 7.90531110763549805f;
    const float a = x < -edge ? -edge : (x > edge ? edge : x);
    const float a2 = a * a;
    float p = -2.76076847742355e-16f;
    p = p * a2 + 2.00018790482477e-13f;
    p = p * a2 - 8.60467152213735e-11f;
    p = p * a2 + 5.12229709037114e-08f;
    p = p * a2 + 1.48572235717979e-05f;
    p = p * a2 + 6.37261928875436e-04f;
    p = p * a2 + 4.89352455891786e-03f;
    float q = 1.19825839466702e-06f;
    q = q * a2 + 1.18534705686654e-04f;
    q = q * a2 + 2.26843463243900e-03f;
    q = q * a2 + 4.89352518554385e-03f;
    return a * p / q;
}

} // namespace orbek::nesko
