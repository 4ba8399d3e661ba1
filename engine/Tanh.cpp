#include "engine/Tanh.h"

#include <cstring>

namespace orbek::nesko {

namespace {

#if defined(ZANDRIMO_FLOAT_QUADS) && (defined(__x86_64__) || defined(__i386__))
#define ZANDRIMO_AVX_SATURATE 1

bool avxSupported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

// Eight lanes of AVX with the scalar code's operations in its order. No "fma"
// in the target: a fused multiply-add would round differently.
__attribute__((target("avx"))) int saturateAvx(float* x, int count)
{
    using namespace tanhfit;
    using Oct = float __attribute__((vector_size(32)));
    int done = 0;
    for (; done + 8 <= count; done += 8) {
        Oct v;
        std::memcpy(&v, x + done, sizeof v);
        // Scalars in these expressions stand for all eight lanes.
        const Oct a = v < -edge ? Oct{} - edge : (v > edge ? Oct{} + edge : v);
        const Oct a2 = a * a;
        Oct num = Oct{} + p[0];
        for (int i = 1; i < 7; ++i) num = num * a2 + p[i];
        Oct den = Oct{} + q[0];
        for (int i = 1; i < 4; ++i) den = den * a2 + q[i];
        const Oct y = ((v < small) & (v > -small)) ? v : a * num / den;
        std::memcpy(x + done, &y, sizeof y);
    }
    return done;
}

// Asked once at load, so the audio thread never meets a guarded first call.
const bool avx = avxSupported();
#endif

} // namespace

void saturateAll(float* x, int count)
{
    int done = 0;
#if defined(ZANDRIMO_AVX_SATURATE)
    if (avx) done = saturateAvx(x, count);
#endif
#if defined(ZANDRIMO_FLOAT_QUADS)
    for (; done + 4 <= count; done += 4) {
        Quad v;
        std::memcpy(&v, x + done, sizeof v);
        v = saturate(v);
        std::memcpy(x + done, &v, sizeof v);
    }
#endif
    for (; done < count; ++done) x[done] = saturate(x[done]);
}

} // namespace orbek::nesko
