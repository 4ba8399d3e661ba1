// Eight signed 32-bit elements in an AVX2 register, with the operations the
// SIMD renderer needs. Included only by the file built with -mavx2. Masks are
// elements of all ones (true) or zeros.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "core/cz_state.h"
#include "frame_output_avx.h"

namespace {

struct Vector {
    static constexpr int width = 8;
    __m256i v;
    Vector() = default;
    Vector(__m256i x) : v(x) {}
    static Vector splat(int32_t x) { return _mm256_set1_epi32(x); }
    static Vector zero() { return _mm256_setzero_si256(); }
    static Vector load(const int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
    void store(int32_t* p) const { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
};

inline Vector operator+(Vector a, Vector b) { return _mm256_add_epi32(a.v, b.v); }
inline Vector operator-(Vector a, Vector b) { return _mm256_sub_epi32(a.v, b.v); }
inline Vector operator*(Vector a, Vector b) { return _mm256_mullo_epi32(a.v, b.v); }
inline Vector operator&(Vector a, Vector b) { return _mm256_and_si256(a.v, b.v); }
inline Vector operator|(Vector a, Vector b) { return _mm256_or_si256(a.v, b.v); }
inline Vector operator^(Vector a, Vector b) { return _mm256_xor_si256(a.v, b.v); }
inline Vector operator+(Vector a, int32_t b) { return a + Vector::splat(b); }
inline Vector operator-(Vector a, int32_t b) { return a - Vector::splat(b); }
inline Vector operator-(int32_t a, Vector b) { return Vector::splat(a) - b; }
inline Vector operator&(Vector a, int32_t b) { return a & Vector::splat(b); }
// ~a & b
inline Vector andnot(Vector a, Vector b) { return _mm256_andnot_si256(a.v, b.v); }
template <int n> inline Vector shl(Vector a) { return _mm256_slli_epi32(a.v, n); }
template <int n> inline Vector sra(Vector a) { return _mm256_srai_epi32(a.v, n); }
template <int n> inline Vector srl(Vector a) { return _mm256_srli_epi32(a.v, n); }
inline Vector eq(Vector a, Vector b) { return _mm256_cmpeq_epi32(a.v, b.v); }
inline Vector gt(Vector a, Vector b) { return _mm256_cmpgt_epi32(a.v, b.v); }
inline Vector min_s(Vector a, Vector b) { return _mm256_min_epi32(a.v, b.v); }
inline Vector max_s(Vector a, Vector b) { return _mm256_max_epi32(a.v, b.v); }
inline Vector min_u(Vector a, Vector b) { return _mm256_min_epu32(a.v, b.v); }
inline Vector max_u(Vector a, Vector b) { return _mm256_max_epu32(a.v, b.v); }
inline Vector abs_s(Vector a) { return _mm256_abs_epi32(a.v); }
// b negated where a is negative; b is 0 where a is 0 (sign gives 0 there).
inline Vector sign_of(Vector b, Vector a) { return _mm256_sign_epi32(b.v, a.v); }
// mask ? a : b
inline Vector select(Vector mask, Vector a, Vector b) { return _mm256_blendv_epi8(b.v, a.v, mask.v); }
inline int bits(Vector mask) { return _mm256_movemask_ps(_mm256_castsi256_ps(mask.v)); }

// floor(x / n) for 0 <= x < 2^24 and 1 <= n < 2^24, through a float division.
inline Vector div_float(Vector x, Vector n)
{
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(x.v), _mm256_cvtepi32_ps(n.v)));
}

// The high 32 bits of the unsigned 64-bit products.
inline Vector mulhi_u(Vector a, Vector b)
{
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a.v, b.v), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a.v, 32), _mm256_srli_epi64(b.v, 32));
    return _mm256_blend_epi32(even, odd, 0xAA);
}

inline Vector gather(const int32_t* table, Vector index) { return _mm256_i32gather_epi32(table, index.v, 4); }
// The 32 bits at base + offset bytes, for each element's offset.
inline Vector gather_at(const void* base, Vector offset)
{
    return _mm256_i32gather_epi32(static_cast<const int*>(base), offset.v, 1);
}
// The eight 32-bit words at base + at[i] bytes, word j of every element i into
// out[j]: each element's 32 bytes read at once and turned over as an 8 x 8 block.
inline void read_words(const void* base, const int32_t* at, Vector* out)
{
    const char* b = static_cast<const char*>(base);
    __m256i r[8], t[8], u[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at[i]));
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int j = 0; j < 4; ++j) {
        out[j] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x20);
        out[j + 4] = _mm256_permute2x128_si256(u[j], u[j + 4], 0x31);
    }
}
inline Vector gather(const uint32_t* table, Vector index)
{
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index.v, 4);
}
// 16-bit tables are read in aligned pairs, so no read leaves the table, and the
// wanted half is shifted to the top.
inline Vector gather_pair_top(const void* table, Vector index)
{
    const __m256i pair = _mm256_i32gather_epi32(static_cast<const int*>(table), _mm256_srli_epi32(index.v, 1), 4);
    const __m256i low = _mm256_slli_epi32(_mm256_andnot_si256(index.v, _mm256_set1_epi32(1)), 4);
    return _mm256_sllv_epi32(pair, low);
}
inline Vector gather(const int16_t* table, Vector index) { return sra<16>(gather_pair_top(table, index)); }
inline Vector gather(const uint16_t* table, Vector index) { return srl<16>(gather_pair_top(table, index)); }

// The sum of the elements, wrapping as 32-bit integers do.
inline int32_t total(Vector x)
{
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(x.v), _mm256_extracti128_si256(x.v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

} // namespace
