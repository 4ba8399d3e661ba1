// Four signed 32-bit elements in an SSE register, with the operations the SIMD
// renderer needs. Included only by the file built with -msse4.1. Masks are
// elements of all ones (true) or zeros. SSE4.1 has no gather: table reads go
// element by element.
#pragma once

#include <smmintrin.h>
#include <stdint.h>
#include <string.h>

#include "core/cz_state.h"
#include "core/voice/frame_quotient.h"

namespace {

struct Vector {
    static constexpr int width = 4;
    __m128i v;
    Vector() = default;
    Vector(__m128i x) : v(x) {}
    static Vector splat(int32_t x) { return _mm_set1_epi32(x); }
    static Vector zero() { return _mm_setzero_si128(); }
    static Vector load(const int32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    void store(int32_t* p) const { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
};

inline Vector operator+(Vector a, Vector b) { return _mm_add_epi32(a.v, b.v); }
inline Vector operator-(Vector a, Vector b) { return _mm_sub_epi32(a.v, b.v); }
inline Vector operator*(Vector a, Vector b) { return _mm_mullo_epi32(a.v, b.v); }
inline Vector operator&(Vector a, Vector b) { return _mm_and_si128(a.v, b.v); }
inline Vector operator|(Vector a, Vector b) { return _mm_or_si128(a.v, b.v); }
inline Vector operator^(Vector a, Vector b) { return _mm_xor_si128(a.v, b.v); }
inline Vector operator+(Vector a, int32_t b) { return a + Vector::splat(b); }
inline Vector operator-(Vector a, int32_t b) { return a - Vector::splat(b); }
inline Vector operator-(int32_t a, Vector b) { return Vector::splat(a) - b; }
inline Vector operator&(Vector a, int32_t b) { return a & Vector::splat(b); }
// ~a & b
inline Vector andnot(Vector a, Vector b) { return _mm_andnot_si128(a.v, b.v); }
template <int n> inline Vector shl(Vector a) { return _mm_slli_epi32(a.v, n); }
template <int n> inline Vector sra(Vector a) { return _mm_srai_epi32(a.v, n); }
template <int n> inline Vector srl(Vector a) { return _mm_srli_epi32(a.v, n); }
inline Vector eq(Vector a, Vector b) { return _mm_cmpeq_epi32(a.v, b.v); }
inline Vector gt(Vector a, Vector b) { return _mm_cmpgt_epi32(a.v, b.v); }
inline Vector min_s(Vector a, Vector b) { return _mm_min_epi32(a.v, b.v); }
inline Vector max_s(Vector a, Vector b) { return _mm_max_epi32(a.v, b.v); }
inline Vector min_u(Vector a, Vector b) { return _mm_min_epu32(a.v, b.v); }
inline Vector max_u(Vector a, Vector b) { return _mm_max_epu32(a.v, b.v); }
inline Vector abs_s(Vector a) { return _mm_abs_epi32(a.v); }
// b negated where a is negative; b is 0 where a is 0 (sign gives 0 there).
inline Vector sign_of(Vector b, Vector a) { return _mm_sign_epi32(b.v, a.v); }
// mask ? a : b
inline Vector select(Vector mask, Vector a, Vector b) { return _mm_blendv_epi8(b.v, a.v, mask.v); }
inline int bits(Vector mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask.v)); }

// floor(x / n) for 0 <= x < 2^24 and 1 <= n < 2^24, through a float division.
inline Vector div_float(Vector x, Vector n)
{
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(x.v), _mm_cvtepi32_ps(n.v)));
}

// The high 32 bits of the unsigned 64-bit products.
inline Vector mulhi_u(Vector a, Vector b)
{
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a.v, b.v), 32);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
    return _mm_blend_epi16(even, odd, 0xCC);
}

template <class T> inline Vector gather(const T* table, Vector index)
{
    return _mm_setr_epi32((int32_t)table[_mm_extract_epi32(index.v, 0)], (int32_t)table[_mm_extract_epi32(index.v, 1)],
                          (int32_t)table[_mm_extract_epi32(index.v, 2)], (int32_t)table[_mm_extract_epi32(index.v, 3)]);
}

// The 32 bits at base + offset bytes, for each element's offset.
inline int32_t read32(const char* at)
{
    int32_t v;
    memcpy(&v, at, 4);
    return v;
}
inline Vector gather_at(const void* base, Vector offset)
{
    const char* at = static_cast<const char*>(base);
    __m128i v = _mm_cvtsi32_si128(read32(at + _mm_cvtsi128_si32(offset.v)));
    v = _mm_insert_epi32(v, read32(at + _mm_extract_epi32(offset.v, 1)), 1);
    v = _mm_insert_epi32(v, read32(at + _mm_extract_epi32(offset.v, 2)), 2);
    return _mm_insert_epi32(v, read32(at + _mm_extract_epi32(offset.v, 3)), 3);
}
// The eight 32-bit words at base + at[i] bytes, word j of every element i into
// out[j].
inline void read_words(const void* base, const int32_t* at, Vector* out)
{
    const Vector offset = Vector::load(at);
    for (int j = 0; j < 8; ++j) out[j] = gather_at(static_cast<const char*>(base) + 4 * j, offset);
}

// The sum of the elements, wrapping as 32-bit integers do.
inline int32_t total(Vector x)
{
    __m128i s = _mm_add_epi32(x.v, _mm_shuffle_epi32(x.v, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

// frame_output of tick.h in doubles, the quotient by 441 as frame_quotient.h
// explains; previous + quotient lies between previous and current. The last
// two ticks in doubles and their difference change only at a tick, read word by
// word as the tick has just stored them (a wider load would wait for the stores).
struct FrameSpan {
    __m128d prev[3], span[3];
};

// The span from the tick `p` to the tick `c` (six outputs each).
inline FrameSpan frame_span(const int32_t* p, const int32_t* c)
{
    FrameSpan f;
    for (int k = 0; k < CZ_OUTPUTS; k += 2) {
        f.prev[k / 2] = _mm_cvtepi32_pd(_mm_setr_epi32(p[k], p[k + 1], 0, 0));
        const __m128d now = _mm_cvtepi32_pd(_mm_setr_epi32(c[k], c[k + 1], 0, 0));
        f.span[k / 2] = _mm_sub_pd(now, f.prev[k / 2]);
    }
    return f;
}

inline FrameSpan frame_span(const CzState* state) { return frame_span(state->previous, state->current); }

inline void frame_output_vector(const FrameSpan& f, uint32_t frame_phase, int32_t* out)
{
    const __m128d phase = _mm_set1_pd((double)(int32_t)frame_phase);
    for (int k = 0; k < CZ_OUTPUTS; k += 2) {
        const __m128d step = _mm_round_pd(_mm_mul_pd(_mm_mul_pd(f.span[k / 2], phase), _mm_set1_pd(FRAME_RECIPROCAL)),
                                          _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_cvttpd_epi32(_mm_add_pd(f.prev[k / 2], step)));
    }
}

} // namespace
