// The SIMD renderer built for AVX-512: sixteen voices at once. This file alone
// is compiled for AVX-512; cz_render_samples calls it only on processors that
// have it.
#include "entry.h"

#if defined(CZ_SIMD)
#include "vector_avx512.h"
#include "renderer.h"

void render_avx512(CzState* state, int32_t* out, unsigned frames) { render_vectors(state, out, frames); }
#endif
