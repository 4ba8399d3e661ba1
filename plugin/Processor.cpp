/*
 * Connects the host to the rack. Changes are made to `edited` under performanceLock; processBlock
 * copies it into `audio` when the lock is free, and bind() then lays the current parameter values
 * over the copy. Each block goes on to follow the host's transport, apply the performance, render
 * the stretches between MIDI events, add any fade and publish meters. Resets and note releases are
 * requested through flags and carried out at the start of the next block, so the rack is changed
 * there and not by whoever asked.
 */
#include "plugin/Processor.h"

#include <algorithm>
#include <cmath>

#include "core/cz_bank.h"
#include "engine/Engine.h"
#include "editor/Editor.h"
#include "model/Performances.h"
#include "plugin/Parameters.h"

namespace orbek::nesko {

namespace {

// The output gain stage after the rack, about +12 dB.
constexpr float outputGain = 4.0f;
// Space reserved ahead of playing, so that collecting the on-screen keyboard's notes need not
// allocate during a block.
constexpr int keyboardMidiBytes = 8192;

} // namespace

Processor::Processor()
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "ORBEK_NESKO_PARAMS", parameterLayout()),
      history(undoSteps, &Processor::sameMoment)
{
    // The value pointers are looked up once here, which spares bind() a search by name in every
    // block.
    for (int g = 0; g < 8; ++g) globalParams[g] = parameters.getRawParameterValue(globalSpecs[g].name);
    bindings.reserve(4 * layerSpecs().size());
    for (int l = 0; l < 4; ++l) {
        for (const FloatSpec& s : layerSpecs())
            bindings.push_back({parameters.getRawParameterValue(id(l, s.name)), l, s.offset});
        for (int tap = 0; tap < 3; ++tap)
            for (int f = 0; f < 4; ++f) delayParams[l][tap][f] = parameters.getRawParameterValue(id(l, tapName(tap, f)));
    }
    keyboardMidi.ensureSize(keyboardMidiBytes);
    // Gives the fade its buffers even before the first prepareToPlay.
    fade.prepare(rack.rate);
    // A new instance plays INIT, named so; its parameter values are the parameters' defaults.
    edited = audio = makeInitPerformance();
    name = nesko::performanceName(-1);
    for (auto* p : getParameters()) p->addListener(&parameterWatch);
}

Processor::~Processor()
{
    // The parameters must not be left calling a listener that is about to be destroyed.
    for (auto* p : getParameters()) p->removeListener(&parameterWatch);
}

// --- Parameters and binding -------------------------------------------------

juce::String Processor::id(int layer, const juce::String& name) { return "L" + juce::String(layer) + "_" + name; }

// Overwrites just what the parameters cover: globals, layer settings and delay taps. Tones, lanes
// and `sync` keep the values already in `c`.
void Processor::bind(Config& c) const
{
    c.tempo = globalParams[0]->load();
    c.master = globalParams[1]->load();
    c.movement = globalParams[2]->load();
    c.brightness = globalParams[3]->load();
    c.space = globalParams[4]->load();
    c.morph = globalParams[5]->load();
    // std::round rounds halves away from zero.
    const float voices = std::round(globalParams[6]->load());
    // Compared as floats before the cast, so an out-of-range value is not converted to int. 16.5
    // gives 17, 0.4 gives 1, and NaN fails both tests and gives 1.
    c.voices = voices >= 64.0f ? 64 : (voices >= 1.0f ? static_cast<int>(voices) : 1);
    c.run = globalParams[7]->load() > 0.5f ? 1 : 0;

    for (const Binding& b : bindings)
        *reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&c.layers[b.layer]) + b.offset) = b.value->load();
    for (int l = 0; l < 4; ++l) {
        for (int tap = 0; tap < 3; ++tap)
            for (int f = 0; f < 4; ++f) c.layers[l].delays[tap].*tapSpecs[f].field = delayParams[l][tap][f]->load();
    }
}

Config Processor::snapshot() const
{
    // The lock covers just the copy; bind() reads atomics and does not need it.
    Config copy;
    {
        const juce::ScopedLock hold(performanceLock);
        copy = edited;
    }
    bind(copy);
    return copy;
}

