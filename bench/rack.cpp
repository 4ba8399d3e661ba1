// A full four-layer performance at 48 kHz: every layer holds as many notes as it
// has voices, with motion, 24 dB filters with LFO and envelope, drive, cross-fed
// delays and reverb all on.
// "xRealtime" is seconds of audio rendered per second of one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/Rack.h"

using orbek::nesko::Config;
using orbek::nesko::Layer;
using orbek::nesko::Rack;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Held at full level with a moving DCW: line 1 alone, or line 1 + detuned line 2.
CzPatch heldTone(int lines)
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

Config fullPerformance(int voices, int lines)
{
    Config c;
    c.master = 0.0f;
    c.run = 1;
    c.voices = voices;
    for (int i = 0; i < 4; ++i) {
        Layer& l = c.layers[i];
        l.patch = heldTone(lines);
        l.motion = 1;
        l.filter = 1;
        l.slope = 1;
        l.cutoff = 3000.0f;
        l.resonance = 0.4f;
        l.drive = 0.3f;
        l.envAmount = 0.4f;
        l.lfoAmount = 0.2f;
        l.cross = 0.3f;
        l.delayMod = 0.1f;
        l.reverb = 0.5f;
        for (auto& tap : l.delays) tap.level = 0.4f;
        for (auto& lane : l.lanes)
            for (int k = 0; k < 32; ++k) lane.values[k] = (k % 2) ? 0.3f : -0.3f;
        for (float& v : l.lanes[1].values) v = 0.8f;
    }
    return c;
}

void RackFullPerformance(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int lines = static_cast<int>(state.range(1));
    auto rack = std::make_unique<Rack>();
    rack->prepare(kRate);
    const Config performance = fullPerformance(voices, lines);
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
    int64_t frames = 0;
    for (auto _ : state) {
        rack->apply(performance);
        rack->render(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        frames += kBlock;
    }
    state.counters["xRealtime"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
    state.counters["voices"] = rack->active();
}

} // namespace

// Arguments: voices held per layer, sounding lines per voice. With no voices
// the figure is the cost of the engines' resamplers and effects and the rack alone.
BENCHMARK(RackFullPerformance)
    ->ArgNames({"voices", "lines"})
    ->Args({0, 1})
    ->Args({16, 2})
    ->Args({64, 2})
    ->Args({16, 1})
    ->Args({64, 1})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);
