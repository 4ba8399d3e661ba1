// What the open window costs: the editor on a window of the (virtual) display,
// as the stand-alone instrument shows it, and the CPU time its message thread
// spends per second of wall-clock time, in two states measured in alternating
// rounds:
//   idle     INIT loaded, no notes;
//   playing  the demo performance (four layers, motion running) holding a
//            chord, rendered in real time by an audio thread of its own.
// Each figure is the median of its rounds, in per cent of one core.
//
//     bench_editor [seconds per round, default 5] [rounds, default 3]
//
// Without a display it runs itself under xvfb-run on a 1920 x 1200 screen.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "editor/Editor.h"
#include "tools/virtual_display.h"

using orbek::nesko::Editor;
using orbek::nesko::Processor;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The host's audio thread at the pace of real time: blocks of 256 frames at
// 48 kHz, the first one starting a chord that is held from then on.
class AudioThread {
public:
    explicit AudioThread(Processor& p) : processor(p), thread([this] { run(); }) {}
    ~AudioThread()
    {
        done = true;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        for (const int note : {48, 55, 60, 64, 67}) midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
        const auto period = std::chrono::microseconds(static_cast<long>(1e6 * kBlock / kRate));
        auto next = std::chrono::steady_clock::now();
        while (!done) {
            processor.processBlock(buffer, midi);
            midi.clear();
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    Processor& processor;
    std::atomic<bool> done{false};
    std::thread thread;
};

// Per cent of one core the message thread spends while the window is open
// for `seconds`.
double messageThreadLoad(double seconds)
{
    auto* messages = juce::MessageManager::getInstance();
    messages->runDispatchLoopUntil(1000);   // settle: pending rebuilds and first paints
    const double cpu = threadSeconds();
    const auto start = std::chrono::steady_clock::now();
    messages->runDispatchLoopUntil(static_cast<int>(seconds * 1000.0));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (threadSeconds() - cpu) / wall;
}

double round(bool playing, double seconds, const juce::File& scratch)
{
    // The stand-alone wrapper's processor: its editor also watches the MIDI inputs.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    Processor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    processor.setPlayConfigDetails(0, 2, kRate, kBlock);
    processor.prepareToPlay(kRate, kBlock);
    if (playing) processor.demo();
    else processor.initPerformance();

    scratch.getChildFile("Window.settings").deleteFile();
    Editor editor(processor, scratch.getChildFile("Window.settings"), scratch.getChildFile("Documents"));
    editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
    editor.setTopLeftPosition(0, 0);
    editor.setVisible(true);

    if (!playing) return messageThreadLoad(seconds);
    AudioThread audio(processor);
    return messageThreadLoad(seconds);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    zandrimo::needDisplay(argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::File scratch =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("bench-editor", "", false);
    scratch.createDirectory();

    std::vector<double> idle, playing;
    for (int r = 0; r < rounds; ++r) {
        idle.push_back(round(false, seconds, scratch));
        playing.push_back(round(true, seconds, scratch));
        std::printf("round %d: idle %.2f %%, playing %.2f %%\n", r + 1, idle.back(), playing.back());
        std::fflush(stdout);
    }
    scratch.deleteRecursively();
    std::printf("message thread, %% of one core (median of %d rounds of %.0f s):\n", rounds, seconds);
    std::printf("  idle     %6.2f %%\n  playing  %6.2f %%\n", median(idle), median(playing));
    return 0;
}
