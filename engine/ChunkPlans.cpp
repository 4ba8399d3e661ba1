// One layer's per-frame chain: filter envelope and LFO, drive, high-pass, the
// state-variable filter, three cross-fed delay taps, then level and pan.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/Engine.h"
#include "engine/Follow.h"
#include "engine/Rack.h"
#include "engine/Tanh.h"

namespace orbek::nesko {

namespace {

constexpr float twoPi = 6.283185307179586f;
constexpr double pi = 3.14159265358979323846;
constexpr float maxFeedback = 1.08f;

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

// Drive, high-pass and one or two filter sections for both sides, blended with
// the dry input by the smoothed filter switch. The two sides are independent
// chains, written side by side so the processor can overlap them.
void filterPair(float& left, float& right, Rack::Runtime& r, int type, bool steep, float drive, float mix,
                const Svf::Tuning& hp, const Svf::Tuning& main)
{
    float inL = left, inR = right;
    if (drive > 1e-4f) {
        const float pre = 12.0f * drive + 1.0f, post = 1.0f / (2.0f * drive + 1.0f);
        inL = saturate(pre * left) * post;
        inR = saturate(pre * right) * post;
    }
    double vL = r.filters[4].process(inL, hp, Svf::highPass);
    double vR = r.filters[5].process(inR, hp, Svf::highPass);
    vL = r.filters[0].process(vL, main, type);
    vR = r.filters[2].process(vR, main, type);
    if (steep) {
        vL = r.filters[1].process(vL, main, type);
        vR = r.filters[3].process(vR, main, type);
    }
    const float yL = 12.0f * saturate(static_cast<float>(vL) * (1.0f / 12.0f));
    const float yR = 12.0f * saturate(static_cast<float>(vR) * (1.0f / 12.0f));
    left += (yL - left) * mix;
    right += (yR - right) * mix;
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

// Both sides of one tap at a fractional position, interpolated linearly.
void readTap(const std::vector<float> (&lines)[2], double position, float (&out)[2])
{
    const int length = static_cast<int>(lines[0].size());
    const int i0 = static_cast<int>(position);
    const int i1 = i0 + 1 < length ? i0 + 1 : 0;
    const float frac = static_cast<float>(position - i0);
    const float* left = lines[0].data();
    const float* right = lines[1].data();
    out[0] = left[i0] + (left[i1] - left[i0]) * frac;
    out[1] = right[i0] + (right[i1] - right[i0]) * frac;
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

// The write into the six lines (line n = tap k x 2 + side). Each line hears its
// own tap and the opposite side of the tap before it, through the feedback tone
// low-pass and DC blocker, and saturates at the write point.
#if defined(ZANDRIMO_FLOAT_QUADS)
void feedLines(Rack::Runtime& r, const float (&out)[3][2], const float (&amount)[3], float cross, float g, float pole,
               float left, float right)
{
    // Lines 0-3 in the first quad, lines 4-5 in the low half of the second. The
    // states are loaded and stored whole, in the same pieces, so each load is
    // served straight from the last frame's store.
    const auto load = [](const float (&from)[6], Quad (&to)[2]) {
        to[1] = Quad{};
        std::memcpy(&to[0], from, 4 * sizeof(float));
        std::memcpy(&to[1], from + 4, 2 * sizeof(float));
    };
    const auto store = [](const Quad (&from)[2], float (&to)[6]) {
        std::memcpy(to, &from[0], 4 * sizeof(float));
        std::memcpy(to + 4, &from[1], 2 * sizeof(float));
    };
    const Quad own[2] = {Quad{out[0][0], out[0][1], out[1][0], out[1][1]}, Quad{out[2][0], out[2][1], 0.0f, 0.0f}};
    const Quad other[2] = {Quad{out[2][1], out[2][0], out[0][1], out[0][0]}, Quad{out[1][1], out[1][0], 0.0f, 0.0f}};
    const Quad gain[2] = {Quad{amount[0], amount[0], amount[1], amount[1]}, Quad{amount[2], amount[2], 0.0f, 0.0f}};
    const Quad input = Quad{left, right, left, right};
    Quad tone[2], dcIn[2], dc[2];
    load(r.toneState, tone);
    load(r.dcInput, dcIn);
    load(r.dcState, dc);
    const Quad c = splat(cross);
    Quad written[2];
    for (int h = 0; h < 2; ++h) {
        const Quad mix = (splat(1.0f) - c) * own[h] + c * other[h];
        tone[h] += (mix - tone[h]) * splat(g);
        dc[h] = dc[h] * splat(pole) + (tone[h] - dcIn[h]);
        dcIn[h] = tone[h];
        written[h] = saturate(dc[h] * gain[h] + input);
    }
    store(tone, r.toneState);
    store(dcIn, r.dcInput);
    store(dc, r.dcState);
    for (int n = 0; n < 6; ++n) r.delays[n / 2][n % 2][r.write] = written[n / 4][n % 4];
}
#else
void feedLines(Rack::Runtime& r, const float (&out)[3][2], const float (&amount)[3], float cross, float g, float pole,
               float left, float right)
{
    const float c = cross;
    const float input[2] = {left, right};
    for (int k = 0; k < 3; ++k) {
        const int before = (k + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            const int n = k * 2 + side;
            const float mix = (1.0f - c) * out[k][side] + c * out[before][1 - side];
            r.toneState[n] += (mix - r.toneState[n]) * g;
            r.dcState[n] = r.dcState[n] * pole + (r.toneState[n] - r.dcInput[n]);
            r.dcInput[n] = r.toneState[n];
            r.delays[k][side][r.write] = saturate(r.dcState[n] * amount[k] + input[side]);
        }
    }
}
#endif

// How long the delay lines have held nothing louder than the rest level, or
// nothing at all: counted at each write, up to the line length. A write that is
// not a number counts as loud.
void countQuietWrite(Rack::Runtime& r, int length)
{
    bool quiet = true, silent = true;
    for (auto& tap : r.delays)
        for (auto& line : tap) {
            const float v = line[r.write];
            quiet = quiet && std::fabs(v) <= Rack::restLevel;
            silent = silent && v == 0.0f;
        }
    r.sleep.quietWrites = quiet ? std::min(r.sleep.quietWrites + 1, length) : 0;
    r.sleep.silentWrites = silent ? std::min(r.sleep.silentWrites + 1, length) : 0;
}

// Whether the filter states and the feedback tone and DC states are all within
// ±level (never for a state that is not a number).
bool statesWithin(const Rack::Runtime& r, double level)
{
    bool within = true;
    for (const Svf& f : r.filters) within = within && std::fabs(f.ic1eq) <= level && std::fabs(f.ic2eq) <= level;
    for (int n = 0; n < 6; ++n)
        within = within && std::fabs(r.toneState[n]) <= level && std::fabs(r.dcInput[n]) <= level
                 && std::fabs(r.dcState[n]) <= level;
    return within;
}

// follow() over a chunk in which no step starts at the target or stalls short
// of it, so every step keeps its sum: the sums alone, with no choice between
// sum and target in the recurrence (compiled as a conditional move, that
// choice made each step half again as long to wait on). False where some step
// would have chosen, having changed nothing but `out`.
bool followFree(float& value, float target, float coeff, int frames, float* out)
{
    float v = value;
    bool free = true;
    for (int n = 0; n < frames; ++n) {
        const float next = v + (target - v) * coeff;
        free = free & (v != target) & (next != v);
        if (out) out[n] = next;
        v = next;
    }
    if (free) value = v;
    return free;
}

// A smoother with a target that holds for the chunk, frame by frame into `out`
// (when given). At its target it stays there, which spares the frames their
// steps; it then says so (held), and every frame has the same value, written to
// frame 0 alone for readers that then read frame 0 alone (`first`).
bool glide(float& value, float target, float coeff, int frames, float* out, bool first = false)
{
    if (value == target) {
        if (out) std::fill(out, out + (first ? 1 : frames), value);
        return true;
    }
    if (followFree(value, target, coeff, frames, out)) return false;
    float v = value;   // in a register, not reloaded after each store to out
    for (int n = 0; n < frames; ++n) {
        v = follow(v, target, coeff);
        if (out) out[n] = v;
    }
    value = v;
    return false;
}

// glide() into an array whose readers read frame 0 alone while the value holds.
bool glideFirst(float& value, float target, float coeff, int frames, float* out)
{
    return glide(value, target, coeff, frames, out, true);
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

// The read position `span` frames behind write point `w`, within the line;
// `behind` and `from` are what it came from: w - span and that after the wrap.
double readPosition(int w, double span, double length, double& behind, double& from)
{
    behind = w - span;
    from = behind < 0.0 ? behind + length : behind;
    return from >= 0.0 && from < length ? from : 0.0;
}

// readPositions() of one span where every frame's position is frame 0's plus
// its frame number, exactly: the write point does not wrap, and the last
// frame's differences (w - span, and the wrap's sum) lie in frame 0's binades.
// Within one binade whose step is at most 1/4, the rounded value of x + n is
// the rounded value of x plus n for whole n. False, having filled nothing,
// where that does not hold.
bool readsInStep(int write, double span, int delayLength, int frames, double* position)
{
    if (frames < 2 || write + frames > delayLength) return false;
    const double length = delayLength;
    double behind[2], from[2];
    const double first = readPosition(write, span, length, behind[0], from[0]);
    const double last = readPosition(write + frames - 1, span, length, behind[1], from[1]);
    const auto binade = [](double x) {   // sign and exponent
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits >> 52;
    };
    constexpr uint64_t widest = 1023 + 50;   // below 2^51, where the step is at most 1/4
    const bool step = binade(behind[0]) == binade(behind[1]) && binade(from[0]) == binade(from[1])
                      && binade(std::fabs(behind[0])) <= widest && binade(from[0]) <= widest;
    if (!step || first != from[0] || last != from[1]) return false;   // or some frame reads outside the line
    for (int n = 0; n < frames; ++n) position[n] = first + n;
    return true;
}

// The read position `span` frames behind each write point of a chunk (from
// `write` on, wrapping at the line's end), within the line (a position that is
// not a number reads at 0); `held`: one span, span[0], for every frame.
template <bool held>
void readPositions(int write, const double* span, int delayLength, int frames, double* position)
{
    const double length = delayLength;
    if (held && readsInStep(write, span[0], delayLength, frames, position)) return;
    int n = 0;
#if defined(__GNUC__)
    // Two frames at a time, the same comparisons and sums in each lane.
    using Doubles = double __attribute__((vector_size(16)));
    using Mask = long long __attribute__((vector_size(16)));
    const Doubles zero = {0.0, 0.0}, lengths = {length, length}, two = {2.0, 2.0};
    Doubles next = {static_cast<double>(write), static_cast<double>(write) + 1.0};   // whole numbers: exact
    for (; n + 2 <= frames; n += 2) {
        const Doubles w = next >= lengths ? next - lengths : next;
        next += two;
        Doubles s = {span[0], span[0]};
        if (!held) std::memcpy(&s, span + n, sizeof s);
        const Doubles behind = w - s;
        const Doubles wrapped = behind < zero ? behind + lengths : behind;
        const Mask within = (wrapped >= zero) & (wrapped < lengths);
        const Doubles at = within ? wrapped : zero;
        std::memcpy(position + n, &at, sizeof at);
    }
#endif
    for (; n < frames; ++n) {
        const int w = write + n < delayLength ? write + n : write + n - delayLength;
        double behind, from;
        position[n] = readPosition(w, span[held ? 0 : n], length, behind, from);
    }
}

// The LFO phase, kept in 0..1: the fraction of phase + step. A phase and step
// below 1 sum to less than 2, where dropping the integer part is exact.
float wrapPhase(float phase)
{
    if (phase >= 0.0f && phase < 2.0f) return phase < 1.0f ? phase : phase - 1.0f;
    return phase - std::floor(phase);
}

// Whether steps of wrapPhase() from `phase` that add up to `sum` wrapped none:
// from a phase in [0, 1) steps of no less than zero only grow it, so when the
// last sum is still below 1 no sum wrapped, and wrapPhase() left each as it was.
// The LFO's phase step per frame: targets() and the clocks of layers that slept
// through a call take the same one.
float lfoStep(const Layer& layer, double rate)
{
    return layer.lfoRate / static_cast<float>(rate);
}

bool noWrap(float phase, float step, float sum)
{
    return phase >= 0.0f && step >= 0.0f && sum < 1.0f;
}

// The LFO phase after `frames` steps of wrapPhase().
float clockAfter(float phase, float step, int frames)
{
    float sum = phase;
    for (int n = 0; n < frames; ++n) sum += step;
    if (noWrap(phase, step, sum)) return sum;
    for (int n = 0; n < frames; ++n) phase = wrapPhase(phase + step);
    return phase;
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

// The most one pass through a layer's feedback loop can amplify: the largest
// tap feedback (smoothed value or setting, with the lane's share), the
// cross-feed's weights, and the DC blocker's gain at its peak; the tone
// low-pass and the saturators only lower it.
float loopGain(const Rack::Runtime& r, const Layer& layer, float laneFeedback, float dcPole)
{
    float feedback = 0.0f;
    for (int k = 0; k < 3; ++k)
        feedback = std::max(feedback, std::clamp(laneFeedback + std::max(r.tapFeedback[k], layer.delays[k].feedback),
                                                 0.0f, maxFeedback));
    const float cross = std::max(std::fabs(r.cross), std::fabs(layer.cross));
    const float mixing = std::max(std::fabs(1.0f - cross) + cross, 1.0f);
    return feedback * mixing * (2.0f / (1.0f + dcPole));
}

} // namespace


// A dozing layer (asleep, its engine silent, staying asleep) whose lanes hold
// and whose chain is at rest keeps all three through the rest of a render call:
// no MIDI reaches its engine within a call (nor may active sensing release
// notes), so its targets hold, and each chunk's plan moves nothing but the
// LFO clock (planAtRest). Its engine's clocks, LFO clock and write point move
// once, at the call's end (settleSleep), by the frames of every chunk it slept.
bool Rack::sleepsThrough(int i, const Targets& t)
{
    return shortcuts.renderAhead && shortcuts.skipRest && !shortcuts.frameByFrame && !sensing && lanesHold(i)
           && chainAtRest(runtime[i], config.layers[i], t);
}

void Rack::settleSleep()
{
    for (int first = 0; first < 4; ++first) {
        const int frames = owedFrames[first];
        if (frames == 0) continue;
        // The layers that owe as many frames, side by side.
        Engine* quiet[4];
        int which[4];
        float step[4];
        int count = 0;
        for (int i = first; i < 4; ++i) {
            if (owedFrames[i] != frames) continue;
            quiet[count] = engines[i].get();
            which[count] = i;
            step[count++] = lfoStep(config.layers[i], rate);
            runtime[i].write = static_cast<int>((runtime[i].write + static_cast<int64_t>(frames)) % delayLength);
            restPlans += static_cast<uint64_t>(owedChunks[i]);
            sleptThrough += static_cast<uint64_t>(owedChunks[i]);
            owedFrames[i] = owedChunks[i] = 0;
        }
        Engine::skipSilent(quiet, count, frames);
        advanceClocks(which, step, count, frames);
    }
}

void Rack::sleepIfQuiet(int i, const Targets& t)
{
    Runtime& r = runtime[i];
    if (!shortcuts.skipQuietLayers || !engines[i]->silent()) return;
    const float gain = loopGain(r, config.layers[i], t.laneFeedback, dcPole);
    r.sleep.exact = r.sleep.silentWrites >= delayLength && statesWithin(r, 0.0);
    r.sleep.asleep = r.sleep.exact
                     || (r.sleep.quietWrites >= delayLength && statesWithin(r, restLevel) && gain <= restFeedback);
}

bool Rack::staysAsleep(int i, const Targets& t) const
{
    const Runtime& r = runtime[i];
    return shortcuts.skipQuietLayers
           && (r.sleep.exact || loopGain(r, config.layers[i], t.laneFeedback, dcPole) <= restFeedback);
}

namespace {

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

void Rack::chain(int i, float& left, float& right)
{
    Plan p;
    plan(i, targets(i), 1, p);
    sound(i, p, 0, left, right);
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

void Rack::advanceClocks(const int* which, const float* step, int count, int frames)
{
    constexpr int together = 4;
    for (int first = 0; first < count; first += together) {
        const int group = std::min(count - first, together);
        float phase[together] = {}, steps[together] = {};
        for (int j = 0; j < group; ++j) {
            phase[j] = runtime[which[first + j]].lfoPhase;
            steps[j] = step[first + j];
        }
        float sum[together];
        std::copy(phase, phase + together, sum);
        for (int n = 0; n < frames; ++n)
            for (int j = 0; j < together; ++j) sum[j] += steps[j];
        // Where a sum may have wrapped the clocks run again, wrapping.
        bool wrapped = false;
        for (int j = 0; j < together; ++j) wrapped |= !noWrap(phase[j], steps[j], sum[j]);
        if (wrapped) {
            for (int n = 0; n < frames; ++n)
                for (int j = 0; j < together; ++j) phase[j] = wrapPhase(phase[j] + steps[j]);
        } else {
            std::copy(sum, sum + together, phase);
        }
        for (int j = 0; j < group; ++j) runtime[which[first + j]].lfoPhase = phase[j];
    }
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

// The signal through one frame of the planned chain: filter, the delay taps
// (read, cross-fed write, panned sum), then gain and equal-power pan of dry plus wet.
void Rack::sound(int i, const Plan& p, int n, float& left, float& right)
{
    Runtime& r = runtime[i];
    const Layer& layer = config.layers[i];
    if (p.filter[n])
        filterPair(left, right, r, layer.type, layer.slope == 1, p.drive[n], p.filterMix[n], p.highpass[n], p.main[n]);

    float out[3][2];   // [tap][side]
    for (int k = 0; k < 3; ++k) readTap(r.delays[k], p.position[k][n], out[k]);
    const float amount[3] = {p.feedback[0][n], p.feedback[1][n], p.feedback[2][n]};
    feedLines(r, out, amount, p.cross[n], p.toneCoeff[n], dcPole, left, right);
    countQuietWrite(r, delayLength);
    r.write = r.write + 1 < delayLength ? r.write + 1 : 0;

    float wetLeft = 0.0f, wetRight = 0.0f;
    for (int k = 0; k < 3; ++k) {
        wetLeft += p.wet[k][0][n] * out[k][0];
        wetRight += p.wet[k][1][n] * out[k][1];
    }
    left = p.panGain[0][n] * (p.space[n] * wetLeft + left) * p.gain[n];
    right = p.panGain[1][n] * (p.space[n] * wetRight + right) * p.gain[n];
}

} // namespace orbek::nesko
