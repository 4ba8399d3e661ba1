#include "lanes_entry.h"
#include "render_path.h"

#include <atomic>

static RenderPath best_path()
{
    if (render_path_available(RENDER_AVX2)) return RENDER_AVX2;
    if (render_path_available(RENDER_SSE41)) return RENDER_SSE41;
    return RENDER_SCALAR;
}

// One choice for the whole process: it only ever changes which of several
// bit-identical computations runs.
static std::atomic<int> chosen{-1};

int render_path_available(RenderPath path)
{
    switch (path) {
    case RENDER_SCALAR: return 1;
#if defined(CZ_LANES)
    case RENDER_SSE41: return __builtin_cpu_supports("sse4.1") ? 1 : 0;
    case RENDER_AVX2: return __builtin_cpu_supports("avx2") ? 1 : 0;
#endif
    default: return 0;
    }
}

RenderPath render_path_current(void)
{
    int path = chosen.load(std::memory_order_relaxed);
    if (path < 0) {
        path = best_path();
        chosen.store(path, std::memory_order_relaxed);
    }
    return (RenderPath)path;
}

int render_path_force(RenderPath path)
{
    if (!render_path_available(path)) return 0;
    chosen.store(path, std::memory_order_relaxed);
    return 1;
}

void render_path_automatic(void)
{
    chosen.store(best_path(), std::memory_order_relaxed);
}

const char* render_path_name(RenderPath path)
{
    static const char* const names[RENDER_PATHS] = {"scalar", "sse4.1", "avx2"};
    return path < RENDER_PATHS ? names[path] : "none";
}
