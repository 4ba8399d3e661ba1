// The processor's audio block touches no heap: host MIDI, keyboard notes merged
// into it, a changed performance taken through the try-lock, requests, and a
// host transport.
#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "plugin/Processor.h"
#include "tests/support/held_tone.h"

using orbek::nesko::Config;
using orbek::nesko::Processor;
using zandrimo::test::AllocationWatch;

namespace {

// Reports a transport that is always playing at 133 beats per minute; the test moves the position
// itself between blocks.
class PlayingHost : public juce::AudioPlayHead {
public:
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(133.0);
        info.setPpqPosition(ppq);
        return info;
    }
};

} // namespace

TEST(ProcessorRealtime, AudioBlocksAllocateNothing)
{
    // Outlives every processor made in the loop, which matters because each is given only its
    // address. Its position is not set back between rates, so later processors start in the middle
    // of the song.
    PlayingHost host;
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        Processor p;
        p.setPlayHead(&host);
        p.setPlayConfigDetails(0, 2, rate, 512);
        p.prepareToPlay(rate, 512);
        p.setParam("run", 1.0f);
        p.setParam("L0_d0level", 0.5f);
        p.edit([](Config& c) {
            c.sync = 1;
            for (auto& layer : c.layers) {
                layer.patch = zandrimo::test::heldTone(3);
                layer.motion = layer.filter = 1;
                layer.reverb = 0.5f;
            }
        });

        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        for (int block = 0; block < 400; ++block) {
            // Message-thread work between blocks (these may allocate).
            if (block % 50 == 10) p.keyboardState.noteOn(1, 48 + block % 24, 0.7f);
            if (block % 50 == 30) p.keyboardState.allNotesOff(1);
            if (block % 70 == 5) p.edit([block](Config& c) { c.layers[1].lanes[0].values[0] = (block % 7) - 3.0f; });
            // Each request is raised for a single block, well after the start, so it meets an
            // engine that has been playing.
            if (block == 200) p.resetRequest = true;
            if (block == 300) p.releaseRequest = true;
            // Lies between 1 and 512, so frames / 2 is a valid position in the block: block 9
            // gives 1 + 333 = 334 and a note at 167.
            const int frames = 1 + (block * 37) % 512;
            midi.clear();
            if (block % 9 == 0) midi.addEvent(juce::MidiMessage::noteOn(1, 40 + block % 40, 0.9f), frames / 2);
            // Releases the note begun four blocks earlier: block 13 ends pitch 49, which block 9
            // started.
            if (block % 9 == 4) midi.addEvent(juce::MidiMessage::noteOff(1, 40 + (block - 4) % 40), 0);
            // The pedal alternates, as multiples of 13 are even and odd in turn: up at block 0,
            // down at 13, up at 26.
            if (block % 13 == 0) midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, block % 2 ? 127 : 0), 0);

            // Starts after the edits and the MIDI set-up, so their allocations stay out of the
            // count.
            AllocationWatch watch;
            p.processBlock(buffer, midi);
            ASSERT_EQ(watch.count(), 0u) << "rate " << rate << " block " << block;
            host.ppq += frames / rate * 133.0 / 60.0;
        }
        // Either some output or a sounding voice is enough to show that the blocks were not idle.
        EXPECT_GT(p.outputPeak.load() + static_cast<float>(p.activeVoices.load()), 0.0f);
    }
}
