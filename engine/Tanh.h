// Hyperbolic tangent for the saturators of the rack (drive, filter output, delay
// write points), which call it ten times per layer and frame.
#pragma once

#include <cmath>

namespace orbek::nesko {

// A rational fit tanh(x) ~ x P(x^2) / Q(x^2) on |x| <= 7.9053 (where the fit
// reaches 1) and the input itself below 0.0004 (where x^3/3 is under one float
// step). Within 4e-7 of tanh everywhere, never beyond +-1, and about twice as
// fast as the library function, which goes through expm1.
namespace tanhfit {
constexpr float small = 0.0004f;
constexpr float edge = 7.90531110763549805f;
constexpr float p[7] = {-2.76076847742355e-16f, 2.00018790482477e-13f, -8.60467152213735e-11f, 5.12229709037114e-08f,
                        1.48572235717979e-05f,  6.37261928875436e-04f, 4.89352455891786e-03f};
constexpr float q[4] = {1.19825839466702e-06f, 1.18534705686654e-04f, 2.26843463243900e-03f, 4.89352518554385e-03f};
} // namespace tanhfit

inline float saturate(float x)
{
    using namespace tanhfit;
    if (std::fabs(x) < small) return x;
    const float a = x < -edge ? -edge : (x > edge ? edge : x);
    const float a2 = a * a;
    float num = p[0];
    for (int i = 1; i < 7; ++i) num = num * a2 + p[i];
    float den = q[0];
    for (int i = 1; i < 4; ++i) den = den * a2 + q[i];
    return a * num / den;
}

#if defined(__GNUC__)
#define ZANDRIMO_FLOAT_QUADS 1

// Four floats worked on at once, lane by lane with the same operations as the
// scalar code, so every lane's result is bit for bit the scalar one.
using Quad = float __attribute__((vector_size(16)));
using QuadMask = int __attribute__((vector_size(16)));

inline Quad splat(float value)
{
    return Quad{value, value, value, value};
}

inline Quad select(QuadMask where, Quad yes, Quad no)
{
    return reinterpret_cast<Quad>((where & reinterpret_cast<QuadMask>(yes)) | (~where & reinterpret_cast<QuadMask>(no)));
}

// saturate() of each lane.
inline Quad saturate(Quad x)
{
    using namespace tanhfit;
    const QuadMask tiny = (x < splat(small)) & (x > splat(-small));
    const Quad a = select(x < splat(-edge), splat(-edge), select(x > splat(edge), splat(edge), x));
    const Quad a2 = a * a;
    Quad num = splat(p[0]);
    for (int i = 1; i < 7; ++i) num = num * a2 + splat(p[i]);
    Quad den = splat(q[0]);
    for (int i = 1; i < 4; ++i) den = den * a2 + splat(q[i]);
    return select(tiny, x, a * num / den);
}
#endif

// saturate() of each of `count` values in place, eight or four at a time where
// the processor allows, bit for bit the scalar results.
void saturateAll(float* x, int count);

} // namespace orbek::nesko
