// The frame interpolation of the AVX renderers (AVX2 and AVX-512 builds).
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "core/cz_state.h"
#include "core/voice/frame_quotient.h"

namespace {

// frame_output of tick.h in doubles, the quotient by 441 as frame_quotient.h
// explains; previous + quotient lies between previous and current. The last
// two ticks in doubles and their difference change only at a tick. They are
// read word by word: the tick has just stored them so, and a wider load would
// wait for the stores to reach the cache.
#if defined(__AVX512F__)
struct FrameSpan {
    __m512d prev, span;
};

// The span from the tick `p` to the tick `c` (six outputs each).
inline FrameSpan frame_span(const int32_t* p, const int32_t* c)
{
    const __m512d prev = _mm512_cvtepi32_pd(_mm256_setr_epi32(p[0], p[1], p[2], p[3], p[4], p[5], 0, 0));
    const __m512d now = _mm512_cvtepi32_pd(_mm256_setr_epi32(c[0], c[1], c[2], c[3], c[4], c[5], 0, 0));
    return {prev, _mm512_sub_pd(now, prev)};
}

inline FrameSpan frame_span(const CzState* state) { return frame_span(state->previous, state->current); }

inline void frame_output_vector(const FrameSpan& f, uint32_t frame_phase, int32_t* out)
{
    const __mmask8 six = (1u << CZ_OUTPUTS) - 1;
    const __m512d x = _mm512_mul_pd(f.span, _mm512_set1_pd((double)(int32_t)frame_phase));
    const __m512d step = _mm512_roundscale_pd(_mm512_mul_pd(x, _mm512_set1_pd(FRAME_RECIPROCAL)),
                                              _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    _mm256_mask_storeu_epi32(out, six, _mm512_cvttpd_epi32(_mm512_add_pd(f.prev, step)));
}
#else
struct FrameSpan {
    __m256d prev, span;
    __m128d prev2, span2;
};

inline FrameSpan frame_span(const int32_t* p, const int32_t* c)
{
    FrameSpan f;
    f.prev = _mm256_cvtepi32_pd(_mm_setr_epi32(p[0], p[1], p[2], p[3]));
    f.span = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_setr_epi32(c[0], c[1], c[2], c[3])), f.prev);
    f.prev2 = _mm_cvtepi32_pd(_mm_setr_epi32(p[4], p[5], 0, 0));
    f.span2 = _mm_sub_pd(_mm_cvtepi32_pd(_mm_setr_epi32(c[4], c[5], 0, 0)), f.prev2);
    return f;
}

inline FrameSpan frame_span(const CzState* state) { return frame_span(state->previous, state->current); }

inline void frame_output_vector(const FrameSpan& f, uint32_t frame_phase, int32_t* out)
{
    const __m256d phase = _mm256_set1_pd((double)(int32_t)frame_phase);
    const __m256d reciprocal = _mm256_set1_pd(FRAME_RECIPROCAL);
    const __m256d step = _mm256_round_pd(_mm256_mul_pd(_mm256_mul_pd(f.span, phase), reciprocal),
                                         _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(_mm256_add_pd(f.prev, step)));
    const __m128d step2 = _mm_round_pd(_mm_mul_pd(_mm_mul_pd(f.span2, _mm256_castpd256_pd128(phase)),
                                                  _mm256_castpd256_pd128(reciprocal)),
                                       _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4), _mm_cvttpd_epi32(_mm_add_pd(f.prev2, step2)));
}
#endif

} // namespace
