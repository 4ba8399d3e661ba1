// Sleep (see Rack::restLevel): when a quiet layer falls asleep and when it
// wakes; the layers that stay asleep through a chunk, moved side by side; and
// those that sleep through the rest of a render call, whose clocks move once,
// at its end.
#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/LfoClock.h"
#include "engine/Rack.h"

namespace orbek::nesko {

namespace {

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

// The most one pass through a layer's feedback loop can amplify: the largest
// tap feedback (smoothed value or setting, with the lane's share), the
// cross-feed's weights, and the DC blocker's gain at its peak; the tone
// low-pass and the saturators only lower it.
float loopGain(const Rack::Runtime& r, const Layer& layer, float laneFeedback, float dcPole)
{
    float feedback = 0.0f;
    for (int k = 0; k < 3; ++k)
        feedback = std::max(feedback, std::clamp(laneFeedback + std::max(r.tapFeedback[k], layer.delays[k].feedback),
                                                 0.0f, Rack::maxFeedback));
    const float cross = std::max(std::fabs(r.cross), std::fabs(layer.cross));
    const float mixing = std::max(std::fabs(1.0f - cross) + cross, 1.0f);
    return feedback * mixing * (2.0f / (1.0f + dcPole));
}

} // namespace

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

// What renderLayer() does for layers that stay asleep, with the engines' walks
// and the LFO clocks (chains of sums that wait on nothing else) side by side.
void Rack::renderSleepers(const bool (&dozing)[4], const Targets (&t)[4], int frames)
{
    Engine* quiet[4];
    int count = 0;
    for (int i = 0; i < 4; ++i)
        if (dozing[i]) quiet[count++] = engines[i].get();
    if (count == 0) return;
    Engine::skipSilent(quiet, count, frames);
    int which[4];
    float step[4];
    int clocks = 0;
    chunkPlan.full = false;
    chunkPlan.leaveClock = true;
    for (int i = 0; i < 4; ++i) {
        if (!dozing[i]) continue;
        plan(i, t[i], frames, chunkPlan);
        if (chunkPlan.clockLeft) {
            which[clocks] = i;
            step[clocks++] = t[i].lfoStep;
        }
        runtime[i].write = (runtime[i].write + frames) % delayLength;
    }
    chunkPlan.full = true;
    chunkPlan.leaveClock = false;
    advanceClocks(which, step, clocks, frames);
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

} // namespace orbek::nesko
