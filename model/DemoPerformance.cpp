// The demonstration performance: four factory tones whose pitch, level, timbre
// and pan lanes loop at different lengths, so the layers drift against each other.
#include "model/Performances.h"

#include <cmath>

namespace orbek::nesko {

namespace {

constexpr int demoTones[4] = {7, 4, 12, 6};

void demoLanes(Layer& layer, int n)
{
    static const float chord[4] = {0, 7, 12, 4};
    Lane& pitch = layer.lanes[lanePitch];
    Lane& level = layer.lanes[laneLevel];
    Lane& timbre = layer.lanes[laneTimbre];
    Lane& pan = layer.lanes[lanePan];
    pitch.length = 7 + n;
    pitch.beats = 0.5f;
    timbre.length = 9 + n;
    timbre.beats = 0.25f;
    pan.length = 11 + n;
    const float phase = static_cast<float>(n);
    for (int k = 0; k < steps; ++k) {
        const float step = static_cast<float>(k);
        pitch.values[k] = chord[k % 4];
        level.values[k] = k % 3 == 0 ? 0.55f : 1.0f;
        timbre.values[k] = 0.45f * std::sin(0.7f * step + phase);
        pan.values[k] = 0.6f * std::sin(0.5f * step + phase);
    }
}

} // namespace

Config makeDemoPerformance()
{
    Config config;
    for (int n = 0; n < 4; ++n) {
        Layer& layer = config.layers[n];
        loadFactoryTone(layer, demoTones[n]);
        layer.volume = 0.4f;
        layer.delays[0].level = 0.25f;
        layer.delays[1].level = 0.2f;
        layer.reverb = 0.22f;
        layer.filter = 1;
        layer.motion = 1;
        demoLanes(layer, n);
    }
    config.run = 1;
    return config;
}

} // namespace orbek::nesko
