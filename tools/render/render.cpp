#include "render.h"

#include <algorithm>
#include <cmath>

namespace render {

using orbek::nesko::Processor;

bool validRate(double rate) { return rate == 44100.0 || rate == 48000.0 || rate == 96000.0; }

std::unique_ptr<Processor> makeProcessor(const Settings& settings)
{
    auto processor = std::make_unique<Processor>();
    processor->setPlayConfigDetails(0, 2, settings.rate, settings.block);
    processor->setNonRealtime(true);
    processor->prepareToPlay(settings.rate, settings.block);
    return processor;
}

namespace {

// Where the output has been quiet since, counted over blocks.
class QuietRun {
public:
    // How many frames of the block, from its first (output frame `at`), it
    // takes until the output has been quiet for `needed` frames at an output
    // frame from `earliest` on; -1 when that is not within the block.
    int feed(const float* const* channels, int frames, juce::int64 at, juce::int64 needed, juce::int64 earliest)
    {
        for (int i = 0; i < frames; ++i) {
            const bool quiet = std::fabs(channels[0][i]) <= silenceLevel && std::fabs(channels[1][i]) <= silenceLevel;
            const juce::int64 after = at + i + 1;
            if (!quiet) start = after;
            else if (after - start >= needed && after >= earliest) return i + 1;
        }
        return -1;
    }
    juce::int64 since() const { return start; }

private:
    juce::int64 start = 0;
};

} // namespace

juce::Result renderPhrase(Processor& processor, const Phrase& phrase, const Settings& settings, const Sink& sink,
                          Outcome& outcome, const Progress& progress, const std::atomic<bool>* stop)
{
    const double startedAt = juce::Time::getMillisecondCounterHiRes();
    const double rate = settings.rate;
    const int block = settings.block;
    const juce::int64 latency = std::max(0, processor.getLatencySamples());
    const juce::int64 end = juce::int64(std::ceil(phrase.end() * rate));              // output frame of the last event
    const juce::int64 most = end + juce::int64(std::llround(settings.tail * rate));   // output frames at most
    const juce::int64 needed = juce::int64(std::llround(silenceSeconds * rate));

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    QuietRun quiet;
    outcome = {};
    int next = 0;   // next event of the phrase
    const int events = phrase.events.getNumEvents();

    // r counts rendered frames; output frame o = r - latency.
    for (juce::int64 r = 0;; r += block) {
        if (stop != nullptr && stop->load()) return juce::Result::fail("interrupted");
        midi.clear();
        for (; next < events; ++next) {
            const juce::MidiMessage& m = phrase.events.getEventPointer(next)->message;
            const juce::int64 at = juce::int64(std::llround(m.getTimeStamp() * rate));
            if (at >= r + block) break;
            midi.addEvent(m, int(std::max<juce::int64>(0, at - r)));
        }
        processor.processBlock(buffer, midi);

        // The part of the block that belongs to the output.
        const int skip = int(std::clamp<juce::int64>(latency - r, 0, block));
        const juce::int64 o = r + skip - latency;
        int frames = int(std::min<juce::int64>(block - skip, most - o));
        const float* channels[2] = {buffer.getReadPointer(0) + skip, buffer.getReadPointer(1) + skip};
        if (frames > 0) {
            // Silence counts only once the last event has been played.
            const int quietEnd = quiet.feed(channels, frames, o, needed, end);
            if (quietEnd >= 0) {
                frames = quietEnd;
                outcome.silentAfter = double(std::max<juce::int64>(quiet.since(), end) - end) / rate;
            }
            if (!sink(channels, frames)) return juce::Result::fail("the output could not be written");
            outcome.frames += frames;
        }
        if (progress) progress(double(outcome.frames) / rate, double(most) / rate);
        if (outcome.silentAfter >= 0 || o + frames >= most) break;
    }
    outcome.seconds = (juce::Time::getMillisecondCounterHiRes() - startedAt) / 1000.0;
    return juce::Result::ok();
}

} // namespace render
