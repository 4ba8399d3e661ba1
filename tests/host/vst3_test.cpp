// The built VST3 plug-in hosted through JUCE's own VST3 hosting, as a JUCE
// based host loads it: scanned from its bundle, prepared, played with MIDI,
// automated, saved and restored, and its editor opened in a window.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "tests/host/instrument.h"
#include "tests/host/measure.h"

namespace zandrimo::test {
namespace {

// The bundle folder around the built module (.../Zandrimo TQ.vst3/Contents/<arch>/Zandrimo TQ.so).
juce::File bundle()
{
    juce::File f(ZANDRIMO_VST3_MODULE);
    while (!f.hasFileExtension("vst3") && f != f.getParentDirectory()) f = f.getParentDirectory();
    return f;
}

// What a host's scan finds in the bundle; scanned once.
const juce::PluginDescription& describe()
{
    static const juce::PluginDescription description = [] {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, bundle().getFullPathName());
        return found.size() == 1 ? *found[0] : juce::PluginDescription{};
    }();
    return description;
}

std::unique_ptr<juce::AudioPluginInstance> load(double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription(describe(), rate, block, error);
    EXPECT_NE(instance, nullptr) << error;
    if (instance != nullptr) instance->prepareToPlay(rate, block);
    return instance;
}

struct Rendered {
    std::vector<float> left, right;
};

// Plays `frames` frames in blocks of `block`; `beforeBlock` runs before each
// block with the block's first frame, where a host applies automation.
Rendered play(juce::AudioPluginInstance& plugin, const MidiScript& script, long frames, int block,
              const std::function<void(long)>& beforeBlock = {})
{
    Rendered out;
    out.left.resize(static_cast<size_t>(frames));
    out.right.resize(static_cast<size_t>(frames));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (long start = 0; start < frames; start += block) {
        const int n = static_cast<int>(std::min<long>(block, frames - start));
        if (beforeBlock) beforeBlock(start);
        buffer.setSize(2, n, false, false, true);
        midi.clear();
        for (const MidiEvent& e : script)
            if (e.frame >= start && e.frame < start + n)
                midi.addEvent(e.bytes.data(), static_cast<int>(e.bytes.size()), static_cast<int>(e.frame - start));
        plugin.processBlock(buffer, midi);
        std::copy_n(buffer.getReadPointer(0), n, out.left.begin() + start);
        std::copy_n(buffer.getReadPointer(1), n, out.right.begin() + start);
    }
    return out;
}

juce::AudioProcessorParameter* parameter(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(64) == name) return p;
    return nullptr;
}

// VST3 hosts choose programs through one parameter marked as the program
// change; JUCE's wrapper adds it, named "Program", for the program list.
// Hosts keep it out of the instrument's settings (Ardour offers it as the
// preset menu, not for automation).
juce::AudioProcessorParameter* programChange(juce::AudioPluginInstance& plugin) { return parameter(plugin, "Program"); }

// The parameters a host lets the user automate, without the bypass switch and
// the program change.
std::vector<juce::AudioProcessorParameter*> automatable(juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* p : plugin.getParameters())
        if (p->isAutomatable() && p != plugin.getBypassParameter() && p != programChange(plugin)) result.push_back(p);
    return result;
}

// Hears the latency changes the plug-in announces.
struct LatencyWatch : juce::AudioProcessorListener {
    explicit LatencyWatch(juce::AudioProcessor& p) : plugin(p) { plugin.addListener(this); }
    ~LatencyWatch() override { plugin.removeListener(this); }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged) changed = true;
    }
    juce::AudioProcessor& plugin;
    std::atomic<bool> changed{false};
};

