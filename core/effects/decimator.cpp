// Low-pass and decimation by 4 of the effect sends.
#include "decimator_sum.h"
#include "core/voice/render_path.h"

int64_t fx_decimate_reference(const int32_t* history, unsigned pos)
{
    int64_t s = 0;
    for (unsigned j = 0; j < 31; ++j) {
        int64_t pair = (int64_t)history[(pos - j) & 63] + history[(pos - 62 + j) & 63];
        s += fx_antialias[j] * pair;
    }
    s += fx_antialias[31] * (int64_t)history[(pos - 31) & 63];
    return s / 8192;
}

static int64_t fx_decimate_portable(const int32_t* history, unsigned pos) { return fx_decimate_split(history, pos); }

// A forced render path chooses the sum as well, so that each can be compared
// with the reference: the scalar renderer the reference, SSE4.1 the portable
// sum, AVX2 and AVX-512 the AVX2 one.
FxDecimate fx_decimator(void)
{
    const RenderPath forced = render_path_forced();
    if (forced == RENDER_SCALAR) return fx_decimate_reference;
    const bool avx2 = forced == RENDER_PATHS ? render_path_available(RENDER_AVX2) != 0 : forced >= RENDER_AVX2;
    return avx2 ? fx_decimate_avx2 : fx_decimate_portable;
}
