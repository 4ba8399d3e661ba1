// What the open window costs: the editor on a window of the (virtual) display,
// as the stand-alone instrument shows it, and the CPU time its message thread
// spends per second of wall-clock time, in two states measured in alternating
// rounds:
//   idle     INIT loaded, no notes;
//   playing  the demo performance (four layers, motion running) holding a
//            chord, rendered in real time by an audio thread of its own;
// and, for reference, an empty JUCE window of the same size beside an idle
// processor: what any window of the framework costs on this machine.
// Each figure is the median of its rounds, in per cent of one core. Each
// round is a process of its own that runs the message loop as an application
// does, waiting for the next event rather than polling for it.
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
#include <memory>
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

// The message thread's CPU time over `seconds` of an application's message
// loop, after a second for the first paints and rebuilds.
class Measurement : private juce::Timer {
public:
    explicit Measurement(double seconds) : seconds(seconds) { startTimer(1000); }
    double load() const { return 100.0 * cpu / wall; }

private:
    void timerCallback() override
    {
        const auto now = std::chrono::steady_clock::now();
        if (!started) {
            started = true;
            cpuStart = threadSeconds();
            wallStart = now;
            startTimer(static_cast<int>(seconds * 1000.0));
            return;
        }
        stopTimer();
        cpu = threadSeconds() - cpuStart;
        wall = std::chrono::duration<double>(now - wallStart).count();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    double seconds;
    bool started = false;
    double cpuStart = 0.0, cpu = 0.0, wall = 1.0;
    std::chrono::steady_clock::time_point wallStart;
};

enum class Scene { idle, playing, bare };
const char* const sceneNames[] = {"idle", "playing", "bare"};

// One round in this process: per cent of one core the message thread spends
// while the window is open.
double round(Scene scene, double seconds)
{
    const juce::File scratch =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("bench-editor", "", false);
    scratch.createDirectory();
    double load = 0.0;
    {
        // The stand-alone wrapper's processor: its editor also watches the MIDI inputs.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
        Processor processor;
        processor.setPlayConfigDetails(0, 2, kRate, kBlock);
        processor.prepareToPlay(kRate, kBlock);
        if (scene == Scene::playing) processor.demo();
        else processor.initPerformance();

        std::unique_ptr<juce::Component> window;
        if (scene == Scene::bare) {
            window = std::make_unique<juce::Component>();
            const auto size = Editor::windowForDisplay(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea, {});
            window->setSize(size.x, size.y);
        } else {
            window = std::make_unique<Editor>(processor, scratch.getChildFile("Window.settings"), scratch.getChildFile("Documents"));
        }
        window->addToDesktop(juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
        window->setTopLeftPosition(0, 0);
        window->setVisible(true);

        std::unique_ptr<AudioThread> audio;
        if (scene == Scene::playing) audio = std::make_unique<AudioThread>(processor);
        Measurement measurement(seconds);
        juce::MessageManager::getInstance()->runDispatchLoop();
        load = measurement.load();
    }
    scratch.deleteRecursively();
    return load;
}

// A round in a process of its own, which prints its figure.
double roundApart(const char* program, Scene scene, double seconds)
{
    juce::ChildProcess child;
    if (!child.start(juce::StringArray{program, "--round", sceneNames[static_cast<int>(scene)], juce::String(seconds)}))
        return 0.0;
    const juce::String out = child.readAllProcessOutput();
    return out.fromLastOccurrenceOf("load ", false, false).getDoubleValue();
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
    if (argc == 4 && juce::String(argv[1]) == "--round") {
        const juce::ScopedJuceInitialiser_GUI gui;
        const int scene = juce::StringArray(sceneNames, 3).indexOf(argv[2]);
        if (scene < 0) return 2;
        std::printf("load %.4f\n", round(static_cast<Scene>(scene), std::max(1.0, std::atof(argv[3]))));
        return 0;
    }
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    std::vector<double> loads[3];
    for (int r = 0; r < rounds; ++r) {
        std::printf("round %d:", r + 1);
        for (const Scene scene : {Scene::idle, Scene::playing, Scene::bare}) {
            loads[static_cast<int>(scene)].push_back(roundApart(argv[0], scene, seconds));
            std::printf("  %s %.2f %%", sceneNames[static_cast<int>(scene)], loads[static_cast<int>(scene)].back());
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("message thread, %% of one core (median of %d rounds of %.0f s):\n", rounds, seconds);
    std::printf("  idle     %6.2f %%\n  playing  %6.2f %%\n", median(loads[0]), median(loads[1]));
    std::printf("  an empty JUCE window of the same size: %.2f %%\n", median(loads[2]));
    return 0;
}