// Restarts the plug-in at a new rate the way a host does and returns the
// latency it then reports. JUCE's VST3 wrapper learns the latency when it is
// activated and announces it to the host through restartComponent, which the
// host handles on its message thread: wait for that announcement.
int restartedLatency(juce::AudioPluginInstance& plugin, double rate, int block)
{
    LatencyWatch watch(plugin);
    plugin.releaseResources();
    plugin.prepareToPlay(rate, block);
    for (int waited = 0; waited < 2000 && !watch.changed; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_TRUE(watch.changed) << "no latency change announced at " << rate << " Hz";
    return plugin.getLatencySamples();
}

TEST(Vst3Instrument, ScansAsAStereoInstrumentWithMidiInput)
{
    const juce::PluginDescription d = describe();
    EXPECT_EQ(d.name, "Zandrimo TQ");
    EXPECT_EQ(d.manufacturerName, "Tovra Instruments");
    EXPECT_EQ(d.pluginFormatName, "VST3");
    EXPECT_TRUE(d.isInstrument);
    EXPECT_EQ(d.numInputChannels, 0);
    EXPECT_EQ(d.numOutputChannels, 2);

    auto plugin = load(48000, 512);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getName(), "Zandrimo TQ");
    EXPECT_TRUE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_EQ(plugin->getBusCount(true), 0);
    ASSERT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(plugin->getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_NEAR(plugin->getTailLengthSeconds(), 60.0, 0.01);
}

// Hosts are told the version the editor's header shows: the project's.
TEST(Vst3Instrument, ReportsTheProjectsVersion)
{
    EXPECT_EQ(describe().version, ZANDRIMO_VERSION);
}

// What a host offers for automation: every parameter by its identifier, in
// order, and nothing else besides the bypass switch and the program change
// VST3 hosts get from JUCE. (JUCE's stand-ins that carry MIDI controllers into
// VST3 are not automatable.)
TEST(Vst3Instrument, Exposes136AutomatableParametersInOrder)
{
    auto plugin = load(48000, 512);
    ASSERT_NE(plugin, nullptr);
    std::vector<std::string> names;
    for (auto* p : automatable(*plugin)) names.push_back(p->getName(64).toStdString());
    EXPECT_EQ(names, instrumentParameterIds());
    ASSERT_NE(plugin->getBypassParameter(), nullptr);
    ASSERT_NE(programChange(*plugin), nullptr);
    EXPECT_EQ(programChange(*plugin)->getNumSteps(), 71);

    auto* tempo = parameter(*plugin, "tempo");
    ASSERT_NE(tempo, nullptr);
    EXPECT_NEAR(tempo->getValue(), (124.0 - 30.0) / (300.0 - 30.0), 1e-6);
    EXPECT_NEAR(tempo->getDefaultValue(), (124.0 - 30.0) / (300.0 - 30.0), 1e-6);
}

// The host's program list: INIT and the 70 factory performances under the
// browser's names.
TEST(Vst3Programs, ListInitAndTheFactoryPerformances)
{
    auto plugin = load(48000, 512);
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(plugin->getNumPrograms(), 71);
    EXPECT_EQ(plugin->getProgramName(0), "INIT");
    EXPECT_EQ(plugin->getProgramName(1), "Blue Velvet");
    EXPECT_EQ(plugin->getProgramName(48), "Gravity Circuit");
    EXPECT_EQ(plugin->getProgramName(70), "Afterglow");
}

// Choosing a program from the host loads that performance: its parameters
// reach the host (JUCE's wrapper reports changes made outside its own message
// thread with the next audio block), and the program is still the current one
// when the project is reopened.
TEST(Vst3Programs, ChoosingOneLoadsTheWholePerformance)
{
    auto plugin = load(48000, 512);
    ASSERT_NE(plugin, nullptr);
    // "Gravity Circuit": tempo 114, cutoff 2070, layers A and B an octave down.
    const std::pair<const char*, double> expected[] = {{"tempo", (114.0 - 30.0) / 270.0},
                                                       {"L0_cutoff", (2070.0 - 20.0) / 19980.0},
                                                       {"L1_transpose", (-12.0 + 24.0) / 48.0},
                                                       {"run", 1.0}};
    const auto arrived = [&] {
        return std::all_of(std::begin(expected), std::end(expected), [&](const auto& e) {
            return std::abs(parameter(*plugin, e.first)->getValue() - e.second) < 1e-5;
        });
    };
    plugin->setCurrentProgram(48);
    for (int waited = 0; waited < 2000 && !arrived(); waited += 10) {
        play(*plugin, {}, 512, 512);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    for (const auto& [name, value] : expected) EXPECT_NEAR(parameter(*plugin, name)->getValue(), value, 1e-5) << name;
    EXPECT_EQ(plugin->getCurrentProgram(), 48);

    juce::MemoryBlock session;
    plugin->getStateInformation(session);
    auto reopened = load(48000, 512);
    ASSERT_NE(reopened, nullptr);
    reopened->setStateInformation(session.getData(), static_cast<int>(session.getSize()));
    EXPECT_EQ(reopened->getCurrentProgram(), 48);
    for (const auto& [name, value] : expected) EXPECT_NEAR(parameter(*reopened, name)->getValue(), value, 1e-5) << name;
}

// The resampler's delay is reported to the host for each rate: none at the
// tone core's own 44 100 Hz, otherwise the same span of time at any rate.
TEST(Vst3Instrument, ReportsTheResamplerLatencyForEachRate)
{
    auto plugin = load(44100, 512);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getLatencySamples(), 0);

    const int at48 = restartedLatency(*plugin, 48000, 512);
    const int at96 = restartedLatency(*plugin, 96000, 512);
    EXPECT_GT(at48, 0);
    EXPECT_LT(at48, 480);   // under 10 ms
    EXPECT_NEAR(at96, 2 * at48, 1);
    EXPECT_EQ(restartedLatency(*plugin, 44100, 512), 0);
}

class Vst3Rate : public ::testing::TestWithParam<double> {};

// At each rate the chord sounds in every block size a host may use, finite and
// inside full scale, and the rendering does not depend on how the host cuts
// it into blocks.
TEST_P(Vst3Rate, PlaysTheSameInEveryBlockSize)
{
    const double rate = GetParam();
    const long frames = static_cast<long>(rate / 4);
    const MidiScript script = loudChord(frames / 2);

    Rendered reference;
    for (int block : {4096, 512, 64, 17, 1}) {
        SCOPED_TRACE(block);
        auto plugin = load(rate, block);
        ASSERT_NE(plugin, nullptr);
        const Rendered out = play(*plugin, script, frames, block);
        for (const auto* side : {&out.left, &out.right}) {
            const Level all = measure(*side, 0, side->size());
            EXPECT_TRUE(all.finite);
            EXPECT_LE(all.peak, 1.0f);
            EXPECT_GT(measure(*side, static_cast<size_t>(frames / 8), static_cast<size_t>(frames / 2)).rms, 0.01);
        }
        if (reference.left.empty()) reference = out;
        EXPECT_EQ(largestDifference(out.left, reference.left), 0.0f);
        EXPECT_EQ(largestDifference(out.right, reference.right), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Vst3Rate, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "Hz"; });

// A host restarts the plug-in (releaseResources, prepareToPlay) for a new rate
// or block size: what sounded before is gone, and the instrument plays again.
TEST(Vst3Instrument, RestartSilencesAndPlaysAgain)
{
    auto plugin = load(48000, 512);
    ASSERT_NE(plugin, nullptr);
    const long held = 1L << 40;
    play(*plugin, loudChord(held), 24000, 512);
    plugin->releaseResources();
    plugin->prepareToPlay(96000, 256);
    const Level after = measure(play(*plugin, {}, 9600, 256).left, 0, 9600);
    EXPECT_EQ(after.peak, 0.0f);
    EXPECT_GT(measure(play(*plugin, loudChord(held), 24000, 256).left, 4800, 24000).rms, 0.01);
}

// A host session saved with a changed performance and opened again: the new
// instance has every parameter back and plays exactly what the original
// played from its first block, and an untouched instance plays something else.
TEST(Vst3State, RoundTripRestoresParametersAndSound)
{
    constexpr double rate = 48000;
    constexpr int block = 256;
    const long frames = 24000;
    const MidiScript script = loudChord(frames / 2);

    auto original = load(rate, block);
    ASSERT_NE(original, nullptr);
    for (const auto& [name, value] : {std::pair{"L0_transpose", 0.65f}, {"L0_pan", 0.1f}, {"brightness", 0.2f},
                                      {"master", 0.7f}, {"L0_d0level", 0.4f}, {"L0_d0time", 0.03f}}) {
        auto* p = parameter(*original, name);
        ASSERT_NE(p, nullptr) << name;
        p->setValue(value);
    }
    const Rendered played = play(*original, script, frames, block);
    juce::MemoryBlock session;
    original->getStateInformation(session);

    auto reopened = load(rate, block);
    ASSERT_NE(reopened, nullptr);
    reopened->setStateInformation(session.getData(), static_cast<int>(session.getSize()));
    const auto& before = original->getParameters();
    const auto& after = reopened->getParameters();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ(after[i]->getValue(), before[i]->getValue()) << before[i]->getName(64);

    const Rendered replayed = play(*reopened, script, frames, block);
    EXPECT_EQ(largestDifference(replayed.left, played.left), 0.0f);
    EXPECT_EQ(largestDifference(replayed.right, played.right), 0.0f);

    auto untouched = load(rate, block);
    ASSERT_NE(untouched, nullptr);
    EXPECT_GT(largestDifference(play(*untouched, script, frames, block).left, played.left), 0.01f);
}

// Every parameter automated from one end of its range to the other while the
// chord plays, then all of them at once to random settings and to both ends:
// the output stays finite and bounded. "master" at its minimum shows the
// automation reaches the sound.
TEST(Vst3Automation, EveryParameterWhileNotesPlay)
{
    constexpr double rate = 48000;
    constexpr int block = 128;
    // +24 dB: everything at its maximum rises well past full scale (to about
    // +18 dB over some seconds, then falls with the notes); a runaway does not stop.
    constexpr float bound = 16.0f;
    auto plugin = load(rate, block);
    ASSERT_NE(plugin, nullptr);
    const auto parameters = automatable(*plugin);
    const MidiScript struck = loudChord(1L << 40);   // held for good; each rendering strikes it again

    auto check = [&](const Rendered& out, const juce::String& what) {
        const Level left = measure(out.left, 0, out.left.size());
        const Level right = measure(out.right, 0, out.right.size());
        EXPECT_TRUE(left.finite && right.finite) << what;
        EXPECT_LE(std::max(left.peak, right.peak), bound) << what;
    };
    auto setAll = [&](const std::function<float(juce::AudioProcessorParameter*)>& value) {
        for (auto* p : parameters) p->setValue(value(p));
    };

    for (auto* p : parameters) {
        const float home = p->getValue();
        const float sweep[] = {1.0f, 0.0f, 0.37f, home};
        int step = 0;
        check(play(*plugin, struck, 32 * block, block, [&](long start) {
                  if (start % (8 * block) == 0) p->setValue(sweep[step++]);
              }),
              p->getName(64));
        EXPECT_FLOAT_EQ(p->getValue(), home) << p->getName(64);
    }

    juce::Random random(1234);
    for (int round = 0; round < 24; ++round) {
        setAll([&](auto*) { return random.nextFloat(); });
        check(play(*plugin, struck, 16 * block, block), "random round " + juce::String(round));
    }
    setAll([](auto*) { return 1.0f; });   // longest feedback, most drive and resonance, loudest
    check(play(*plugin, struck, 24000, block), "everything at its maximum");
    setAll([](auto*) { return 0.0f; });
    check(play(*plugin, struck, 12000, block), "everything at its minimum");

    setAll([](auto* p) { return p->getDefaultValue(); });
    plugin->releaseResources();
    plugin->prepareToPlay(rate, block);
    const double loud = measure(play(*plugin, struck, 12000, block).left, 2000, 12000).rms;
    parameter(*plugin, "master")->setValue(0.0f);
    const double quiet = measure(play(*plugin, struck, 12000, block).left, 6000, 12000).rms;
    EXPECT_LT(quiet, loud * 0.03);   // at least 30 dB down
}

// The editor opens in a host window, shows with a size of its own, closes,
// and opens again; the instrument plays on afterwards.
TEST(Vst3Editor, OpensAndClosesInAHostWindow)
{
    auto plugin = load(48000, 512);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->hasEditor());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(plugin->getActiveEditor(), editor.get());
        {
            juce::DocumentWindow window("Zandrimo TQ", juce::Colours::black, 0);
            window.setContentNonOwned(editor.get(), true);
            window.setVisible(true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(250);
            EXPECT_NE(window.getPeer(), nullptr);
            EXPECT_TRUE(editor->isShowing());
            EXPECT_GT(editor->getWidth(), 0);
            EXPECT_GT(editor->getHeight(), 0);
            window.clearContentComponent();
        }
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        EXPECT_EQ(plugin->getActiveEditor(), nullptr);
    }

    const Rendered out = play(*plugin, loudChord(12000), 24000, 512);
    EXPECT_GT(measure(out.left, 2000, 12000).rms, 0.01);
}

} // namespace
} // namespace zandrimo::test
