// Integer division of a vector's elements by constants, rounding as C divides
// a signed int. Included after a vector_<isa>.h header, which defines `Vector`.
#pragma once

#include <stdint.h>

namespace {

// trunc(x / n) for a constant n, as C divides a signed int: |x| times
// M = ceil(2^(32+s) / n), shifted down 32 + s bits. M overshoots 2^(32+s) / n by
// e / n with e = M n - 2^(32+s), which moves |x| / n by less than 1/n, short of
// the next integer, while |x| e < 2^(32+s): for every |x| <= 2^31 when
// e < 2^(s+1). The smallest s with such an M below 2^32 is taken.
constexpr uint64_t magic_factor(uint32_t n, int s) { return ((uint64_t)1 << (32 + s)) / n + 1; }
constexpr bool magic_exact(uint32_t n, int s)
{
    return magic_factor(n, s) < ((uint64_t)1 << 32) && magic_factor(n, s) * n - ((uint64_t)1 << (32 + s)) < ((uint64_t)1 << (s + 1));
}
constexpr int magic_shift(uint32_t n, int s = 0) { return s > 31 ? -1 : magic_exact(n, s) ? s : magic_shift(n, s + 1); }

template <uint32_t n> inline Vector div_trunc(Vector x)
{
    constexpr int s = magic_shift(n);
    static_assert(n > 1 && (n & (n - 1)) != 0 && s >= 0, "no 32-bit magic factor for this divisor");
    const Vector q = srl<s>(mulhi_u(abs_s(x), Vector::splat((int32_t)(uint32_t)magic_factor(n, s))));
    return sign_of(q, x);
}

// trunc(x / 2^shift), as C divides a signed int.
template <int shift> inline Vector div_trunc_pow2(Vector x) { return sra<shift>(x + srl<32 - shift>(sra<31>(x))); }

} // namespace
