// Which renderer computes the voices: the scalar reference, or several voices at
// once in SSE4.1 or AVX2 lanes. Every path gives bit-identical frames; the best
// one the processor has is chosen at run time. Not exported.
#pragma once

typedef enum RenderPath { RENDER_SCALAR, RENDER_SSE41, RENDER_AVX2, RENDER_PATHS } RenderPath;

// 1 when this build and this processor can run the path.
int render_path_available(RenderPath path);
// The path cz_render_samples takes now.
RenderPath render_path_current(void);
// Makes every tone core of the process take `path` (tests and benchmarks compare
// the paths this way); returns 0 and changes nothing when it is not available.
int render_path_force(RenderPath path);
// Back to the best available path.
void render_path_automatic(void);
// "scalar", "sse4.1" or "avx2".
const char* render_path_name(RenderPath path);
