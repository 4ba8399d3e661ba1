// Offline rendering through the real processor: the phrase's MIDI goes into
// processBlock block by block, at the sample it is stamped with, and the output
// goes on after the last event until it has been silent for a while.
#pragma once

#include "phrase.h"
#include "plugin/Processor.h"

#include <atomic>
#include <functional>
#include <memory>

namespace render {

struct Settings {
    double rate = 48000.0;
    int block = 512;
    double tail = 10.0;   // longest time after the last event, seconds
};

bool validRate(double rate);        // 44 100, 48 000 or 96 000
constexpr int maxBlock = 16384;
constexpr double maxTail = 600.0;

// After the last event the output stops once every sample has stayed below
// this level (-96 dBFS, half a step of a 16-bit file) for this long.
constexpr float silenceLevel = 1.0f / 65536.0f;
constexpr double silenceSeconds = 1.0;

// A processor as an offline host sets it up: stereo out, prepared at the rate
// and block size, non-realtime.
std::unique_ptr<orbek::nesko::Processor> makeProcessor(const Settings& settings);

struct Outcome {
    juce::int64 frames = 0;     // frames handed to the sink
    double silentAfter = -1;    // seconds from the last event to the silence; -1: still sounding at the tail's end
    double seconds = 0;         // wall-clock time the rendering took
};

// Receives the output: two channels, full scale 1.0. False stops the rendering.
using Sink = std::function<bool(const float* const* channels, int frames)>;
// Told after every block: seconds rendered and the most there can be.
using Progress = std::function<void(double done, double most)>;

// Plays `phrase` through `processor`, which must have been made by
// makeProcessor with the same settings. The processor's latency is rendered and
// dropped first, so an event at time t sounds at t in the output. Fails when
// the sink refuses a block or `stop` is raised.
juce::Result renderPhrase(orbek::nesko::Processor& processor, const Phrase& phrase, const Settings& settings,
                          const Sink& sink, Outcome& outcome, const Progress& progress = {},
                          const std::atomic<bool>* stop = nullptr);

} // namespace render
