// Sixteen signed 32-bit elements in an AVX-512 register, with the operations
// the SIMD renderer needs. Included only by the file built for AVX-512 (F, BW,
// DQ, VL). Masks are elements of all ones (true) or zeros, as in the SSE4.1 and
// AVX2 builds; the comparisons' mask registers are widened to elements once.
// The pack's arrays are 32-byte aligned, so loads and stores do not assume 64.
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "core/cz_state.h"
#include "frame_output_avx.h"

namespace {

struct Vector {
    static constexpr int width = 16;
    __m512i v;
    Vector() = default;
    Vector(__m512i x) : v(x) {}
    static Vector splat(int32_t x) { return _mm512_set1_epi32(x); }
    static Vector zero() { return _mm512_setzero_si512(); }
    static Vector load(const int32_t* p) { return _mm512_loadu_si512(p); }
    void store(int32_t* p) const { _mm512_storeu_si512(p, v); }
};

inline Vector vector_of(__mmask16 m) { return _mm512_movm_epi32(m); }
inline __mmask16 mask_of(Vector a) { return _mm512_movepi32_mask(a.v); }

inline Vector operator+(Vector a, Vector b) { return _mm512_add_epi32(a.v, b.v); }
inline Vector operator-(Vector a, Vector b) { return _mm512_sub_epi32(a.v, b.v); }
inline Vector operator*(Vector a, Vector b) { return _mm512_mullo_epi32(a.v, b.v); }
inline Vector operator&(Vector a, Vector b) { return _mm512_and_si512(a.v, b.v); }
inline Vector operator|(Vector a, Vector b) { return _mm512_or_si512(a.v, b.v); }
inline Vector operator^(Vector a, Vector b) { return _mm512_xor_si512(a.v, b.v); }
inline Vector operator+(Vector a, int32_t b) { return a + Vector::splat(b); }
inline Vector operator-(Vector a, int32_t b) { return a - Vector::splat(b); }
inline Vector operator-(int32_t a, Vector b) { return Vector::splat(a) - b; }
inline Vector operator&(Vector a, int32_t b) { return a & Vector::splat(b); }
// ~a & b
inline Vector andnot(Vector a, Vector b) { return _mm512_andnot_si512(a.v, b.v); }
template <int n> inline Vector shl(Vector a) { return _mm512_slli_epi32(a.v, n); }
template <int n> inline Vector sra(Vector a) { return _mm512_srai_epi32(a.v, n); }
template <int n> inline Vector srl(Vector a) { return _mm512_srli_epi32(a.v, n); }
inline Vector eq(Vector a, Vector b) { return vector_of(_mm512_cmpeq_epi32_mask(a.v, b.v)); }
inline Vector gt(Vector a, Vector b) { return vector_of(_mm512_cmpgt_epi32_mask(a.v, b.v)); }
inline Vector min_s(Vector a, Vector b) { return _mm512_min_epi32(a.v, b.v); }
inline Vector max_s(Vector a, Vector b) { return _mm512_max_epi32(a.v, b.v); }
inline Vector min_u(Vector a, Vector b) { return _mm512_min_epu32(a.v, b.v); }
inline Vector max_u(Vector a, Vector b) { return _mm512_max_epu32(a.v, b.v); }
inline Vector abs_s(Vector a) { return _mm512_abs_epi32(a.v); }
// b negated where a is negative; b is 0 where a is 0 (AVX-512 has no sign
// instruction, and the quotients that take their dividend's sign are 0 there).
inline Vector sign_of(Vector b, Vector a)
{
    return _mm512_mask_sub_epi32(b.v, _mm512_movepi32_mask(a.v), _mm512_setzero_si512(), b.v);
}
// mask ? a : b
inline Vector select(Vector mask, Vector a, Vector b) { return _mm512_mask_blend_epi32(mask_of(mask), b.v, a.v); }
inline int bits(Vector mask) { return static_cast<int>(mask_of(mask)); }

// floor(x / n) for 0 <= x < 2^24 and 1 <= n < 2^24, through a float division.
inline Vector div_float(Vector x, Vector n)
{
    return _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(x.v), _mm512_cvtepi32_ps(n.v)));
}

// The high 32 bits of the unsigned 64-bit products.
inline Vector mulhi_u(Vector a, Vector b)
{
    const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(a.v, b.v), 32);
    const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(a.v, 32), _mm512_srli_epi64(b.v, 32));
    return _mm512_mask_blend_epi32(0xAAAA, even, odd);
}

inline Vector gather(const int32_t* table, Vector index) { return _mm512_i32gather_epi32(index.v, table, 4); }
// The 32 bits at base + offset bytes, for each element's offset.
inline Vector gather_at(const void* base, Vector offset) { return _mm512_i32gather_epi32(offset.v, base, 1); }
// The eight 32-bit words at base + at[i] bytes, word j of every element i into
// out[j]: each element's 32 bytes read at once (voices 0-7 in the low halves,
// 8-15 in the high ones) and turned over as two 8 x 8 blocks.
inline void read_words(const void* base, const int32_t* at, Vector* out)
{
    const char* b = static_cast<const char*>(base);
    __m512i r[8], t[8], u[8];
    for (int i = 0; i < 8; ++i)
        r[i] = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at[i]))),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at[i + 8])), 1);
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm512_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm512_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm512_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm512_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    const __m512i low = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13), high = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    for (int j = 0; j < 4; ++j) {
        out[j] = _mm512_permutex2var_epi64(u[j], low, u[j + 4]);
        out[j + 4] = _mm512_permutex2var_epi64(u[j], high, u[j + 4]);
    }
}
inline Vector gather(const uint32_t* table, Vector index) { return _mm512_i32gather_epi32(index.v, table, 4); }
// 16-bit tables are read in aligned pairs, so no read leaves the table, and the
// wanted half is shifted to the top.
inline Vector gather_pair_top(const void* table, Vector index)
{
    const __m512i pair = _mm512_i32gather_epi32(_mm512_srli_epi32(index.v, 1), table, 4);
    const __m512i low = _mm512_slli_epi32(_mm512_andnot_si512(index.v, _mm512_set1_epi32(1)), 4);
    return _mm512_sllv_epi32(pair, low);
}
inline Vector gather(const int16_t* table, Vector index) { return sra<16>(gather_pair_top(table, index)); }
inline Vector gather(const uint16_t* table, Vector index) { return srl<16>(gather_pair_top(table, index)); }

// The sum of the elements, wrapping as 32-bit integers do.
inline int32_t total(Vector x) { return _mm512_reduce_add_epi32(x.v); }

} // namespace
