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

FxDecimate fx_decimator(void)
{
    if (render_path_reference()) return fx_decimate_reference;
    return render_path_available(RENDER_AVX2) ? fx_decimate_avx2 : fx_decimate_portable;
}
