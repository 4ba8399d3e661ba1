#include "simd/entry.h"
#include "render_path.h"

#include <atomic>

// A forced path for the whole process, or -1 for the automatic choice. It only
// ever changes which of several bit-identical computations runs.
static std::atomic<int> forced{-1};

int render_path_available(RenderPath path)
{
    switch (path) {
    case RENDER_SCALAR: return 1;
#if defined(CZ_SIMD)
    case RENDER_SSE41: return __builtin_cpu_supports("sse4.1") ? 1 : 0;
    case RENDER_AVX2: return __builtin_cpu_supports("avx2") ? 1 : 0;
    case RENDER_AVX512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                       && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")
                   ? 1
                   : 0;
#endif
    default: return 0;
    }
}

// Measured with bench_render: from one voice (a lone one too, now that held
// notes run several ticks at once) up to four share one SSE4.1 group more
// cheaply than the scalar renderer or one AVX2 group, up to eight go fastest in
// one AVX2 group, and more sixteen at a time.
// (The processor's features are read from what the runtime found at start-up,
// a plain load, so the audio thread asks each time rather than keep a copy.)
static RenderPath automatic(unsigned voices)
{
    if (voices == 0) return RENDER_SCALAR;
    const int sse41 = render_path_available(RENDER_SSE41);
    const int avx2 = render_path_available(RENDER_AVX2);
    if (sse41 && (voices <= 4 || !avx2)) return RENDER_SSE41;
    if (voices > 8 && render_path_available(RENDER_AVX512)) return RENDER_AVX512;
    return avx2 ? RENDER_AVX2 : RENDER_SCALAR;
}

RenderPath render_path_for(unsigned voices)
{
    const int path = forced.load(std::memory_order_relaxed);
    return path >= 0 ? (RenderPath)path : automatic(voices);
}

int render_path_force(RenderPath path)
{
    if (!render_path_available(path)) return 0;
    forced.store(path, std::memory_order_relaxed);
    return 1;
}

int render_path_reference(void)
{
    return forced.load(std::memory_order_relaxed) == RENDER_SCALAR;
}

RenderPath render_path_forced(void)
{
    const int path = forced.load(std::memory_order_relaxed);
    return path >= 0 ? (RenderPath)path : RENDER_PATHS;
}

void render_path_automatic(void)
{
    forced.store(-1, std::memory_order_relaxed);
}

const char* render_path_name(RenderPath path)
{
    static const char* const names[RENDER_PATHS] = {"scalar", "sse4.1", "avx2", "avx512"};
    return path < RENDER_PATHS ? names[path] : "none";
}