void Processor::edit(const std::function<void(Config&)>& change)
{
    if (!change) throw std::bad_function_call();
    const juce::ScopedLock hold(performanceLock);
    // `change` runs with the lock held, so the audio block cannot copy a half-made edit. Keep it
    // short, as edits reach the sound after it returns.
    change(edited);
    markChanged();
}

void Processor::factory(int layer, int index)
{
    if (layer < 0 || layer > 3 || index < 0 || index >= static_cast<int>(cz_bank_count)) return;
    const juce::ScopedLock hold(performanceLock);
    CzPatch tone;
    // Unpacked into a local first, so a failure leaves the layer's tone and program as they were.
    if (cz_factory(static_cast<uint32_t>(index), &tone) != 0) return;
    edited.layers[layer].patch = tone;
    edited.layers[layer].program = index;
    markChanged();
}

void Processor::setParam(const juce::String& paramId, float value)
{
    auto* p = parameters.getParameter(paramId);
    if (p == nullptr) return;
    p->beginChangeGesture();
    // `value` is in the parameter's own units, while the host expects 0 to 1. The gesture calls
    // around it mark one complete edit for hosts that record automation.
    p->setValueNotifyingHost(p->convertTo0to1(value));
    p->endChangeGesture();
}

void Processor::setLayerParams(int layer, const Layer& from, bool settings, bool taps)
{
    if (settings)
        for (const FloatSpec& s : layerSpecs()) setParam(id(layer, s.name), field(from, s));
    if (taps) {
        for (int tap = 0; tap < 3; ++tap)
            for (int f = 0; f < 4; ++f) setParam(id(layer, tapName(tap, f)), from.delays[tap].*tapSpecs[f].field);
    }
}

float Processor::param(const juce::String& paramId) const
{
    const auto* value = parameters.getRawParameterValue(paramId);
    return value != nullptr ? value->load() : 0.0f;
}

juce::String Processor::performanceName() const
{
    const juce::ScopedLock hold(performanceLock);
    return name;
}

int Processor::performanceCategory() const
{
    const juce::ScopedLock hold(performanceLock);
    return category;
}

// --- Host-facing ------------------------------------------------------------

const juce::String Processor::getName() const { return "Zandrimo TQ"; }

juce::String Processor::version() { return ZANDRIMO_VERSION; }

bool Processor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    return layout.getMainInputChannelSet().isDisabled()
        && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void Processor::prepareToPlay(double sampleRate, int)
{
    rack.prepare(sampleRate);
    // Must follow rack.prepare, since it sizes the fade from the rack's rate.
    fade.prepare(rack.rate);
    keyboardMidi.clear();
    keyboardMidi.ensureSize(keyboardMidiBytes);
    keyboardState.reset();
    resetRequest = false;
    releaseRequest = false;
    setLatencySamples(rack.engines[0]->latency());
    // With these cleared, the first running block counts as a start and a first stopped block does
    // not count as a stop.
    previousRun = wasPlayingJump = wasPlayingStop = false;
}

void Processor::releaseResources()
{
    // The rack is left alone here; the next block does the reset, unless prepareToPlay clears the
    // request first.
    resetRequest = true;
    keyboardState.reset();
}

juce::AudioProcessorEditor* Processor::createEditor() { return new Editor(*this, juce::File()); }

// --- The audio block --------------------------------------------------------

void Processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    const int n = buffer.getNumSamples();

    // The rack still holds the last block's performance: what it would play
    // next fades out under the new one.
    const bool reset = resetRequest.exchange(false);
    // This renders the old sound onward, so it has to come before the new performance is applied.
    // After a silent block there is nothing to fade.
    if (reset && outputPeak.load() > 0.0f) fade.take(rack);

    {
        // The audio thread does not wait for the lock. If an edit holds it, `changed` is left set
        // and a later block picks the edit up.
        const juce::ScopedTryLock attempt(performanceLock);
        if (attempt.isLocked() && changed.exchange(false)) audio = edited;
    }
    // Done in every block so that automation is heard, and so that a tempo taken from the host in
    // the last block gives way to the parameter.
    bind(audio);

    bool run = audio.run != 0, stopped = false, jump = false;
    followTransport(audio, run, stopped, jump);

    rack.apply(audio);
    if (reset) {
        rack.reset();
        keyboardState.reset();
    }
    // The exchange stands first so that the request is used up even when `stopped` is also true.
    if (releaseRequest.exchange(false) || stopped) {
        rack.releaseMidi();
        keyboardState.reset();
    }
    // The second argument is true when running begins or the host's position jumps, not while it
    // simply continues.
    rack.transport(run, run && (jump || !previousRun));
    previousRun = run;

    // A block without frames can still carry note events, which must reach the rack.
    if (n == 0) {
        for (const auto event : midi) rack.midi(event.data, static_cast<unsigned>(event.numBytes));
        midi.clear();
        activeVoices = rack.active();
        outputPeak = 0.0f;
        return;
    }

    keyboardMidi.clear();
    keyboardState.processNextMidiBuffer(keyboardMidi, 0, n, true);
    midi.addEvents(keyboardMidi, 0, n, 0);

    int p = 0;
    for (const auto event : midi) {
        // Keeps events in order and inside the block. With n = 512 and events at 100 and 300, the
        // spans are 0-100, 100-300 and 300-512; an event at 600 is taken at 512.
        const int e = std::clamp(event.samplePosition, p, n);
        renderSpan(buffer, p, e);
        rack.midi(event.data, static_cast<unsigned>(event.numBytes));
        p = e;
    }
    renderSpan(buffer, p, n);
    if (buffer.getNumChannels() > 0)
        fade.play(buffer.getWritePointer(0), buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr, n);

    // Applied after the fade is added, so the old sound fades from the level it was heard at.
    buffer.applyGain(outputGain);
    midi.clear();
    publish(buffer, n);
}

void Processor::followTransport(Config& performance, bool& run, bool& stopped, bool& jump)
{
    auto* head = getPlayHead();
    if (head == nullptr) return;
    const auto position = head->getPosition();
    if (!position.hasValue()) return;

    const bool playing = position->getIsPlaying();
    // Detected before the sync test, so stopping the host releases notes even in a performance
    // that does not follow its tempo.
    stopped = wasPlayingStop && !playing;
    wasPlayingStop = playing;
    if (performance.sync != 1) return;

    // std::clamp would let a NaN through, hence the test for a finite value.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite(*bpm))
        performance.tempo = static_cast<float>(std::clamp(*bpm, 30.0, 300.0));
    run = run && playing;
    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite(*ppq)) {
        // A jump is a step back of more than 0.001 quarter notes or ahead of more than 2 since the
        // last block. At 120 bpm and 48 kHz, 512 frames advance about 0.02, while a loop from 16
        // back to 0 counts.
        jump = run && wasPlayingJump && (*ppq < lastPosition - 0.001 || *ppq > lastPosition + 2.0);
        lastPosition = *ppq;
    }
    wasPlayingJump = playing;
}

void Processor::renderSpan(juce::AudioBuffer<float>& buffer, int from, int to)
{
    if (to <= from) return;
    if (buffer.getNumChannels() >= 2) {
        rack.render(buffer.getWritePointer(0) + from, buffer.getWritePointer(1) + from, to - from);
        return;
    }
    // A host that hands over fewer channels than the bus has still gets the
    // rack run for the same frames, so timing holds; the left side is kept.
    for (int start = from; start < to;) {
        // Rendered in pieces no longer than the spare buffers, whatever the length of the span.
        const int count = std::min(to - start, static_cast<int>(std::size(spareLeft)));
        rack.render(spareLeft, spareRight, count);
        if (buffer.getNumChannels() == 1) buffer.copyFrom(0, start, spareLeft, count);
        start += count;
    }
}

void Processor::publish(const juce::AudioBuffer<float>& buffer, int frames)
{
    activeVoices = rack.active();
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch) peak = std::max(peak, buffer.getMagnitude(ch, 0, frames));
    // Measured after the output gain. The next block also reads it to decide whether a reset needs
    // a fade.
    outputPeak = peak;
    for (int l = 0; l < 4; ++l)
        for (int k = 0; k < laneCount; ++k) laneSteps[l][k] = rack.laneStep[l][k];
}

} // namespace orbek::nesko

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new orbek::nesko::Processor(); }
