/*
 * Takes over a new performance while keeping unusable numbers out of it. The incoming settings are
 * copied whole, then tables of field pointers and limits drive one pass over the globals and one
 * over each layer with its taps, lanes and steps. Every float passes through the same rule, which
 * sees the new value, the previous one and the default.
 */
#include "engine/Ranges.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace orbek::nesko {

namespace {

// The incoming value within min..max; a value that is not finite is replaced by
// the last one, or by the default when the last is not finite either.
float hold(float incoming, float last, float def, float min, float max)
{
    // This must come before the clamp, which would let NaN through because every comparison with
    // it is false. The replacement is clamped as well.
    if (!std::isfinite(incoming)) incoming = std::isfinite(last) ? last : def;
    return std::clamp(incoming, min, max);
}

template <class Record, size_t N>
void holdAll(const FieldSpec<Record> (&settings)[N], Record& held, const Record& last, const Record& def)
{
    for (const FieldSpec<Record>& s : settings)
        held.*s.field = hold(held.*s.field, last.*s.field, def.*s.field, s.min, s.max);
}

void holdGlobals(Config& held, const Config& last, const Config& def)
{
    // Some rows may carry no field; following a null member pointer would be undefined.
    for (const GlobalSpec& s : globalSpecs)
        if (s.field != nullptr) held.*s.field = hold(held.*s.field, last.*s.field, def.*s.field, s.min, s.max);
}

void holdLayer(Layer& held, const Layer& last, const Layer& def)
{
    // These rows carry their own default, so `def` serves only the taps and lanes below.
    for (const FloatSpec& setting : layerSpecs())
        field(held, setting) = hold(field(held, setting), field(last, setting), setting.def, setting.min, setting.max);
    for (int k = 0; k < 3; ++k) holdAll(tapSpecs, held.delays[k], last.delays[k], def.delays[k]);
    for (int j = 0; j < laneCount; ++j) {
        Lane& lane = held.lanes[j];
        const Lane& was = last.lanes[j];
        const Lane& fresh = def.lanes[j];
        holdAll(laneSpecs, lane, was, fresh);
        // Value limits differ from lane to lane, while all lanes share one duration range.
        for (int k = 0; k < steps; ++k) {
            lane.values[k] = hold(lane.values[k], was.values[k], fresh.values[k], stepValues[j].min, stepValues[j].max);
            lane.durations[k] =
                hold(lane.durations[k], was.durations[k], fresh.durations[k], stepDurations.min, stepDurations.max);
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
    // The copy must be taken before the assignment, which overwrites the only record of the
    // previous values.
    const Config last = held;
    held = incoming;
    const Config& def = defaultPerformance();
    holdGlobals(held, last, def);
    for (int i = 0; i < 4; ++i) holdLayer(held.layers[i], last.layers[i], def.layers[i]);
}

} // namespace orbek::nesko
