// The object the host creates: the performance, its 136 host parameters, the
// four-layer rack, and the state the editor reads.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>

#include "engine/Rack.h"
#include "model/Config.h"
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
    bool save(const juce::File& file);
    bool load(const juce::File& file);
    juce::String performanceName() const;
    int performanceCategory() const;

    // Whole performances: INIT, the factory performances and any built one.
    void initPerformance();
    void factoryPerformance(int index);
    void applyPerformance(const Config& config, const juce::String& performanceName, int performanceCategory);

    // One layer's tone as a file: a sound file, or a CZ system-exclusive dump.
    static constexpr juce::int64 maxSoundBytes = 1024 * 1024;
    bool importSound(int layer, const juce::File& file);
    bool exportSound(int layer, const juce::File& file);

    // Rule-made changes: random waves or effects of a layer, one level of undo, the demo.
    void randomize(int layer, bool waves, bool effects);
    bool undoRandom();
    void demo();

    // Host-facing.
    const juce::String getName() const override;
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

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Performance"; }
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

    // Guards the edited performance, its name and category, and the undo record.
    const juce::CriticalSection& lock() const { return performanceLock; }
    // Raises the performance-changed flag; call with the lock held.
    void markChanged() { changed = true; }

private:
    juce::String stateText();
    // restore() without its last-error text; `mended` names the fields set to defaults.
    bool restore(const void* data, int size, bool withUi, juce::StringArray& mended);
    void renderSpan(juce::AudioBuffer<float>& buffer, int from, int to);
    void followTransport(Config& performance, bool& run, bool& stopped, bool& jump);
    void publish(const juce::AudioBuffer<float>& buffer, int frames);
    void setLayerParams(int layer, const Layer& from, bool settings, bool taps);

    RandomUndo randomUndo;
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
