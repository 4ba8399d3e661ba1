// Every field of two performances side by side: whether they are the same
// performance, and, for messages, where they differ first. Fields are compared
// one by one, never as bytes: Config has padding between its flags and floats.
#pragma once

#include "model/Ranges.h"

namespace orbek::nesko {

// Where a field lies: its name, and the layer, delay tap or lane, and patch
// byte or step it belongs to (-1 where it belongs to none).
struct FieldPlace {
    const char* name;
    int layer = -1;
    int part = -1;    // delay tap or lane
    int index = -1;   // patch byte or step
};

// Calls visit(place, a's value, b's value) for every field of a layer.
template <typename Visit>
void eachField(const Layer& a, const Layer& b, int layer, Visit&& visit)
{
    const auto* x = reinterpret_cast<const uint8_t*>(&a.patch);
    const auto* y = reinterpret_cast<const uint8_t*>(&b.patch);
    for (int i = 0; i < static_cast<int>(sizeof(CzPatch)); ++i) visit(FieldPlace{"patch", layer, -1, i}, x[i], y[i]);
    visit(FieldPlace{"program", layer}, a.program, b.program);
    visit(FieldPlace{"enabled", layer}, a.enabled, b.enabled);
    visit(FieldPlace{"solo", layer}, a.solo, b.solo);
    visit(FieldPlace{"filter", layer}, a.filter, b.filter);
    visit(FieldPlace{"type", layer}, a.type, b.type);
    visit(FieldPlace{"slope", layer}, a.slope, b.slope);
    for (const FloatSpec& setting : layerSpecs()) visit(FieldPlace{setting.name, layer}, field(a, setting), field(b, setting));
    for (int t = 0; t < 3; ++t) {
        const Delay &p = a.delays[t], &q = b.delays[t];
        visit(FieldPlace{"delay time", layer, t}, p.time, q.time);
        visit(FieldPlace{"delay level", layer, t}, p.level, q.level);
        visit(FieldPlace{"delay pan", layer, t}, p.pan, q.pan);
        visit(FieldPlace{"delay feedback", layer, t}, p.feedback, q.feedback);
        visit(FieldPlace{"delay sync", layer, t}, p.sync, q.sync);
    }
    visit(FieldPlace{"motion", layer}, a.motion, b.motion);
    for (int j = 0; j < laneCount; ++j) {
        const Lane &p = a.lanes[j], &q = b.lanes[j];
        visit(FieldPlace{"lane length", layer, j}, p.length, q.length);
        visit(FieldPlace{"lane mode", layer, j}, p.mode, q.mode);
        visit(FieldPlace{"lane beats", layer, j}, p.beats, q.beats);
        visit(FieldPlace{"lane smooth", layer, j}, p.smooth, q.smooth);
        for (int k = 0; k < steps; ++k) {
            visit(FieldPlace{"step value", layer, j, k}, p.values[k], q.values[k]);
            visit(FieldPlace{"step duration", layer, j, k}, p.durations[k], q.durations[k]);
        }
    }
}

// The same for every field of a performance: its four layers, then the globals.
template <typename Visit>
void eachField(const Config& a, const Config& b, Visit&& visit)
{
    for (int i = 0; i < 4; ++i) eachField(a.layers[i], b.layers[i], i, visit);
    visit(FieldPlace{"tempo"}, a.tempo, b.tempo);
    visit(FieldPlace{"master"}, a.master, b.master);
    visit(FieldPlace{"movement"}, a.movement, b.movement);
    visit(FieldPlace{"brightness"}, a.brightness, b.brightness);
    visit(FieldPlace{"space"}, a.space, b.space);
    visit(FieldPlace{"morph"}, a.morph, b.morph);
    visit(FieldPlace{"sync"}, a.sync, b.sync);
    visit(FieldPlace{"voices"}, a.voices, b.voices);
    visit(FieldPlace{"run"}, a.run, b.run);
}

bool sameLayer(const Layer& a, const Layer& b);
bool samePerformance(const Config& a, const Config& b);

} // namespace orbek::nesko
