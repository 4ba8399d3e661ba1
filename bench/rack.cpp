// A full four-layer performance at 48 kHz: every layer holds as many notes as it
// has voices, with motion, 24 dB filters with LFO and envelope, drive, cross-fed
// delays and reverb all on.
// "xRealtime" is seconds of audio rendered per second of one core. Each case
// runs twice: as the full computation (the scalar tone core, every layer
// computed frame by frame) and as it runs in use (SIMD renderers, quiet layers
// asleep, the layers' chains in chunk passes); the table
// at the end gives both and their ratio, measured in the same run.
// RackInitChord is the other end: the INIT performance, where nearly every
// value of the layers' chains holds still.
#include <memory>
#include <string>
#include <vector>

#include "core/voice/render_path.h"
#include "engine/Rack.h"
#include "model/Performances.h"
#include "tests/support/busy_performance.h"
#include "figures.h"

using orbek::nesko::Config;
using orbek::nesko::Rack;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Held at full level with a moving DCW: line 1 alone, or line 1 + detuned line 2.
CzPatch movingTone(int lines)
{
    CzPatch tone{};
    tone.line_octave = lines == 2 ? 3 : 0;
    tone.detune_fine = 12;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&tone);
    for (int block = 0; block < 2; ++block) {
        uint8_t* line = bytes + block * CZ_LINE_STRIDE;
        line[CZ_OFF_WAVE] = 0x24;   // two different waves per cycle pair
        line[CZ_OFF_DCA_END] = 1;
        line[CZ_OFF_DCA_END + 1] = 0x60;
        line[CZ_OFF_DCA_END + 2] = 0x80 | 99;
        line[CZ_OFF_DCA_END + 3] = 0xD0;
        line[CZ_OFF_DCW_END] = 2;
        line[CZ_OFF_DCW_END + 1] = 0x40;
        line[CZ_OFF_DCW_END + 2] = 90;
        line[CZ_OFF_DCW_END + 3] = 0x80 | 0x20;
        line[CZ_OFF_DCW_END + 4] = 0x80 | 40;
        line[CZ_OFF_DCW_END + 5] = 0xC0;
    }
    return tone;
}

// The timed blocks, each after the host's parameter update, and the real-time multiple.
void play(benchmark::State& state, Rack& rack, const Config& performance)
{
    std::vector<float> left(kBlock), right(kBlock);
    int64_t frames = 0;
    for (auto _ : state) {
        rack.apply(performance);
        rack.render(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        frames += kBlock;
    }
    state.counters["xRealtime"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

void RackFullPerformance(benchmark::State& state, int voices, int lines, bool full)
{
    auto rack = std::make_unique<Rack>();
    if (full) {
        rack->shortcuts = Rack::Shortcuts::reference();
        render_path_force(RENDER_SCALAR);
    }
    rack->prepare(kRate);
    Config performance = zandrimo::test::busyPerformance(movingTone(lines));
    performance.voices = voices;
    rack->apply(performance);
    rack->transport(true, true);
    for (int n = 0; n < voices; ++n) {
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(30 + n), 100};
        rack->midi(on, 3);
    }
    std::vector<float> left(kBlock), right(kBlock);
    for (int i = 0; i < static_cast<int>(kRate) / kBlock; ++i) {   // one second to reach sustain
        rack->apply(performance);
        rack->render(left.data(), right.data(), kBlock);
    }
    play(state, *rack, performance);
    render_path_automatic();
    state.counters["voices"] = rack->active();
}

// The INIT performance (a plain saw on layer A, motion stopped) holding a chord
// of as many notes as the argument, the rack alone of the processor's
// ProcessorInitChord: the other
// layers hold a tone that ends on the tick it starts. Nearly every value of the
// layers' chains holds still.
void RackInitChord(benchmark::State& state)
{
    auto rack = std::make_unique<Rack>();
    rack->prepare(kRate);
    Config performance = orbek::nesko::makeInitPerformance();
    for (int i = 1; i < 4; ++i) {
        CzPatch& tone = performance.layers[i].patch;
        tone.dca1_end = tone.dca2_end = 0;
        tone.dca1_env[0] = tone.dca2_env[0] = 127;
        tone.dca1_env[1] = tone.dca2_env[1] = 0;
    }
    rack->apply(performance);
    for (int n = 0; n < state.range(0); ++n) {
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(40 + 3 * n), 100};
        rack->midi(on, 3);
    }
    play(state, *rack, performance);
}

// Voices held per layer and sounding lines per voice. With no voices the figure
// is the idle rack: the engines' clocks, the layers' smoothers and the rack alone.
struct Case {
    int voices, lines;
};
const Case cases[] = {{0, 1}, {16, 2}, {64, 2}, {16, 1}, {64, 1}};

std::string name(const Case& c, bool full)
{
    return "Rack/voices:" + std::to_string(c.voices) + "/lines:" + std::to_string(c.lines) + (full ? "/full" : "/inUse");
}

} // namespace

int main(int argc, char** argv)
{
    for (const Case& c : cases)
        for (bool full : {true, false})
            benchmark::RegisterBenchmark(name(c, full).c_str(), RackFullPerformance, c.voices, c.lines, full)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(1.0);
    benchmark::RegisterBenchmark("RackInitChord", RackInitChord)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
    figures::Collector figures("xRealtime");
    figures::run(argc, argv, figures);

    std::printf("\nFull rack at 48 kHz, real-time multiples (ratio to the full computation, same run):\n");
    std::printf("%8s %6s %16s %22s\n", "voices", "lines", "full", "in use");
    for (const Case& c : cases) {
        const double full = figures[name(c, true)];
        std::printf("%8d %6d %16s %22s\n", c.voices, c.lines, figures::cell(full, 0.0).c_str(),
                    figures::cell(figures[name(c, false)], full).c_str());
    }
    return 0;
}
