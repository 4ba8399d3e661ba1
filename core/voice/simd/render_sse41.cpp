// The SIMD renderer built for SSE4.1: four voices at once. This file alone is
// compiled with -msse4.1; cz_render_samples calls it only on processors that have it.
#include "entry.h"

#if defined(CZ_SIMD)
#include "vector_sse41.h"
#include "renderer.h"

void render_sse41(CzState* state, int32_t* out, unsigned frames) { render_vectors(state, out, frames); }
#endif
