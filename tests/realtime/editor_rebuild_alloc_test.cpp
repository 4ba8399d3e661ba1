// The panel is rebuilt again and again, knobs attached and detached, while
// the host's audio thread renders: nothing crashes, and the audio thread
// never allocates.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "alloc_counter.h"
#include "editor/Editor.h"

using orbek::nesko::Config;
using orbek::nesko::Editor;
using orbek::nesko::Processor;
using zandrimo::test::threadAllocationCount;

namespace {

class AudioThread {
public:
    explicit AudioThread(Processor& p) : processor(p), thread([this] { run(); }) {}
    ~AudioThread() { stop(); }
    // Runs twice in the test, once by name and once from the destructor; joinable() makes the
    // second call harmless.
    void stop()
    {
        done = true;
        if (thread.joinable()) thread.join();
    }
    // Plain counters written by the audio thread. Read them only after stop(), whose join makes
    // the final values visible.
    int blocks = 0;
    std::size_t allocatingBlocks = 0;

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        // Reserved once up front, so that adding events need not grow the buffer inside the loop.
        midi.ensureSize(1024);
        while (!done) {
            midi.clear();
            // A note starts at block 0 of every 40 and is released at block 20. The pitches go
            // round 48, 64 and 56, as 40 % 24 is 16 and 80 % 24 is 8.
            if (blocks % 40 == 0) midi.addEvent(juce::MidiMessage::noteOn(1, 48 + blocks % 24, 0.7f), 0);
            if (blocks % 40 == 20) midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
            // The count of this thread alone is used, since the rebuilds allocate on the message
            // thread at the same time and would spoil a global count.
            const std::size_t before = threadAllocationCount();
            processor.processBlock(buffer, midi);
            if (threadAllocationCount() != before) ++allocatingBlocks;
            ++blocks;
        }
    }

    Processor& processor;
    std::atomic<bool> done{false};
    // Must stay the last member: members are initialised in order of declaration, and run() uses
    // the processor, the flag and the counters as soon as the thread starts.
    std::thread thread;
};

} // namespace

TEST(EditorRebuild, ManyRebuildsWhileAudioRunsAllocateNothingOnTheAudioThread)
{
    const juce::File scratch = juce::File::createTempFile("rebuilds");
    scratch.createDirectory();
    {
        Processor processor;
        processor.setPlayConfigDetails(0, 2, 48000.0, 256);
        processor.prepareToPlay(48000.0, 256);
        processor.factoryPerformance(20);
        Editor editor(processor, scratch.getChildFile("Window.settings"), scratch.getChildFile("Documents"));
        // Declared after the processor, so it is destroyed first and the thread has ended before
        // the processor goes away.
        AudioThread audio(processor);

        for (int i = 0; i < 300; ++i) {
            // Layer and lane have no common factor, so all 28 pairs come up within 28 rounds.
            editor.layer = i % 4;
            editor.lane = i % 7;
            editor.delay = i % 3;
            editor.envelope = i % 3;
            editor.line = (i / 3) % 2;
            // Parameter and performance changes between rebuilds, as the actions make them.
            processor.setParam(Processor::id(i % 4, "cutoff"), 200.0f + 10.0f * static_cast<float>(i));
            processor.edit([i](Config& c) { c.layers[i % 4].delays[i % 3].sync = static_cast<uint8_t>(i % 2); });
            if (i % 50 == 25) processor.demo();
            editor.rebuild();
            // This loop holds the message thread, so waiting messages and timers get their turn
            // only here.
            if (i % 10 == 0) juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        }
        audio.stop();
        // Guards against an empty success: without rendered blocks the zero below would prove
        // nothing.
        EXPECT_GT(audio.blocks, 50);
        EXPECT_EQ(audio.allocatingBlocks, 0u) << "of " << audio.blocks << " blocks";
    }
    scratch.deleteRecursively();
}
