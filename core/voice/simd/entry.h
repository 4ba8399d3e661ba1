// The SIMD renderers, each in a file of its own built for its instruction set.
// They do what cz_render_samples does, for a call in which neither the
// arpeggiator nor the transport runs. Not exported.
#pragma once

#include "core/cz_state.h"

#if defined(__x86_64__) || defined(__i386__)
#define CZ_SIMD 1
void render_sse41(CzState* state, int32_t* out, unsigned frames);
void render_avx2(CzState* state, int32_t* out, unsigned frames);
void render_avx512(CzState* state, int32_t* out, unsigned frames);
#endif
