// One layer's per-frame chain: filter envelope and LFO, drive, high-pass, the
// state-variable filter, three cross-fed delay taps, then level and pan.
#include <algorithm>
#include <cmath>

#include "engine/Follow.h"
#include "engine/Rack.h"
#include "engine/Tanh.h"

namespace orbek::nesko {

namespace {

constexpr float twoPi = 6.283185307179586f;
constexpr double pi = 3.14159265358979323846;
// The loop gain may pass one, so repeats can grow instead of fading; every write in delay() goes
// through saturate().
constexpr float maxFeedback = 1.08f;

// Moves the envelope by one frame. Stage 1 rises in a straight line, 2 falls towards sustain, 3
// holds and 4 releases; any other stage leaves the value alone. Stages 1, 2 and 4 move on by
// themselves, but nothing here enters 1 or 4.
void advanceEnvelope(Rack::Runtime& r, const Layer& layer, double rate)
{
    switch (r.stage) {
    case 1:
        // An attack of 0.01 s at 48 000 Hz adds 1/480 per frame. The 1 ms floor keeps a zero
        // attack from dividing by zero.
        r.envelope += static_cast<float>(1.0 / (std::max(layer.attack, 0.001f) * rate));
        if (r.envelope >= 1.0f) {
            r.envelope = 1.0f;
            r.stage = 2;
        }
        break;
    case 2: {
        const double time = std::max(layer.decay, 0.001f) * rate;
        // Each frame covers the share 1 - e^(-5/time) of the remaining distance, so after the
        // decay time e^-5, about 0.7 %, is left. expm1 keeps the precision that 1 - exp would lose
        // for so small a share.
        r.envelope += static_cast<float>(-std::expm1(-5.0 / time)) * (layer.sustain - r.envelope);
        // The curve only approaches sustain, so a small enough distance counts as arrived.
        if (std::fabs(r.envelope - layer.sustain) < 1e-4f) r.stage = 3;
        break;
    }
    case 3:
        r.envelope = layer.sustain;
        break;
    case 4: {
        const double time = std::max(layer.release, 0.001f) * rate;
        // After the release time e^-7, about 0.1 %, of the starting level is left. The factor
        // scales whatever level the release began at, so leaving an unfinished attack makes no
        // jump.
        r.envelope *= static_cast<float>(std::exp(-7.0 / time));
        // A pure decay would go on shrinking into denormal numbers; the threshold ends it at exact
        // zero.
        if (r.envelope < 1e-5f) {
            r.envelope = 0.0f;
            r.stage = 0;
        }
        break;
    }
    default:
        break;
    }
}

// Drive, high-pass and one or two filter sections for both sides, blended with
// the dry input by the smoothed filter switch. The two sides are independent
// chains, written side by side so the processor can overlap them.
void filterPair(float& left, float& right, Rack::Runtime& r, int type, bool steep)
{
    const Svf::Tuning& hp = r.highpassTuning;
    const Svf::Tuning& main = r.filterTuning;
    const float d = r.drive;
    float inL = left, inR = right;
    // With d = 1 the input is raised 13 times and the result cut to a third. Below the threshold
    // the saturator is skipped, because even at unit gain it would still shape the signal.
    if (d > 1e-4f) {
        const float pre = 12.0f * d + 1.0f, post = 1.0f / (2.0f * d + 1.0f);
        inL = saturate(pre * left) * post;
        inR = saturate(pre * right) * post;
    }
    // Sections 4 and 5 are the left and right high-pass, 0 and 1 the left main pair, 2 and 3 the
    // right. Each keeps its own state, so an index must not be shared between sides or stages.
    double vL = r.filters[4].process(inL, hp, Svf::highPass);
    double vR = r.filters[5].process(inR, hp, Svf::highPass);
    vL = r.filters[0].process(vL, main, type);
    vR = r.filters[2].process(vR, main, type);
    if (steep) {
        vL = r.filters[1].process(vL, main, type);
        vR = r.filters[3].process(vR, main, type);
    }
    // A level of 1.2 enters the saturator as 0.1, so ordinary levels pass nearly unchanged and
    // only resonant peaks are rounded.
    const float yL = 12.0f * saturate(static_cast<float>(vL) * (1.0f / 12.0f));
    const float yR = 12.0f * saturate(static_cast<float>(vR) * (1.0f / 12.0f));
    left += (yL - left) * r.filterMix;
    right += (yR - right) * r.filterMix;
}

// The filter coefficients for the smoothed settings, from the cache while they hold still.
void retune(Rack::Runtime& r, double rate)
{
    // The comparison is exact on purpose: any movement of the smoothed value, however small, must
    // reach the coefficients.
    if (r.highpass != r.tunedHighpass) {
        r.tunedHighpass = r.highpass;
        r.highpassTuning = Svf::tune(r.highpass, 0.0, rate);
    }
    if (r.cutoff != r.tunedCutoff || r.resonance != r.tunedResonance) {
        r.tunedCutoff = r.cutoff;
        r.tunedResonance = r.resonance;
        r.filterTuning = Svf::tune(r.cutoff, r.resonance, rate);
    }
}

// Linear interpolation in a delay line at a fractional position.
float readLine(const std::vector<float>& line, double position)
{
    const int length = static_cast<int>(line.size());
    const int i0 = static_cast<int>(position);
    // The slot after the last is slot 0: in a line of 1000, position 999.25 blends slots 999 and 0
    // with weight 0.25 on the latter. The position must already lie within 0..length.
    const int i1 = i0 + 1 < length ? i0 + 1 : 0;
    const float frac = static_cast<float>(position - i0);
    return line[i0] + (line[i1] - line[i0]) * frac;
}

} // namespace

// Replaces the two samples in place. modulate() must run first, since it advances the smoothed
// settings the filter uses and the LFO value the delay needs. The delay hears the filtered signal,
// and place() alone joins its taps to the dry path.
void Rack::effect(int i, float& left, float& right)
{
    Runtime& r = runtime[i];
    const Layer& layer = config.layers[i];
    const float lfo = modulate(r, layer);
    // After the filter is switched off the stage keeps running until its mix has faded, so the
    // switch does not click.
    if (layer.filter || r.filterMix > 1e-4f) {
        retune(r, rate);
        filterPair(left, right, r, layer.type, layer.slope == 1);
    }
    float wetLeft = 0.0f, wetRight = 0.0f;
    delay(r, layer, lfo, left, right, wetLeft, wetRight);
    place(i, r, layer, left, right, wetLeft, wetRight);
}

// Filter envelope, LFO and the smoothed filter settings; returns the LFO output.
float Rack::modulate(Runtime& r, const Layer& layer)
{
    const float f = fastCoeff;
    const float R = static_cast<float>(rate);
    advanceEnvelope(r, layer, rate);

    r.lfoPhase += layer.lfoRate / R;
    // Subtracting the floor keeps the phase from 0 up to 1, for negative steps too, so the sine's
    // argument never grows and loses precision.
    r.lfoPhase -= std::floor(r.lfoPhase);
    const float lfo = std::sin(twoPi * r.lfoPhase);

    // The sources add up in octaves: an envelope amount of 0.5 at full envelope gives 3, which
    // multiplies the cutoff by 8.
    const float octaves = 4.0f * r.laneOutput[laneCutoff] * config.movement + 4.0f * layer.lfoAmount * lfo
                        + 6.0f * layer.envAmount * r.envelope + config.brightness;
    // The upper limit stays below the Nyquist frequency: 19 200 Hz at a rate of 48 000.
    const float fc = std::clamp(layer.cutoff * std::exp2(octaves), 20.0f, 0.4f * R);
    r.cutoff = follow(r.cutoff, fc, f);
    r.resonance = follow(r.resonance, layer.resonance, f);
    r.highpass = follow(r.highpass, layer.highpass, f);
    r.drive = follow(r.drive, layer.drive, f);
    r.filterMix = follow(r.filterMix, layer.filter ? 1.0f : 0.0f, f);
    return lfo;
}

// The three taps: smoothed settings and times, reading, the cross-fed write, and
// the panned sum of what was read.
void Rack::delay(Runtime& r, const Layer& layer, float lfo, float left, float right, float& wetLeft,
                 float& wetRight)
{
    const float f = fastCoeff;
    const float mv = config.movement;
    for (int k = 0; k < 3; ++k) {
        r.tapLevel[k] = follow(r.tapLevel[k], layer.delays[k].level, f);
        r.tapPan[k] = follow(r.tapPan[k], layer.delays[k].pan, f);
        r.tapFeedback[k] = follow(r.tapFeedback[k], layer.delays[k].feedback, f);
    }
    r.cross = follow(r.cross, layer.cross, f);
    r.delayMod = follow(r.delayMod, layer.delayMod, f);
    r.tone = follow(r.tone, layer.tone, f);
    // One factor for all three taps, so their ratios hold while it moves. A lane output of 0.5 at
    // full movement gives 2^1, twice the time.
    const float stretch = std::exp2(lfo * r.delayMod + r.laneOutput[laneDelayTime] * 2.0f * mv);
    const float tempo = std::clamp(config.tempo, 30.0f, 300.0f);
    for (int k = 0; k < 3; ++k) {
        const Delay& tap = layer.delays[k];
        // A synced time counts beats: 0.5 at 120 bpm is 250 ms. An unsynced one is already in
        // milliseconds.
        const float ms = (tap.sync ? tap.time * 60000.0f / tempo : tap.time) * stretch;
        r.tapTime[k] = follow(r.tapTime[k], std::clamp(ms, 1.0f, 3000.0f), slowCoeff);
    }

    float out[3][2];   // [tap][side]
    for (int k = 0; k < 3; ++k) {
        // At least one frame back, because the slot at the write point still holds the oldest
        // value until it is overwritten below.
        double position = r.write - std::max(static_cast<double>(r.tapTime[k]) * rate / 1000.0, 1.0);
        if (position < 0.0) position += delayLength;
        // Written as a negation so that NaN fails it too. It also catches a time longer than the
        // line, keeping the index in bounds.
        if (!(position >= 0.0 && position < delayLength)) position = 0.0;
        out[k][0] = readLine(r.delays[k][0], position);
        out[k][1] = readLine(r.delays[k][1], position);
    }

    // Each line hears its own tap and the opposite side of the tap before it.
    const float c = r.cross;
    if (r.tone != r.tunedTone) {
        r.tunedTone = r.tone;
        // The one-pole share for a corner frequency: 1000 Hz at 48 000 gives 1 - e^-0.131, about
        // 0.123.
        r.toneCoeff = static_cast<float>(-std::expm1(-2.0 * pi * std::clamp<double>(r.tone, 100.0, 0.4 * rate) / rate));
    }
    const float g = r.toneCoeff;
    const float input[2] = {left, right};
    for (int k = 0; k < 3; ++k) {
        const float amount = std::clamp(r.laneOutput[laneFeedback] * 0.45f * mv + r.tapFeedback[k], 0.0f, maxFeedback);
        // The taps form a ring: 0 hears 2, 1 hears 0 and 2 hears 1.
        const int before = (k + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            const int n = k * 2 + side;
            const float mix = (1.0f - c) * out[k][side] + c * out[before][1 - side];
            r.toneState[n] += (mix - r.toneState[n]) * g;
            // Only the change of the tone output enters, so a constant offset adds nothing new.
            // dcInput must still hold the previous frame's value here, hence its update on the
            // next line.
            r.dcState[n] = r.dcState[n] * dcPole + (r.toneState[n] - r.dcInput[n]);
            r.dcInput[n] = r.toneState[n];
            // The input joins after the feedback amount, so a tap without feedback still gives one
            // repeat.
            r.delays[k][side][r.write] = saturate(r.dcState[n] * amount + input[side]);
        }
    }
    // Moves once per frame, after all six lines have written the same slot.
    r.write = r.write + 1 < delayLength ? r.write + 1 : 0;

    for (int k = 0; k < 3; ++k) {
        const float pan = std::clamp(r.tapPan[k], -1.0f, 1.0f);
        // Equal power: the centre gives both sides 0.707, and full right gives 0 and 1.
        wetLeft += r.tapLevel[k] * std::sqrt((1.0f - pan) * 0.5f) * out[k][0];
        wetRight += r.tapLevel[k] * std::sqrt((1.0f + pan) * 0.5f) * out[k][1];
    }
}

// Layer gain (enable, solo, morph, level lane) and equal-power pan of dry plus wet.
void Rack::place(int i, Runtime& r, const Layer& layer, float& left, float& right, float wetLeft,
                 float wetRight)
{
    const float f = fastCoeff;
    bool soloed = false;
    // A solo counts even on a disabled layer, in which case no layer sounds.
    for (const Layer& other : config.layers) soloed = soloed || other.solo;
    float gain = 0.0f;
    if (layer.enabled && (!soloed || layer.solo)) {
        // Layers 0 and 1 fade against 2 and 3, with both pairs full in the middle: a morph of 0.25
        // gives 1 and 0.5.
        const float morph = i < 2 ? 2.0f * (1.0f - config.morph) : 2.0f * config.morph;
        gain = layer.volume * r.laneOutput[laneLevel] * std::clamp(morph, 0.0f, 1.0f);
    }
    const float pan = std::clamp(r.laneOutput[lanePan] * config.movement + layer.pan, -1.0f, 1.0f);
    r.gain = follow(r.gain, gain, f);
    r.pan = follow(r.pan, pan, f);
    r.space = follow(r.space, config.space, f);

    const float p = std::clamp(r.pan, -1.0f, 1.0f);
    // The gain covers dry and wet alike, so a muted layer's repeats fade with it, although its
    // delay lines keep being written.
    left = std::sqrt((1.0f - p) * 0.5f) * (r.space * wetLeft + left) * r.gain;
    right = std::sqrt((1.0f + p) * 0.5f) * (r.space * wetRight + right) * r.gain;
}

} // namespace orbek::nesko
