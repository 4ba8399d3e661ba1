#include "engine/Ranges.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace orbek::nesko {

namespace {

template <class Record>
struct Setting {
    float Record::*field;
    float min, max;
};

constexpr Setting<Config> globalSettings[] = {
    {&Config::tempo, 30.0f, 300.0f},
    {&Config::master, -48.0f, 6.0f},
    {&Config::movement, 0.0f, 1.0f},
    {&Config::brightness, -3.0f, 3.0f},
    {&Config::space, 0.0f, 1.0f},
    {&Config::morph, 0.0f, 1.0f},
};

constexpr Setting<Delay> tapSettings[] = {
    {&Delay::time, 0.03125f, 3000.0f},
    {&Delay::level, 0.0f, 1.0f},
    {&Delay::pan, -1.0f, 1.0f},
    {&Delay::feedback, 0.0f, 1.08f},
};

constexpr Setting<Lane> laneSettings[] = {
    {&Lane::beats, 0.03125f, 8.0f},
    {&Lane::smooth, 0.0f, 1.0f},
};

// Step values by lane: pitch in semitones, level 0-1, the others -1..+1.
constexpr float laneValueMin[laneCount] = {-24.0f, 0.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
constexpr float laneValueMax[laneCount] = {24.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
constexpr float durationMin = 0.125f, durationMax = 8.0f;

// The incoming value within min..max; a value that is not finite is replaced by
// the last one, or by the default when the last is not finite either.
float hold(float incoming, float last, float def, float min, float max)
{
    if (!std::isfinite(incoming)) incoming = std::isfinite(last) ? last : def;
    return std::clamp(incoming, min, max);
}

template <class Record, size_t N>
void holdAll(const Setting<Record> (&settings)[N], Record& held, const Record& last, const Record& def)
{
    for (const Setting<Record>& s : settings)
        held.*s.field = hold(held.*s.field, last.*s.field, def.*s.field, s.min, s.max);
}

void holdLayer(Layer& held, const Layer& last, const Layer& def)
{
    for (const FloatSpec& setting : layerSpecs())
        field(held, setting) = hold(field(held, setting), field(last, setting), setting.def, setting.min, setting.max);
    for (int k = 0; k < 3; ++k) holdAll(tapSettings, held.delays[k], last.delays[k], def.delays[k]);
    for (int j = 0; j < laneCount; ++j) {
        Lane& lane = held.lanes[j];
        const Lane& was = last.lanes[j];
        const Lane& fresh = def.lanes[j];
        holdAll(laneSettings, lane, was, fresh);
        for (int k = 0; k < steps; ++k) {
            lane.values[k] = hold(lane.values[k], was.values[k], fresh.values[k], laneValueMin[j], laneValueMax[j]);
            lane.durations[k] = hold(lane.durations[k], was.durations[k], fresh.durations[k], durationMin, durationMax);
        }
    }
}

} // namespace

const Config& defaultPerformance()
{
    static const Config performance;
    return performance;
}

void holdToRanges(Config& held, const Config& incoming)
{
    const Config last = held;
    held = incoming;
    const Config& def = defaultPerformance();
    holdAll(globalSettings, held, last, def);
    for (int i = 0; i < 4; ++i) holdLayer(held.layers[i], last.layers[i], def.layers[i]);
}

} // namespace orbek::nesko
