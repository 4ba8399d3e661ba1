// The rack's setup (prepare, reset, apply, transport) and its render loop:
// control steps, chunks, the layers one after the other, the master gain.
#include "engine/Rack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/cz_state.h"
#include "engine/Engine.h"
#include "engine/Follow.h"
#include "engine/NoDenormals.h"
#include "engine/Ranges.h"

namespace orbek::nesko {

namespace {

constexpr double minRate = 8000.0;
constexpr double maxRate = 384000.0;
constexpr uint32_t laneSeed = 0x1234567;
constexpr double pi = 3.14159265358979323846;

// Coefficient of a one-pole smoother with time constant `seconds` at `rate`.
float onePole(double seconds, double rate)
{
    return static_cast<float>(-std::expm1(-1.0 / (seconds * rate)));
}

// A float setting as one of the core's whole-number settings, within lo..hi and
// truncated toward zero. Limited before it is converted: a value beyond the int
// range, an infinity or a NaN has no int. A NaN keeps the core's current value.
int coreSetting(float value, int lo, int hi, int current)
{
    if (std::isnan(value)) return current;
    return static_cast<int>(std::clamp(value, static_cast<float>(lo), static_cast<float>(hi)));
}

// A smoother never leaves a NaN (follow() gives it back), so a smoothed value
// that is not finite starts again from where a new rack's starts.
void heal(float& value, float start)
{
    if (!std::isfinite(value)) value = start;
}

template <size_t N>
void heal(float (&values)[N], const float (&starts)[N])
{
    for (size_t k = 0; k < N; ++k) heal(values[k], starts[k]);
}

void healSmoothers(Rack::Runtime& r)
{
    const Rack::Runtime fresh;
    heal(r.tapTime, fresh.tapTime);
    heal(r.tapLevel, fresh.tapLevel);
    heal(r.tapPan, fresh.tapPan);
    heal(r.tapFeedback, fresh.tapFeedback);
    heal(r.cross, fresh.cross);
    heal(r.delayMod, fresh.delayMod);
    heal(r.tone, fresh.tone);
    heal(r.filterMix, fresh.filterMix);
    heal(r.gain, fresh.gain);
    heal(r.pan, fresh.pan);
    heal(r.cutoff, fresh.cutoff);
    heal(r.resonance, fresh.resonance);
    heal(r.highpass, fresh.highpass);
    heal(r.drive, fresh.drive);
    heal(r.balance, fresh.balance);
    heal(r.space, fresh.space);
}

void clearRuntime(Rack::Runtime& r)
{
    for (auto& tap : r.delays)
        for (auto& line : tap) std::fill(line.begin(), line.end(), 0.0f);
    r.write = 0;
    r.envelope = 0.0f;
    r.lfoPhase = 0.0f;
    r.stage = 0;
    r.gate = 0;
    for (Svf& f : r.filters) f.reset();
    std::fill(std::begin(r.toneState), std::end(r.toneState), 0.0f);
    std::fill(std::begin(r.dcInput), std::end(r.dcInput), 0.0f);
    std::fill(std::begin(r.dcState), std::end(r.dcState), 0.0f);
    for (int j = 0; j < laneCount; ++j) {
        r.lanePosition[j] = 0.0;
        r.laneIndex[j] = 0;
        r.laneDirection[j] = 1;
        r.laneOutput[j] = j == laneLevel ? 1.0f : 0.0f;
    }
    r.seed = laneSeed;
    healSmoothers(r);
    // The lines were just filled with zeros.
    r.sleep.quietWrites = r.sleep.silentWrites = static_cast<int>(r.delays[0][0].size());
    r.sleep.asleep = r.sleep.exact = false;
}

} // namespace

Rack::Rack()
{
    // A throwing Engine() leaves the engines built so far to their owning pointers.
    for (auto& engine : engines) engine = std::make_unique<Engine>();
    masterTarget = std::pow(10.0f, config.master / 20.0f);
    // Size the delay lines now so a rack is safe to render before the host prepares it.
    // Its apply() also builds the default performance the ranges fall back to, here
    // rather than on the audio thread.
    prepare(44100.0);
}

Rack::~Rack() = default;

void Rack::prepare(double newRate)
{
    rate = std::isnan(newRate) ? minRate : std::clamp(newRate, minRate, maxRate);
    fastCoeff = onePole(0.015, rate);
    slowCoeff = onePole(0.05, rate);
    delayLength = static_cast<int>(std::floor(rate * 3.1)) + 4;
    dcPole = static_cast<float>(std::exp(-2.0 * pi * 20.0 / rate));
    balanceFrames = -1;
    for (auto& engine : engines) engine->prepare(rate);
    for (Runtime& r : runtime) {
        for (auto& tap : r.delays)
            for (auto& line : tap) line.assign(static_cast<size_t>(delayLength), 0.0f);
        r.kept.forgetRate();
    }
    reset();
    apply(config);
}

void Rack::reset()
{
    std::memset(noteCount, 0, sizeof noteCount);
    std::memset(pedalHeld, 0, sizeof pedalHeld);
    std::memset(pedal, 0, sizeof pedal);
    std::memset(held, 0, sizeof held);
    sensing = 0;
    silence = 0;
    for (auto& engine : engines) engine->reset();
    for (Runtime& r : runtime) clearRuntime(r);
    std::memset(laneStep, 0, sizeof laneStep);
    countdown = 0;
    if (!std::isfinite(masterGain)) masterGain = masterStart;
}

void Rack::apply(const Config& performance)
{
    if (!heldOnce || std::memcmp(&performance, &heldFrom, sizeof heldFrom) != 0) {
        heldFrom = performance;
        holdToRanges(config, performance);
        heldOnce = true;
    }
    masterTarget = std::pow(10.0f, config.master / 20.0f);
    const unsigned voices = static_cast<unsigned>(std::clamp(config.voices, 1, static_cast<int>(CZ_VOICES)));
    for (int i = 0; i < 4; ++i) {
        const Layer& layer = config.layers[i];
        CzState& core = engines[i]->core;
        CzChannel& channel = core.channels[0];
        channel.patch = layer.patch;
        channel.volume = 100;
        channel.pan = 64;
        channel.filter &= 1;   // the layer filter replaces the core's voice filter
        channel.send1 = static_cast<uint8_t>(coreSetting(layer.reverb * config.space * 127.0f, 0, 127, channel.send1));
        channel.send2 = 0;
        core.reverb_time = static_cast<uint8_t>(coreSetting(layer.reverbDecay * 120.0f, 0, 120, core.reverb_time));
        // The core's effects divide by the tempo, so it never sees one outside its range.
        core.tempo = static_cast<uint16_t>(coreSetting(config.tempo, 30, 300, core.tempo));
        cz_voice_limit_set(&core, voices);
    }
}

void Rack::transport(bool run, bool restart)
{
    running = run ? 1 : 0;
    if (!restart) return;
    for (Runtime& r : runtime)
        for (int j = 0; j < laneCount; ++j) {
            r.lanePosition[j] = 0.0;
            r.laneIndex[j] = 0;
            r.laneDirection[j] = 1;
        }
}

void Rack::render(float* left, float* right, int frames)
{
    if (frames <= 0) return;
    const NoDenormals guard;
    int done = 0;
    while (done < frames) {
        if (countdown <= 0) {
            control(controlFrames);
            countdown = controlFrames;
        }
        const int chunk = std::min(frames - done, countdown);
        if (sensing) {
            silence += static_cast<uint64_t>(chunk);
            if (static_cast<double>(silence) > 0.3 * rate) releaseMidi();
        }
        renderChunk(left + done, right + done, chunk, frames - done - chunk);
        countdown -= chunk;
        done += chunk;
    }
    settleSleep();
}

void Rack::renderChunk(float* left, float* right, int frames, int ahead)
{
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    Targets t[4];
    if (shortcuts.sleepersTogether) {
        // The layers share nothing until the sum, where a sleeping one adds
        // nothing: those that stay asleep go first, together, and those that
        // sleep through the call only count the frames.
        bool dozing[4], owing[4];
        for (int i = 0; i < 4; ++i) {
            owing[i] = owedFrames[i] > 0;
            if (!owing[i]) {
                t[i] = targets(i);
                dozing[i] = runtime[i].sleep.asleep && engines[i]->silent() && staysAsleep(i, t[i]);
                owing[i] = dozing[i] && ahead > 0 && sleepsThrough(i, t[i]);
            }
            if (owing[i]) {
                owedFrames[i] += frames;
                ++owedChunks[i];
                dozing[i] = false;
            }
        }
        renderSleepers(dozing, t, frames);
        for (int i = 0; i < 4; ++i)
            if (!dozing[i] && !owing[i]) renderLayer(i, t[i], left, right, frames, ahead);
    } else {
        for (int i = 0; i < 4; ++i) {
            t[i] = targets(i);
            renderLayer(i, t[i], left, right, frames, ahead);
        }
    }
    if (masterGain == masterTarget) {
        // follow() keeps a gain at its target: one gain for every frame.
        const float gain = masterGain;
        for (int n = 0; n < frames; ++n) {
            left[n] *= gain;
            right[n] *= gain;
        }
        return;
    }
    for (int n = 0; n < frames; ++n) {
        masterGain = follow(masterGain, masterTarget, fastCoeff);
        left[n] *= masterGain;
        right[n] *= masterGain;
    }
}

void Rack::renderLayer(int i, const Targets& t, float* left, float* right, int frames, int ahead)
{
    Runtime& state = runtime[i];
    // Within a render call no MIDI reaches the engines; sensing may release notes.
    const bool still = shortcuts.renderAhead && !sensing && ahead > 0 && motionHolds(i);
    const bool silent = engines[i]->render(scratchLeft, scratchRight, frames, still ? ahead : 0);
    state.sleep.asleep = state.sleep.asleep && silent && staysAsleep(i, t);
    if (state.sleep.asleep) {
        chunkPlan.full = false;
        plan(i, t, frames, chunkPlan);
        chunkPlan.full = true;
        state.write = (state.write + frames) % delayLength;
        return;
    }
    chunkPlan.compact = !shortcuts.frameByFrame;
    plan(i, t, frames, chunkPlan);
    if (shortcuts.frameByFrame || !chunkPlan.ahead) {
        for (int n = 0; n < frames; ++n) sound(i, chunkPlan, n, scratchLeft[n], scratchRight[n]);
    } else {
        soundChunk(i, chunkPlan, frames, scratchLeft, scratchRight);
    }
    for (int n = 0; n < frames; ++n) {
        left[n] += scratchLeft[n];
        right[n] += scratchRight[n];
    }
    sleepIfQuiet(i, t);
}

int Rack::active() const
{
    int count = 0;
    for (const auto& engine : engines) count += cz_active(&engine->core);
    return count;
}

} // namespace orbek::nesko
