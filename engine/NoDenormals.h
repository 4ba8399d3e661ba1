// Flushes denormal floats to zero for the lifetime of the guard. Decaying filter,
// envelope and delay states pass through the denormal range, where x86 arithmetic
// is many times slower; the previous mode is restored on exit.
#pragma once

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace orbek::nesko {

class NoDenormals {
public:
#if defined(__SSE__) || defined(_M_X64)
    NoDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | flushToZero | denormalsAreZero); }
    ~NoDenormals() { _mm_setcsr(saved); }

private:
    static constexpr unsigned flushToZero = 0x8000;
    static constexpr unsigned denormalsAreZero = 0x0040;
    unsigned saved;
#else
    NoDenormals() = default;
#endif
    NoDenormals(const NoDenormals&) = delete;
    NoDenormals& operator=(const NoDenormals&) = delete;
};

} // namespace orbek::nesko
