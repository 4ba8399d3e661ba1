// Which renderer computes the voices: the scalar reference, or several voices at
// once in SSE4.1, AVX2 or AVX-512 vectors. Every path gives bit-identical
// frames. Unless a path is forced, each call takes the fastest one the
// processor has for the number of voices sounding. A forced path also chooses the effects' decimator
// sum (core/effects/decimator.cpp). Not exported.
#pragma once

typedef enum RenderPath { RENDER_SCALAR, RENDER_SSE41, RENDER_AVX2, RENDER_AVX512, RENDER_PATHS } RenderPath;

// 1 when this build and this processor can run the path.
int render_path_available(RenderPath path);
// The path a call with `voices` sounding voices takes (when the arpeggiator and
// the transport rest; else the scalar one).
RenderPath render_path_for(unsigned voices);
// Makes every tone core of the process take `path` whatever the voices (tests
// and benchmarks compare the paths this way); returns 0 and changes nothing
// when it is not available.
int render_path_force(RenderPath path);
// 1 while the scalar renderer is forced: the reference every other path is
// measured against, which takes no shortcut either.
int render_path_reference(void);
// The forced path, or RENDER_PATHS while the choice is automatic.
RenderPath render_path_forced(void);
// Back to the automatic choice.
void render_path_automatic(void);
// "scalar", "sse4.1", "avx2" or "avx512".
const char* render_path_name(RenderPath path);
