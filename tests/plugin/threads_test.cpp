// The message thread edits, snapshots, automates and restores while the audio
// thread plays: nothing crashes and no block ever sees half a performance.
#include "processor_fixture.h"

#include <atomic>

using namespace zandrimo::test;
using orbek::nesko::Config;
using orbek::nesko::laneTimbre;

namespace {

// Every timbre step of every layer carries the same mark, so a half-copied
// performance shows as two different marks.
void mark(Config& c, float value)
{
    for (auto& layer : c.layers)
        for (float& v : layer.lanes[laneTimbre].values) v = value;
}

bool marked(const Config& c)
{
    const float first = c.layers[0].lanes[laneTimbre].values[0];
    for (const auto& layer : c.layers)
        for (float v : layer.lanes[laneTimbre].values)
            if (v != first) return false;
    return true;
}

} // namespace

TEST(Threads, EditsAndRestoresNeverReachTheAudioHalfDone)
{
    auto p = preparedProcessor(48000.0, 128);
    Processor documentSource;
    documentSource.edit([](Config& c) { mark(c, -0.5f); });
    juce::MemoryBlock document;
    documentSource.getStateInformation(document);

    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, blocks{0};
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        while (!done) {
            midi.clear();
            if (blocks % 40 == 0) midi.addEvent(juce::MidiMessage::noteOn(1, 60 + blocks % 12, 0.8f), 3);
            p->processBlock(buffer, midi);
            if (!marked(ProcessorInspector::audio(*p))) ++torn;
            ++blocks;
        }
    });

    for (int i = 0; i < 400; ++i) {
        p->edit([i](Config& c) { mark(c, (i % 100) / 100.0f); });
        const Config s = p->snapshot();
        EXPECT_TRUE(marked(s));
        p->setParam("L2_cutoff", 100.0f + i);
        p->setParam("tempo", 60.0f + i % 100);
        if (i % 25 == 0) EXPECT_TRUE(p->restore(document.getData(), static_cast<int>(document.getSize()), true));
    }
    while (blocks < 200) std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(blocks.load(), 200);
}
