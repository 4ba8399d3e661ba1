// Quality and cost of the layer engine's resampler.
//
// Quality: a sine at the core rate (44 100 Hz) goes through the engine's resampling
// path; a least-squares fit of a sine at the same frequency is taken out of the
// output, and what remains (images, aliases, kernel and rounding errors) is
// reported in dB below the sine. The passband ripple is the spread of the fitted
// gain over sines from 50 Hz to 18 kHz.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/Engine.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kAmplitude = 0.5;

struct Sine {
    double freq;
    long n = 0;
    void operator()(float& left, float& right)
    {
        const float v = static_cast<float>(kAmplitude * std::sin(2.0 * kPi * freq * n++ / 44100.0));
        left = v;
        right = v;
    }
};

struct Fit {
    double gainDb;       // fitted sine level against the input sine
    double residualDb;   // everything else against the fitted sine
};

Fit measure(orbek::Engine& engine, double rate, double freq, int frames)
{
    engine.prepare(rate);
    const int settle = 4 * engine.latency() + 64;
    std::vector<float> left(settle + frames), right(settle + frames);
    engine.resample(left.data(), right.data(), settle + frames, Sine{freq});

    // The output should be a sine at `freq` sampled at `rate`: solve for its two
    // quadrature amplitudes, then measure what is left.
    const double w = 2.0 * kPi * freq / rate;
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (int i = settle; i < settle + frames; ++i) {
        const double s = std::sin(w * i), c = std::cos(w * i), y = left[i];
        ss += s * s; sc += s * c; cc += c * c; ys += y * s; yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    double sine = 0, rest = 0;
    for (int i = settle; i < settle + frames; ++i) {
        const double fitted = a * std::sin(w * i) + b * std::cos(w * i);
        sine += fitted * fitted;
        rest += (left[i] - fitted) * (left[i] - fitted);
    }
    return {20.0 * std::log10(std::hypot(a, b) / kAmplitude), 10.0 * std::log10(rest / sine)};
}

void BM_ResamplerQuality(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const double freq = static_cast<double>(state.range(1));
    auto engine = std::make_unique<orbek::Engine>();
    Fit fit{};
    for (auto _ : state) fit = measure(*engine, rate, freq, 1 << 16);
    state.counters["below_sine_dB"] = -fit.residualDb;
    state.counters["gain_dB"] = fit.gainDb;
}
BENCHMARK(BM_ResamplerQuality)
    ->ArgNames({"rate", "sine"})
    ->Args({48000, 1000})
    ->Args({48000, 15000})
    ->Args({96000, 1000})
    ->Args({96000, 15000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_PassbandRipple(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    auto engine = std::make_unique<orbek::Engine>();
    double lowest = 0, highest = 0, worstResidual = 0, at18k = 0;
    for (auto _ : state) {
        lowest = 1e9;
        highest = -1e9;
        worstResidual = -1e9;
        for (double freq = 50.0; freq <= 18000.0; freq += 50.0) {
            const Fit fit = measure(*engine, rate, freq, 8192);
            lowest = std::min(lowest, fit.gainDb);
            highest = std::max(highest, fit.gainDb);
            worstResidual = std::max(worstResidual, fit.residualDb);
            at18k = fit.gainDb;
        }
    }
    state.counters["ripple_dB"] = highest - lowest;
    state.counters["max_gain_dB"] = highest;
    state.counters["gain_18k_dB"] = at18k;
    state.counters["worst_below_sine_dB"] = -worstResidual;
}
BENCHMARK(BM_PassbandRipple)->ArgName("rate")->Arg(48000)->Arg(96000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Cost of the interpolation alone, fed from a cycling table of core frames.
void BM_Resample(benchmark::State& state)
{
    auto engine = std::make_unique<orbek::Engine>();
    engine->prepare(static_cast<double>(state.range(0)));
    std::vector<float> table(441);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<float>(std::sin(2.0 * kPi * 10.0 * i / 441.0));
    size_t next = 0;
    auto source = [&](float& left, float& right) {
        left = right = table[next];
        next = next + 1 == table.size() ? 0 : next + 1;
    };
    const int block = 512;
    std::vector<float> left(block), right(block);
    for (auto _ : state) {
        engine->resample(left.data(), right.data(), block, source);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_Resample)->ArgName("rate")->Arg(48000)->Arg(96000)->Arg(192000);

// A whole layer: eight held two-line voices through the core, its effects and the resampler.
void BM_EngineRender(benchmark::State& state)
{
    auto engine = std::make_unique<orbek::Engine>();
    engine->prepare(static_cast<double>(state.range(0)));
    CzPatch tone{};
    tone.line_octave = 3;
    tone.detune_fine = 12;
    tone.dca1_end = tone.dca2_end = 1;
    tone.dca1_env[0] = tone.dca2_env[0] = 0x60;
    tone.dca1_env[1] = tone.dca2_env[1] = 0x80 | 99;
    tone.dcw1_end = tone.dcw2_end = 1;
    tone.dcw1_env[0] = tone.dcw2_env[0] = 0x40;
    tone.dcw1_env[1] = tone.dcw2_env[1] = 0x80 | 60;
    engine->core.channels[0].patch = tone;
    engine->core.channels[0].send1 = 60;
    for (uint8_t note = 48; note < 48 + 8 * 3; note += 3) {
        const uint8_t on[] = {0x90, note, 100};
        engine->midi(on, 3);
    }
    const int block = 512;
    std::vector<float> left(block), right(block);
    for (auto _ : state) {
        engine->render(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
}
BENCHMARK(BM_EngineRender)->ArgName("rate")->Arg(44100)->Arg(48000)->Arg(96000);

} // namespace
