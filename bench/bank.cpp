// Unpacking the whole factory bank, as loading the instrument does once per
// layer engine (four times).
#include "core/cz_bank.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_UnpackFactoryBankFourTimes(benchmark::State& state)
{
    std::vector<CzPatch> tones(cz_bank_count);
    for (auto _ : state) {
        for (int engine = 0; engine < 4; ++engine) {
            for (uint32_t i = 0; i < cz_bank_count; ++i) {
                if (cz_factory(i, &tones[i]) != 0) state.SkipWithError("a factory tone failed to unpack");
            }
            benchmark::DoNotOptimize(tones.data());
            benchmark::ClobberMemory();
        }
    }
    state.counters["tones"] = cz_bank_count;
    state.counters["packed_bytes"] = cz_bank_offsets[cz_bank_count];
}
BENCHMARK(BM_UnpackFactoryBankFourTimes)->Unit(benchmark::kMillisecond);
