// The processor's audio block as a host calls it: 48 kHz, 256-frame blocks.
// A busy performance (four layers, 16 held notes, motion, filters, delays and
// reverb) and the idle cost of a processor with nothing sounding.
// "xRealtime" is seconds of audio rendered per second of one core.
#include <benchmark/benchmark.h>

#include <memory>

#include "plugin/Processor.h"
#include "model/Performances.h"
#include "tests/support/busy_performance.h"

using orbek::nesko::Config;
using orbek::nesko::Processor;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

std::unique_ptr<Processor> prepared()
{
    auto p = std::make_unique<Processor>();
    p->setPlayConfigDetails(0, 2, kRate, kBlock);
    p->prepareToPlay(kRate, kBlock);
    return p;
}

// The busy performance, its host parameters set as a host would see them.
void busy(Processor& p) { p.applyPerformance(zandrimo::test::busyPerformance(), "Busy", -1); }

void play(benchmark::State& state, Processor& p)
{
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    midi.ensureSize(4096);
    for (int b = 0; b < 200; ++b) p.processBlock(buffer, midi);   // settle
    for (auto _ : state) {
        midi.clear();
        p.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    const double seconds = static_cast<double>(state.iterations()) * kBlock / kRate;
    state.counters["xRealtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void ProcessorBusy(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = prepared();
    busy(*p);
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    for (int n = 0; n < 16; ++n) midi.addEvent(juce::MidiMessage::noteOn(1, 36 + 3 * n, 0.8f), n);
    p->processBlock(buffer, midi);
    play(state, *p);
    state.counters["voices"] = p->activeVoices.load();
}

void ProcessorIdle(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = prepared();
    play(state, *p);
}

// The peer benchmark's case: the INIT performance (a plain saw on layer A)
// holding a chord of `notes`; the other layers hold a tone that ends on the tick
// it starts, so they have no voice to sound.
void ProcessorInitChord(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto p = prepared();
    p->edit([](Config& c) {
        c = orbek::nesko::makeInitPerformance();
        for (int i = 1; i < 4; ++i) {
            CzPatch& tone = c.layers[i].patch;
            tone.dca1_end = tone.dca2_end = 0;
            tone.dca1_env[0] = tone.dca2_env[0] = 127;
            tone.dca1_env[1] = tone.dca2_env[1] = 0;
        }
    });
    juce::AudioBuffer<float> buffer(2, kBlock);
    juce::MidiBuffer midi;
    for (int n = 0; n < state.range(0); ++n) midi.addEvent(juce::MidiMessage::noteOn(1, 40 + 3 * n, 0.8f), n);
    p->processBlock(buffer, midi);
    play(state, *p);
    state.counters["voices"] = p->activeVoices.load();
}

} // namespace

BENCHMARK(ProcessorInitChord)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ProcessorBusy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ProcessorIdle)->Unit(benchmark::kMicrosecond)->UseRealTime();
