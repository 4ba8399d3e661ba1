// The SIMD renderer built for AVX2: eight voices at once. This file alone is
// compiled with -mavx2; cz_render_samples calls it only on processors that have it.
#include "entry.h"

#if defined(CZ_SIMD)
#include "vector_avx2.h"
#include "renderer.h"

void render_avx2(CzState* state, int32_t* out, unsigned frames) { render_vectors(state, out, frames); }
#endif
