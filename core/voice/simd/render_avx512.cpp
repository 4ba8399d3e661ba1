// The lane renderer built for AVX-512: sixteen voices at once. This file alone
// is compiled for AVX-512; cz_render_samples calls it only on processors that
// have it.
#include "entry.h"

#if defined(CZ_LANES)
#include "vector_avx512.h"
#include "renderer.h"

void render_lanes_avx512(CzState* state, int32_t* out, unsigned frames) { render_lanes(state, out, frames); }
#endif
