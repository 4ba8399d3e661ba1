// The frame interpolation of the AVX lane renderers (AVX2 and AVX-512 builds).
#pragma once

#include <immintrin.h>
#include <stdint.h>

#include "core/cz_state.h"

namespace {

// frame_output of tick.h in doubles: the span times the phase is exact below
// 2^53, and the quotient by 441 lies far enough from the next integer for its
// rounding never to cross it, so truncating it gives the integer division.
inline void frame_output_lanes(const CzState* state, int32_t* out)
{
    const __m256d phase = _mm256_set1_pd(state->frame_phase);
    const __m256d prev = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state->previous)));
    const __m256d now = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state->current)));
    const __m256d step = _mm256_round_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_sub_pd(now, prev), phase), _mm256_set1_pd(441.0)),
                                         _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(_mm256_add_pd(prev, step)));
    const __m128d prev2 = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(state->previous + 4)));
    const __m128d now2 = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(state->current + 4)));
    const __m128d step2 = _mm_round_pd(_mm_div_pd(_mm_mul_pd(_mm_sub_pd(now2, prev2), _mm256_castpd256_pd128(phase)),
                                                  _mm_set1_pd(441.0)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4), _mm_cvttpd_epi32(_mm_add_pd(prev2, step2)));
}

} // namespace
