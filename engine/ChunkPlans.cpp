// Planning a layer's chain for a chunk: what it works toward (targets), and
// everything in it that does not depend on the signal, worked out for every
// frame before the signal passes (plans): the filter envelope and LFO, the
// smoothers, the filter tunings, the delay read positions and the gains. A
// chain at rest is planned straight from its held state.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/DelayReads.h"
#include "engine/Follow.h"
#include "engine/LfoClock.h"
#include "engine/Rack.h"

namespace orbek::nesko {

namespace {

constexpr float twoPi = 6.283185307179586f;
constexpr double pi = 3.14159265358979323846;
// One frame of the filter envelope.
void advanceEnvelope(Rack::Runtime& r, const Layer& layer, float attackStep, float decayCoeff,
                     float releaseFactor)
{
    switch (r.stage) {
    case 1:
        r.envelope += attackStep;
        if (r.envelope >= 1.0f) {
            r.envelope = 1.0f;
            r.stage = 2;
        }
        break;
    case 2:
        r.envelope += decayCoeff * (layer.sustain - r.envelope);
        if (std::fabs(r.envelope - layer.sustain) < 1e-4f) r.stage = 3;
        break;
    case 3:
        r.envelope = layer.sustain;
        break;
    case 4:
        r.envelope *= releaseFactor;
        if (r.envelope < 1e-5f) {
            r.envelope = 0.0f;
            r.stage = 0;
        }
        break;
    default:
        break;
    }
}

// A decay whose step has become too small to move the envelope, short of the
// window that ends the stage: it stays there until a setting changes.
bool decayStalled(const Rack::Runtime& r, const Layer& layer, float decayCoeff)
{
    return r.stage == 2 && r.envelope + decayCoeff * (layer.sustain - r.envelope) == r.envelope
           && !(std::fabs(r.envelope - layer.sustain) < 1e-4f);
}

// The filter coefficients for smoothed settings, from the cache while they hold still.
const Svf::Tuning& highpassTuning(Rack::Kept& kept, float highpass, double rate)
{
    if (highpass != kept.tunedHighpass) {
        kept.tunedHighpass = highpass;
        kept.highpassTuning = Svf::tune(highpass, 0.0, rate);
    }
    return kept.highpassTuning;
}

const Svf::Tuning& filterTuning(Rack::Kept& kept, float cutoff, float resonance, double rate)
{
    if (cutoff != kept.tunedCutoff || resonance != kept.tunedResonance) {
        kept.tunedCutoff = cutoff;
        kept.tunedResonance = resonance;
        kept.filterTuning = Svf::tune(cutoff, resonance, rate);
    }
    return kept.filterTuning;
}

// Equal-power gains sqrt((1 - pan) / 2) and sqrt((1 + pan) / 2), kept while the
// pan holds still.
void panGains(float pan, float& key, float (&gains)[2])
{
    if (pan == key) return;
    key = pan;
    const float p = std::clamp(pan, -1.0f, 1.0f);
    gains[0] = std::sqrt((1.0f - p) * 0.5f);
    gains[1] = std::sqrt((1.0f + p) * 0.5f);
}

// out[n] = value(n) for every frame of a chunk, or value(0) once into every
// frame where its inputs held still.
template <class T, class Value>
void perFrame(T* out, int frames, bool held, Value value)
{
    if (held) {
        std::fill(out, out + frames, value(0));
        return;
    }
    for (int n = 0; n < frames; ++n) out[n] = value(n);
}

// A tap's level times its pan gains, per side and frame: one product per side
// while both hold still, the gains worked out once while the pan holds.
template <class P>
void wetGains(P& p, Rack::Runtime& r, int k, const float* level, const float* pan, bool levelHeld, bool panHeld,
              int frames, float (&wet)[2][Rack::controlFrames])
{
    if (!panHeld) {
        for (int n = 0; n < frames; ++n) {
            panGains(pan[n], r.kept.tapPanned[k], r.kept.tapGain[k]);
            wet[0][n] = level[n] * r.kept.tapGain[k][0];
            wet[1][n] = level[n] * r.kept.tapGain[k][1];
        }
        return;
    }
    panGains(pan[0], r.kept.tapPanned[k], r.kept.tapGain[k]);
    for (int side = 0; side < 2; ++side) {
        const float gain = r.kept.tapGain[k][side];
        perFrameInto(p, wet[side], frames, levelHeld, [&](int n) { return level[n] * gain; });
    }
}

// The feedback tone low-pass coefficient for a smoothed tone, kept while it holds still.
float toneCoefficient(Rack::Kept& kept, float tone, double rate)
{
    if (tone != kept.tunedTone) {
        kept.tunedTone = tone;
        const double hertz = std::clamp<double>(tone, 100.0, 0.4 * rate);
        kept.toneCoeff = static_cast<float>(-std::expm1(-2.0 * pi * hertz / rate));
    }
    return kept.toneCoeff;
}

// 2^octaves, kept while the exponent holds still.
float octaves(float exponent, float& key, float& value)
{
    if (exponent != key) {
        key = exponent;
        value = std::exp2(exponent);
    }
    return value;
}

// A value that holds still over the chunk into a compact plan's array: frame 0
// alone, the array kept for Rack::spread().
template <class P>
void holdAtFirst(P& p, float* out, float value)
{
    out[0] = value;
    p.unspread[p.spreadCount++] = out;
}

// glide() into a plan's array (when given), a held value at frame 0 alone in a compact plan.
template <class P>
bool glideInto(P& p, float& value, float target, float coeff, int frames, float* out)
{
    if (out && p.compact && value == target) {
        holdAtFirst(p, out, value);
        return true;
    }
    return glide(value, target, coeff, frames, out);
}

// perFrame() into a plan's array, a held value at frame 0 alone in a compact plan.
template <class P, class Value>
void perFrameInto(P& p, float* out, int frames, bool held, Value value)
{
    if (held && p.compact) {
        holdAtFirst(p, out, value(0));
        return;
    }
    perFrame(out, frames, held, value);
}

// The filter envelope holds still over the chunk.
bool envelopeStill(const Rack::Runtime& r, const Layer& layer, float decayCoeff)
{
    return r.stage == 0 || (r.stage == 3 && r.envelope == layer.sustain) || decayStalled(r, layer, decayCoeff);
}

// Where the smoothed cutoff is heading at the current envelope and sine.
template <class T>
float cutoffGoal(Rack::Runtime& r, const Layer& layer, const T& t, float brightness)
{
    const float exponent = t.laneOctaves + t.lfoOctaves * r.kept.sine + t.envOctaves * r.envelope + brightness;
    const float factor = octaves(exponent, r.kept.cutoffOctaves, r.kept.cutoffFactor);
    return std::clamp(layer.cutoff * factor, 20.0f, t.cutoffLimit);
}

// The filter envelope's per-frame steps, kept while its times and the rate hold.
void envelopeSteps(Rack::Kept& kept, const Layer& layer, double rate)
{
    const float times[3] = {layer.attack, layer.decay, layer.release};
    if (std::equal(times, times + 3, kept.envelopeTimes)) return;
    std::copy(times, times + 3, kept.envelopeTimes);
    kept.attackStep = static_cast<float>(1.0 / (std::max(layer.attack, 0.001f) * rate));
    kept.decayCoeff = static_cast<float>(-std::expm1(-5.0 / (std::max(layer.decay, 0.001f) * rate)));
    kept.releaseFactor = static_cast<float>(std::exp(-7.0 / (std::max(layer.release, 0.001f) * rate)));
}

} // namespace

Rack::Targets Rack::targets(int i)
{
    Runtime& r = runtime[i];
    const Layer& layer = config.layers[i];
    const float R = static_cast<float>(rate);
    const float mv = config.movement;
    Targets t;
    envelopeSteps(r.kept, layer, rate);
    t.attackStep = r.kept.attackStep;
    t.decayCoeff = r.kept.decayCoeff;
    t.releaseFactor = r.kept.releaseFactor;
    t.lfoStep = lfoStep(layer, rate);
    t.laneOctaves = 4.0f * r.laneOutput[laneCutoff] * mv;
    t.lfoOctaves = 4.0f * layer.lfoAmount;
    t.envOctaves = 6.0f * layer.envAmount;
    t.cutoffLimit = 0.4f * R;
    t.filterMix = layer.filter ? 1.0f : 0.0f;

    t.laneStretch = r.laneOutput[laneDelayTime] * 2.0f * mv;
    const float tempo = std::clamp(config.tempo, 30.0f, 300.0f);
    for (int k = 0; k < 3; ++k) {
        const Delay& tap = layer.delays[k];
        t.tapMs[k] = tap.sync ? tap.time * 60000.0f / tempo : tap.time;
    }
    t.laneFeedback = r.laneOutput[laneFeedback] * 0.45f * mv;

    bool soloed = false;
    for (const Layer& other : config.layers) soloed = soloed || other.solo;
    t.gain = 0.0f;
    if (layer.enabled && (!soloed || layer.solo)) {
        const float morph = i < 2 ? 2.0f * (1.0f - config.morph) : 2.0f * config.morph;
        t.gain = layer.volume * r.laneOutput[laneLevel] * std::clamp(morph, 0.0f, 1.0f);
    }
    t.pan = std::clamp(r.laneOutput[lanePan] * mv + layer.pan, -1.0f, 1.0f);
    return t;
}

void Rack::plan(int i, const Targets& t, int frames, Plan& p)
{
    Runtime& r = runtime[i];
    const Layer& layer = config.layers[i];
    float lfo[controlFrames];
    p.spreadCount = 0;
    p.steady = p.compact;
    // The frame-by-frame reference plans every layer in full.
    const bool rest =
        shortcuts.skipRest && !shortcuts.frameByFrame && (p.compact || !p.full) && planAtRest(r, layer, t, frames, p);
    if (rest) {
        ++restPlans;
    } else {
        planFilter(r, layer, t, frames, p, lfo);
        planDelay(r, layer, t, frames, p, lfo);
        planPlacement(r, t, frames, p);
    }
    if (!p.steady || !p.ahead) spread(p, frames);
}

void Rack::spread(Plan& p, int frames)
{
    for (int j = 0; j < p.spreadCount; ++j) std::fill(p.unspread[j] + 1, p.unspread[j] + frames, p.unspread[j][0]);
    p.spreadCount = 0;
    p.steady = false;
}

// Filter envelope, LFO, the smoothed filter settings and their tuning.
void Rack::planFilter(Runtime& r, const Layer& layer, const Targets& t, int frames, Plan& p, float* lfo)
{
    const bool full = p.full;
    const float f = fastCoeff;
    float cutoff[controlFrames], resonance[controlFrames], highpass[controlFrames];
    // The sine matters only where it moves the cutoff or the delay times; else
    // any sine gives the same sums.
    const bool sine = t.lfoOctaves != 0.0f || r.delayMod != 0.0f || layer.delayMod != 0.0f;
    const auto cutoffTarget = [&] { return cutoffGoal(r, layer, t, config.brightness); };
    // Settled: the envelope holds still, the LFO moves nothing and the cutoff
    // has reached its target; only the LFO's clock runs.
    const bool cutoffHeld = envelopeStill(r, layer, t.decayCoeff) && !sine && r.cutoff == cutoffTarget();
    p.clockLeft = cutoffHeld && p.leaveClock && !full;
    if (cutoffHeld) {
        if (!p.clockLeft) r.lfoPhase = clockAfter(r.lfoPhase, t.lfoStep, frames);
        std::fill(lfo, lfo + frames, r.kept.sine);
        std::fill(cutoff, cutoff + frames, r.cutoff);
    } else {
        // A moving pan of a plan without arrays steps here, in the shadow of the calls.
        p.panStepped = !full && r.pan != t.pan;
        float panValue = r.pan;
        for (int n = 0; n < frames; ++n) {
            if (p.panStepped) panValue = follow(panValue, t.pan, f);
            advanceEnvelope(r, layer, t.attackStep, t.decayCoeff, t.releaseFactor);
            r.lfoPhase = wrapPhase(r.lfoPhase + t.lfoStep);
            if (sine && r.lfoPhase != r.kept.sinePhase) {
                r.kept.sinePhase = r.lfoPhase;
                r.kept.sine = std::sin(twoPi * r.lfoPhase);
            }
            lfo[n] = r.kept.sine;
            cutoff[n] = r.cutoff = follow(r.cutoff, cutoffTarget(), f);
        }
        r.pan = panValue;
    }
    const bool resonanceHeld = glide(r.resonance, layer.resonance, f, frames, full ? resonance : nullptr);
    const bool highpassHeld = glideFirst(r.highpass, layer.highpass, f, frames, full ? highpass : nullptr);
    glideInto(p, r.drive, layer.drive, f, frames, full ? p.drive : nullptr);
    const bool mixHeld = glideInto(p, r.filterMix, t.filterMix, f, frames, full ? p.filterMix : nullptr);
    if (!full) return;
    bool on = layer.filter || p.filterMix[0] > 1e-4f;
    if (layer.filter || mixHeld) {
        std::fill(p.filter, p.filter + frames, on);
    } else {
        for (int n = 0; n < frames; ++n) on = (p.filter[n] = p.filterMix[n] > 1e-4f) || on;
    }
    if (!on) return;
    p.steady = false;
    // Settings that hold for the chunk are tuned once; the others at each frame
    // whose filter stage runs.
    const bool mainHeld = cutoffHeld && resonanceHeld;
    if (highpassHeld) std::fill(p.highpass, p.highpass + frames, highpassTuning(r.kept, highpass[0], rate));
    if (mainHeld) std::fill(p.main, p.main + frames, filterTuning(r.kept, cutoff[0], resonance[0], rate));
    if (highpassHeld && mainHeld) return;
    for (int n = 0; n < frames; ++n) {
        if (!p.filter[n]) continue;
        if (!highpassHeld) p.highpass[n] = highpassTuning(r.kept, highpass[n], rate);
        if (!mainHeld) p.main[n] = filterTuning(r.kept, cutoff[n], resonance[n], rate);
    }
}

// The delay taps' smoothed settings and times, read positions, feedback amounts
// and panned levels.
void Rack::planDelay(Runtime& r, const Layer& layer, const Targets& t, int frames, Plan& p, const float* lfo)
{
    const bool full = p.full;
    const float f = fastCoeff;
    float level[3][controlFrames], pan[3][controlFrames], feedback[3][controlFrames];
    float delayMod[controlFrames], tone[controlFrames];
    bool levelHeld[3], panHeld[3], feedbackHeld[3];
    for (int k = 0; k < 3; ++k) {
        // The levels are read per frame while the pan moves (wetGains).
        panHeld[k] = glideFirst(r.tapPan[k], layer.delays[k].pan, f, frames, full ? pan[k] : nullptr);
        levelHeld[k] = glide(r.tapLevel[k], layer.delays[k].level, f, frames, full ? level[k] : nullptr, panHeld[k]);
        feedbackHeld[k] = glideFirst(r.tapFeedback[k], layer.delays[k].feedback, f, frames, full ? feedback[k] : nullptr);
    }
    const bool crossHeld = glideInto(p, r.cross, layer.cross, f, frames, full ? p.cross : nullptr);
    // Read per frame only while the delay times are modulated.
    glide(r.delayMod, layer.delayMod, f, frames, delayMod, layer.delayMod == 0.0f);
    const bool toneHeld = glideFirst(r.tone, layer.tone, f, frames, full ? tone : nullptr);
    // Without delay modulation the stretch, and so the tap times' targets, hold
    // for the chunk; tap times at their targets stay there.
    const bool modulated = r.delayMod != 0.0f || layer.delayMod != 0.0f;
    float held = 0.0f;
    bool settled = !modulated;
    if (!modulated) {
        held = octaves(lfo[0] * delayMod[0] + t.laneStretch, r.kept.stretchOctaves, r.kept.stretch);
        for (int k = 0; k < 3; ++k) settled = settled && r.tapTime[k] == std::clamp(t.tapMs[k] * held, 1.0f, 3000.0f);
    }
    if (settled && !full) return;
    // The stretches first (library calls that do not wait on each other), then
    // the tap times (their smoothers are the only recurrence, kept out of the
    // calls' way), then each tap's spans and read positions over the chunk,
    // where the divisions of frames that do not wait on each other overlap.
    float time[3][controlFrames];   // settled: frame 0 alone, every frame's time
    if (settled) {
        for (int k = 0; k < 3; ++k) time[k][0] = r.tapTime[k];
    } else {
        float stretch[controlFrames];
        for (int n = 0; n < frames; ++n)
            stretch[n] = modulated ? octaves(lfo[n] * delayMod[n] + t.laneStretch, r.kept.stretchOctaves, r.kept.stretch)
                                   : held;
        float value[3] = {r.tapTime[0], r.tapTime[1], r.tapTime[2]};
        for (int n = 0; n < frames; ++n)
            for (int k = 0; k < 3; ++k)
                time[k][n] = value[k] = follow(value[k], std::clamp(t.tapMs[k] * stretch[n], 1.0f, 3000.0f), slowCoeff);
        std::copy(value, value + 3, r.tapTime);
    }
    if (!full) return;
    // Spans between these bounds keep every read of the chunk off the slots it writes.
    const double nearest = frames + 1.0, farthest = delayLength - frames - 2.0;
    bool ahead = true;
    for (int k = 0; k < 3; ++k) {
        double span[controlFrames];
        const bool spanHeld = tapSpans(r, k, time[k], settled, frames, span);
        for (int n = 0; n < (spanHeld ? 1 : frames); ++n) ahead = ahead & (span[n] > nearest) & (span[n] < farthest);
        readPositions<false>(r.write, span, delayLength, frames, p.position[k]);
        perFrameInto(p, p.feedback[k], frames, feedbackHeld[k],
                     [&](int n) { return std::clamp(t.laneFeedback + feedback[k][n], 0.0f, maxFeedback); });
        wetGains(p, r, k, level[k], pan[k], levelHeld[k], panHeld[k], frames, p.wet[k]);
        p.steady = p.steady && feedbackHeld[k] && levelHeld[k] && panHeld[k];
    }
    perFrameInto(p, p.toneCoeff, frames, toneHeld, [&](int n) { return toneCoefficient(r.kept, tone[n], rate); });
    p.steady = p.steady && crossHeld && toneHeld;
    p.ahead = ahead;
}

// A tap's span in frames, max(time x rate / 1000, 1), at each frame of a chunk;
// the kept one while the time holds still (settled, given at frame 0 alone)
// where it is for that time, and then says so (every frame has the same span).
bool Rack::tapSpans(Runtime& r, int k, const float* time, bool settled, int frames, double* span) const
{
    if (settled && time[0] == r.kept.spanned[k]) {
        std::fill(span, span + frames, r.kept.tapSpan[k]);
        return true;
    }
    const int last = settled ? 0 : frames - 1;   // a settled time is at frame 0 alone
    for (int n = 0; n < frames; ++n)
        span[n] = std::max(static_cast<double>(time[settled ? 0 : n]) * rate / 1000.0, 1.0);
    r.kept.spanned[k] = time[last];
    r.kept.tapSpan[k] = span[frames - 1];
    return false;
}

// Layer gain (enable, solo, morph, level lane), pan and space, smoothed.
void Rack::planPlacement(Runtime& r, const Targets& t, int frames, Plan& p)
{
    const bool full = p.full;
    const float f = fastCoeff;
    float pan[controlFrames];
    const bool gainHeld = glideInto(p, r.gain, t.gain, f, frames, full ? p.gain : nullptr);
    const bool panHeld = p.panStepped ? r.pan == t.pan : glideFirst(r.pan, t.pan, f, frames, full ? pan : nullptr);
    p.panStepped = false;
    const bool spaceHeld = glideInto(p, r.space, config.space, f, frames, full ? p.space : nullptr);
    if (!full) return;
    p.steady = p.steady && gainHeld && panHeld && spaceHeld;
    for (int n = 0; n < (panHeld ? 1 : frames); ++n) {
        panGains(pan[n], r.kept.panned, r.kept.panGain);
        p.panGain[0][n] = r.kept.panGain[0];
        p.panGain[1][n] = r.kept.panGain[1];
    }
    if (!panHeld) return;
    if (p.compact) {
        for (float* gains : p.panGain) p.unspread[p.spreadCount++] = gains;
        return;
    }
    std::fill(p.panGain[0] + 1, p.panGain[0] + frames, r.kept.panGain[0]);
    std::fill(p.panGain[1] + 1, p.panGain[1] + frames, r.kept.panGain[1]);
}

// At rest every smoother sits on its target, the envelope holds still, no sine
// moves the cutoff or the delay times and the filter stage is off. Planning
// then moves the LFO clock and works out the same values chunk after chunk from
// the kept coefficients, which is what this does without the frame loops: the
// planners' values and their kept coefficients, bit for bit (a compact plan, or
// a sleeping layer's). False when the layer is not at rest, having changed only
// kept values that planning sets again the same way.
bool Rack::chainAtRest(Runtime& r, const Layer& layer, const Targets& t)
{
    if (layer.filter || t.lfoOctaves != 0.0f || r.delayMod != 0.0f || layer.delayMod != 0.0f) return false;
    bool held = r.resonance == layer.resonance && r.highpass == layer.highpass && r.drive == layer.drive
                && r.filterMix == t.filterMix && r.cross == layer.cross && r.tone == layer.tone && r.gain == t.gain
                && r.pan == t.pan && r.space == config.space;
    for (int k = 0; k < 3; ++k) {
        const Delay& tap = layer.delays[k];
        held = held && r.tapPan[k] == tap.pan && r.tapLevel[k] == tap.level && r.tapFeedback[k] == tap.feedback;
    }
    if (!held || !envelopeStill(r, layer, t.decayCoeff) || r.cutoff != cutoffGoal(r, layer, t, config.brightness))
        return false;
    const float stretch = octaves(r.kept.sine * r.delayMod + t.laneStretch, r.kept.stretchOctaves, r.kept.stretch);
    for (int k = 0; k < 3; ++k)
        if (r.tapTime[k] != std::clamp(t.tapMs[k] * stretch, 1.0f, 3000.0f)) return false;
    return true;
}

bool Rack::planAtRest(Runtime& r, const Layer& layer, const Targets& t, int frames, Plan& p)
{
    if (!chainAtRest(r, layer, t)) return false;
    p.clockLeft = p.leaveClock && !p.full;
    if (!p.clockLeft) r.lfoPhase = clockAfter(r.lfoPhase, t.lfoStep, frames);
    if (!p.full) return true;
    holdAtFirst(p, p.drive, r.drive);
    holdAtFirst(p, p.filterMix, r.filterMix);
    std::fill(p.filter, p.filter + frames, uint8_t{0});
    holdAtFirst(p, p.cross, r.cross);
    const double nearest = frames + 1.0, farthest = delayLength - frames - 2.0;
    bool ahead = true;
    for (int k = 0; k < 3; ++k) {
        double span;
        tapSpans(r, k, &r.tapTime[k], true, 1, &span);
        ahead = ahead & (span > nearest) & (span < farthest);
        readPositions<true>(r.write, &span, delayLength, frames, p.position[k]);
        holdAtFirst(p, p.feedback[k], std::clamp(t.laneFeedback + r.tapFeedback[k], 0.0f, maxFeedback));
        wetGains(p, r, k, &r.tapLevel[k], &r.tapPan[k], true, true, frames, p.wet[k]);
    }
    holdAtFirst(p, p.toneCoeff, toneCoefficient(r.kept, r.tone, rate));
    p.ahead = ahead;
    holdAtFirst(p, p.gain, r.gain);
    holdAtFirst(p, p.space, r.space);
    panGains(r.pan, r.kept.panned, r.kept.panGain);
    for (int side = 0; side < 2; ++side) holdAtFirst(p, p.panGain[side], r.kept.panGain[side]);
    return true;
}

} // namespace orbek::nesko
