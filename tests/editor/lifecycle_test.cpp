// The host opens and closes the editor at will while audio runs: nothing
// crashes, nothing is left behind, and the window comes back as it was.
#include "editor_fixture.h"

#include <atomic>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace zandrimo::test;

namespace {

// Bytes the message thread's heap holds in use, where the C library tells.
std::size_t heapInUse()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}

// The host's audio thread: blocks with a note now and then, until stopped.
class AudioThread {
public:
    explicit AudioThread(Processor& p) : processor(p), thread([this] { run(); }) {}
    ~AudioThread()
    {
        done = true;
        thread.join();
    }
    int blocks() const { return count; }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        while (!done) {
            midi.clear();
            if (count % 50 == 0) midi.addEvent(juce::MidiMessage::noteOn(1, 48 + count % 24, 0.7f), 0);
            if (count % 50 == 25) midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
            processor.processBlock(buffer, midi);
            ++count;
        }
    }

    Processor& processor;
    std::atomic<bool> done{false};
    std::atomic<int> count{0};
    std::thread thread;
};

} // namespace

TEST_F(EditorFixture, OpenCloseAndReopenWhileAudioRuns)
{
    processor->setPlayConfigDetails(0, 2, 48000.0, 256);
    processor->prepareToPlay(48000.0, 256);
    processor->edit([](Config& c) { c.layers[0].motion = 1; });
    processor->setParam("run", 1.0f);
    AudioThread audio(*processor);

    // One open and close, with everything the window does in a few timer ticks.
    auto cycle = [&](int i, bool onScreen, bool drawSteps = true) {
        open();
        if (onScreen) {
            editor->addToDesktop(0);
            editor->setVisible(true);
        }
        pump(15);
        editor->setKeyboardOctave(i % 9 - 1);
        editor->setInterfaceScale(i % 3 == 0 ? 0.0f : 0.5f + 0.25f * static_cast<float>(i % 7));
        editor->setSize(800 + 37 * (i % 20), 560 + 23 * (i % 15));
        editor->lane = i % 7;
        if (drawSteps) drag(part("ui:steps"), {10.0f * static_cast<float>(i % 90), 30.0f}, {{500.0f, 60.0f}});
        editor->triggerAsyncUpdate();
        pump(15);
        const auto size = juce::Point<int>(editor->getWidth(), editor->getHeight());
        const float zoom = processor->uiZoom;
        const int octave = processor->uiKeyboardOctave;
        close();
        // The window values live on in the processor.
        EXPECT_EQ(juce::Point<int>(processor->uiWidth, processor->uiHeight), size);
        EXPECT_EQ(processor->uiZoom, zoom);
        EXPECT_EQ(processor->uiKeyboardOctave, octave);
        EXPECT_EQ(juce::Desktop::getInstance().getNumComponents(), 0);
    };

    for (int i = 0; i < 20; ++i) cycle(i, true);

    // Everything an editor allocates goes when it closes. (Measured off screen:
    // the X library keeps a few kilobytes per window it has seen. Without drawn
    // steps: each is an edit, which the processor keeps as an undo step, up to
    // its bound, beyond the window's life by design.)
    for (int i = 0; i < 3; ++i) cycle(i, false, false);   // fonts, glyphs and caches settle
    open();
    const std::size_t withEditor = heapInUse();
    close();
    const std::size_t baseline = heapInUse();
    const std::size_t oneEditor = withEditor - std::min(withEditor, baseline);
    for (int i = 3; i < 43; ++i) cycle(i, false, false);
    if (oneEditor > 0) EXPECT_LT(heapInUse(), baseline + oneEditor / 4) << "one editor holds " << oneEditor << " bytes";

    // The last window comes back as it was left.
    const auto size = juce::Point<int>(processor->uiWidth, processor->uiHeight);
    const float zoom = processor->uiZoom;
    const int octave = processor->uiKeyboardOctave;
    open();
    EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()), size);
    EXPECT_EQ(processor->uiZoom, zoom);
    EXPECT_EQ(part<juce::MidiKeyboardComponent>("ui:keyboard").getRangeStart(), 12 * (octave + 1));
    close();
    EXPECT_GT(audio.blocks(), 100);
}
