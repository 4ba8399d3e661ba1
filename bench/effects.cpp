// Speed of one core's effects stage, active with both sends busy.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/cz_effects.h"

static void BM_EffectsActive(benchmark::State& bench)
{
    const uint32_t block = (uint32_t)bench.range(0);
    std::unique_ptr<CzState> state(new CzState());
    cz_init(state.get());
    std::unique_ptr<CzEffects> fx(new CzEffects());
    cz_effects_clear(fx.get());

    // A one-second loop of two detuned saws at a voice's usual scale, on every channel.
    const uint32_t loop = 44100;
    std::vector<int32_t> in(6 * (loop + block));
    for (uint32_t n = 0; n < loop + block; ++n) {
        int32_t a = (int32_t)((n * 655u) % 65536u) - 32768;
        int32_t b = (int32_t)((n * 661u) % 65536u) - 32768;
        int32_t* f = &in[6 * n];
        f[0] = a; f[1] = b; f[2] = a / 2; f[3] = b / 2; f[4] = a / 3; f[5] = b / 3;
    }
    std::vector<int32_t> out(2 * block);

    uint32_t at = 0;
    int64_t frames = 0;
    for (auto _ : bench) {
        cz_effects_render(fx.get(), state.get(), &in[6 * at], out.data(), block);
        benchmark::DoNotOptimize(out.data());
        at = (at + block) % loop;
        frames += block;
    }
    bench.counters["realtime"] = benchmark::Counter((double)frames / 44100.0, benchmark::Counter::kIsRate);
    bench.SetItemsProcessed(frames);
}
BENCHMARK(BM_EffectsActive)->Arg(32)->Arg(441)->Arg(4096);
