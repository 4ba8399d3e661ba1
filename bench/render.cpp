// Voice rendering speed: frames per second as a multiple of real time (44 100),
// for 1, 16 and 64 two-line voices, on the scalar renderer and on each vector
// path this processor has; the table at the end gives each path's figure and
// its ratio to the scalar one, measured in the same run.
#include "core/cz_state.h"
#include "core/voice/render_path.h"
#include "figures.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A two-line tone (line 1 + line 2') that keeps sounding: both lines held at a
// sustain step with moving DCW depth, a little detune and vibrato.
CzPatch two_line_tone()
{
    CzPatch p;
    std::memset(&p, 0, sizeof p);
    uint8_t* b = reinterpret_cast<uint8_t*>(&p);
    p.line_octave = 3;
    p.detune_fine = 12;
    p.vibrato_rate_step[0] = 0x80;
    p.vibrato_depth_scale[0] = 40;
    for (int line = 0; line < 2; ++line) {
        uint8_t* l = b + line * 57;
        l[14] = line ? 0x20 : 0x00;             // saw, square
        l[20] = 1;                              // DCA: up, hold, release
        l[21] = 120; l[22] = 0x80 | 120;
        l[23] = 0x80 | 60; l[24] = 0;
        l[37] = 2;                              // DCW: sweep down to a held depth
        l[38] = 127; l[39] = 100;
        l[40] = 0x80 | 30; l[41] = 0x80 | 40;
        l[42] = 0x80 | 60; l[43] = 0;
    }
    return p;
}

void RenderVoices(benchmark::State& bench, int voices, RenderPath path)
{
    std::unique_ptr<CzState> state(new CzState);
    cz_init(state.get());
    cz_voice_limit_set(state.get(), 64);
    const CzPatch tone = two_line_tone();
    const uint8_t pc[2] = {0xC0, 0};
    cz_midi_prepared(state.get(), pc, 2, &tone);
    for (int v = 0; v < voices; ++v) cz_note_on(state.get(), 0, 36 + v, 100);
    std::vector<int32_t> out(441 * CZ_OUTPUTS);
    render_path_force(path);
    cz_render_samples(state.get(), out.data(), 441);
    for (auto _ : bench) {
        cz_render_samples(state.get(), out.data(), 441);
        benchmark::DoNotOptimize(out.data());
    }
    render_path_automatic();
    if (cz_active(state.get()) != voices) bench.SkipWithError("voices stopped sounding");
    bench.counters["x_realtime"] = benchmark::Counter(441.0 / 44100.0 * double(bench.iterations()),
                                                      benchmark::Counter::kIsRate);
}

const int voiceCounts[] = {1, 16, 64};
const RenderPath paths[] = {RENDER_SCALAR, RENDER_SSE41, RENDER_AVX2, RENDER_AVX512};

std::string name(int voices, RenderPath path)
{
    return "RenderVoices/" + std::to_string(voices) + "/" + render_path_name(path);
}

} // namespace

int main(int argc, char** argv)
{
    for (int voices : voiceCounts)
        for (RenderPath path : paths)
            if (render_path_available(path))
                benchmark::RegisterBenchmark(name(voices, path).c_str(), RenderVoices, voices, path)
                    ->Unit(benchmark::kMicrosecond);
    figures::Collector figures("x_realtime");
    figures::run(argc, argv, figures);

    std::printf("\nTwo-line voices, real-time multiples (ratio to the scalar path, same run):\n");
    std::printf("%8s", "voices");
    for (RenderPath path : paths) std::printf(" %22s", render_path_name(path));
    std::printf("\n");
    for (int voices : voiceCounts) {
        const double scalar = figures[name(voices, RENDER_SCALAR)];
        std::printf("%8d %22s", voices, figures::cell(scalar, 0.0).c_str());
        for (RenderPath path : paths)
            if (path != RENDER_SCALAR) std::printf(" %22s", figures::cell(figures[name(voices, path)], scalar).c_str());
        std::printf("\n");
    }
    return 0;
}
