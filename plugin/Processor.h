// The object the host creates: the performance, its 136 host parameters, the
// four-layer rack, and the state the editor reads.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "engine/Rack.h"
#include "model/Config.h"
#include "model/History.h"
#include "plugin/ControlMenu.h"
#include "plugin/Fade.h"

namespace orbek::nesko {

class Processor : public juce::AudioProcessor {
public:
    // Links one per-layer float parameter to its field of a layer.
    struct Binding {
        std::atomic<float>* value;
        int layer;
        std::size_t offset;   // offsetof(Layer, field)
    };

    // What the randomizer needs to take back its last action.
    struct RandomUndo {
        int layer = 0;
        bool waves = false;
        bool effects = false;
        Layer saved;
        bool available = false;
    };

    // What the name row names: the title of what was loaded or saved last, and
    // the performance as it was then, to tell whether it has changed since. A
    // single sound counts only in its own layer.
    struct Loaded {
        juce::String title;
        Config performance;
        int layer;   // 0-3, wholePerformance, or nothingToCompare
    };
    static constexpr int wholePerformance = -1;
    static constexpr int nothingToCompare = -2;   // a failure text, never changed

    // One state that undo or redo brings back.
    struct Moment {
        Config performance;
        juce::String name;
        int category;
        std::shared_ptr<const Loaded> loaded;
    };
    // How many edits undo reaches back.
    static constexpr std::size_t undoSteps = 100;

    // Largest state document or performance file that is read at all.
    static constexpr int maxDocumentBytes = 4 * 1024 * 1024;
    static constexpr int maxNameLength = 120;

    Processor();
    ~Processor() override;

    // Parameters and binding.
    static juce::String id(int layer, const juce::String& name);
    void bind(Config& c) const;
    Config snapshot() const;
    void edit(const std::function<void(Config&)>& change);
    void factory(int layer, int index);
    void setParam(const juce::String& paramId, float value);
    float param(const juce::String& paramId) const;

    // State and performance files.
    bool restore(const void* data, int size, bool withUi);
    // What the last restore could not take: empty after a clean one; the fields
    // it set to their defaults because the document held a number that was not
    // finite there; or that it refused the document.
    juce::String lastError() const;
    // Saves under the file's name, and the category when one is given (-1 for none).
    bool save(const juce::File& file, std::optional<int> newCategory = {});
    bool load(const juce::File& file);
    juce::String performanceName() const;
    int performanceCategory() const;

    // Whole performances: INIT, the factory performances and any built one.
    void initPerformance();
    void factoryPerformance(int index);
    void applyPerformance(const Config& config, const juce::String& performanceName, int performanceCategory);

    // One layer's tone as a file: a sound file, or a CZ system-exclusive dump.
    bool importSound(int layer, const juce::File& file);
    bool exportSound(int layer, const juce::File& file);

    // Rule-made changes: random waves or effects of a layer, one level of undo, the demo.
    void randomize(int layer, bool waves, bool effects);
    bool undoRandom();
    void demo();

    // Undo and redo of the user's edits. remember() notes the state before an
    // edit; undo() and redo() bring a noted state back the way edits change it,
    // parameters with their gestures so hosts see them. "run" starts and stops
    // the motion clocks and is no part of an edit: undo leaves it alone.
    void remember();
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;

    // The name row: what was loaded or saved last, and whether the performance
    // (or the layer a single sound went into) has changed since.
    void markLoaded(const juce::String& title, int layer = wholePerformance);
    juce::String loadedTitle() const;   // the performance's name until anything is marked
    bool modified() const;

    // Host-facing.
    const juce::String getName() const override;
    // The instrument's version, set once in the build.
    static juce::String version();
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 60.0; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    // The host's program list: INIT and the factory performances. Choosing
    // one loads it as the browser does; the current one is the one whose name
    // and category the performance carries, so the host state alone decides it.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int program) override;
    const juce::String getProgramName(int program) override;
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& data) override;
    void setStateInformation(const void* data, int size) override;

    // Shared with the editor. The atomics are written by the audio thread and
    // read by the editor's timer, or the other way round for the window values.
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;
    std::atomic<bool> resetRequest{false};
    std::atomic<bool> releaseRequest{false};
    std::atomic<int> activeVoices{0};
    std::atomic<float> outputPeak{0.0f};
    std::atomic<int> laneSteps[4][laneCount] = {};
    std::atomic<int> uiWidth{0};
    std::atomic<int> uiHeight{0};
    std::atomic<int> uiKeyboardOctave{2};
    std::atomic<float> uiZoom{0.0f};
    // Extra entries of the editor's menu on a parameter control; message thread only.
    ControlMenu controlMenu;

    // Guards the edited performance, its name and category, and the undo record.
    const juce::CriticalSection& lock() const { return performanceLock; }
    // Raises the performance-changed flag; call with the lock held.
    void markChanged()
    {
        changed = true;
        ++revision;
    }

    // Goes up with every change of the performance, of a parameter (the
    // host's too, on any thread), of the name row's record and of the undo
    // steps: the window looks at them again only when it has moved.
    std::atomic<uint32_t> revision{0};

private:
    juce::String stateText();
    // restore() without its last-error text; `mended` names the fields set to defaults.
    bool restore(const void* data, int size, bool withUi, juce::StringArray& mended);
    void renderSpan(juce::AudioBuffer<float>& buffer, int from, int to);
    void followTransport(Config& performance, bool& run, bool& stopped, bool& jump);
    void publish(const juce::AudioBuffer<float>& buffer, int frames);
    void setLayerParams(int layer, const Layer& from, bool settings, bool taps);
    Moment moment() const;
    bool recall(const std::optional<Moment>& m);
    static bool sameMoment(const Moment& a, const Moment& b);
    using MomentsSame = bool (*)(const Moment&, const Moment&);

    // Counts every parameter change into `revision`.
    struct ParameterWatch : juce::AudioProcessorParameter::Listener {
        explicit ParameterWatch(std::atomic<uint32_t>& r) : revision(r) {}
        void parameterValueChanged(int, float) override { ++revision; }
        void parameterGestureChanged(int, bool) override {}
        std::atomic<uint32_t>& revision;
    };

    RandomUndo randomUndo;
    ParameterWatch parameterWatch{revision};
    History<Moment, MomentsSame> history;
    std::shared_ptr<const Loaded> loaded;
    juce::MidiBuffer keyboardMidi;
    juce::String name;
    juce::String error;
    int category = -1;
    Config edited;
    Config audio;
    Rack rack;
    Fade fade;
    juce::CriticalSection performanceLock;
    std::atomic<bool> changed{true};
    bool previousRun = false;
    bool wasPlayingJump = false;
    bool wasPlayingStop = false;
    double lastPosition = 0.0;
    std::vector<Binding> bindings;
    std::atomic<float>* delayParams[4][3][4] = {};
    std::atomic<float>* globalParams[8] = {};
    // Output for hosts that hand over fewer than two channels.
    float spareLeft[256] = {};
    float spareRight[256] = {};

    friend struct ProcessorInspector;   // tests look at the audio thread's copy
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Processor)
};

} // namespace orbek::nesko
