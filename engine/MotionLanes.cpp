// The control step: motion lanes on their own clocks and the motion values the
// engines apply to their sounding voices. Runs once per 32 frames.
#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Follow.h"
#include "engine/LaneStep.h"
#include "engine/Rack.h"

namespace orbek::nesko {

namespace {

// A runaway clock (tiny durations) catches up at most this many steps per control step.
constexpr int maxStepsPerControl = 64;

// Where lane j's output heads from step `index`: the step's value while motion
// is on, else the lane's rest value.
float laneTarget(const Layer& settings, int j, int index)
{
    return settings.motion ? settings.lanes[j].values[index] : (j == laneLevel ? 1.0f : 0.0f);
}

// Lane j on one of its steps, at that step's target: while its position holds
// still (no motion running), control steps leave its output where it is. No
// early exits: a lane off its steps reads step 0's value (and does not hold).
bool laneHolds(const Layer& settings, const Rack::Runtime& r, int j)
{
    const int index = r.laneIndex[j];
    const bool onStep = index >= 0 && index < laneLength(settings.lanes[j].length);
    return onStep & (r.laneOutput[j] == laneTarget(settings, j, onStep ? index : 0));
}

// A lane that holds (no motion running) with its glide coefficient kept for
// its smooth and step length: its step changes nothing but the step it reports.
bool laneAtRest(const Layer& settings, const Rack::Runtime& r, int j, int frames)
{
    return laneHolds(settings, r, j) & (r.kept.glideSmooth[j] == settings.lanes[j].smooth)
           & (r.kept.glideFrames[j] == frames);
}

// laneAtRest() of every lane of a layer, looked at together.
bool lanesAtRest(const Layer& settings, const Rack::Runtime& r, int frames)
{
    bool rest = true;
    for (int j = 0; j < laneCount; ++j) rest = rest & laneAtRest(settings, r, j, frames);
    return rest;
}

} // namespace

void Rack::control(int frames)
{
    const float mv = config.movement;
    if (frames != balanceFrames) {
        balanceFrames = frames;
        balanceCoeff = static_cast<float>(-std::expm1(-frames / (0.015 * rate)));
    }
    for (int i = 0; i < 4; ++i) {
        const Layer& layer = config.layers[i];
        Runtime& r = runtime[i];
        const bool still = shortcuts.skipRest && !(layer.motion && running);
        if (still && lanesAtRest(layer, r, frames)) {
            std::copy(r.laneIndex, r.laneIndex + laneCount, laneStep[i]);
        } else {
            for (int j = 0; j < laneCount; ++j) {
                if (still && laneAtRest(layer, r, j, frames))
                    laneStep[i][j] = r.laneIndex[j];
                else
                    lane(i, j, frames);
            }
        }
        Engine& engine = *engines[i];
        engine.motionPitch = r.laneOutput[lanePitch] * mv + layer.transpose;
        engine.motionTimbre = r.laneOutput[laneTimbre] * mv;
        r.balance = follow(r.balance, layer.balance, balanceCoeff);
        engine.lineBalance = r.balance;
    }
}

// Lanes that hold still on a step at its value, and a balance at its target,
// keep every later control step's motion values where they are; the engine
// must hold those values already (a new performance may not have reached it).
bool Rack::motionHolds(int i) const
{
    const Layer& layer = config.layers[i];
    const Runtime& r = runtime[i];
    if (layer.motion && running) return false;
    if (!laneHolds(layer, r, lanePitch) || !laneHolds(layer, r, laneTimbre)) return false;
    const float mv = config.movement;
    const Engine& engine = *engines[i];
    return engine.motionPitch == r.laneOutput[lanePitch] * mv + layer.transpose
           && engine.motionTimbre == r.laneOutput[laneTimbre] * mv && r.balance == layer.balance
           && engine.lineBalance == r.balance;
}

bool Rack::lanesHold(int i) const
{
    const Layer& layer = config.layers[i];
    const Runtime& r = runtime[i];
    if (layer.motion && running) return false;
    for (int j = 0; j < laneCount; ++j)
        if (!laneHolds(layer, r, j)) return false;
    return true;
}

void Rack::lane(int layer, int j, int frames)
{
    const Layer& settings = config.layers[layer];
    const Lane& lane = settings.lanes[j];
    Runtime& r = runtime[layer];
    const int m = laneLength(lane.length);
    // Almost always already a step of the lane: the division, a third of this
    // function's time, only when it is not.
    int index = r.laneIndex[j];
    if (index < 0 || index >= m) {
        index %= m;
        if (index < 0) index += m;
    }

    if (settings.motion && running) {
        double& position = r.lanePosition[j];
        position += static_cast<double>(config.tempo) * frames / (rate * 60.0);
        for (int n = 0; n < maxStepsPerControl; ++n) {
            const double length = static_cast<double>(lane.durations[index]) * lane.beats;
            if (position < length) break;
            position -= length;
            index = laneNext(index, m, lane.mode, r.laneDirection[j], r.seed);
        }
    }
    r.laneIndex[j] = index;

    const float target = laneTarget(settings, j, index);
    if (lane.smooth != r.kept.glideSmooth[j] || frames != r.kept.glideFrames[j]) {
        r.kept.glideSmooth[j] = lane.smooth;
        r.kept.glideFrames[j] = frames;
        const double glide = std::max(lane.smooth, 0.0f) * 0.5 + 0.001;
        r.kept.glideCoeff[j] = static_cast<float>(-std::expm1(-frames / (glide * rate)));
    }
    r.laneOutput[j] = follow(r.laneOutput[j], target, r.kept.glideCoeff[j]);
    laneStep[layer][j] = index;
}

} // namespace orbek::nesko
