/*
 * Holds the one table of per-layer float settings, each row tying a name, range and default to the
 * byte offset of its field in Layer. field() in the header turns a row back into a reference, so
 * callers can loop over the settings without naming them.
 */
#include "model/Ranges.h"

namespace orbek::nesko {

const FloatSpecs& layerSpecs()
{
    // Each offset must belong to a float member, since field() reads it as one. A row left out
    // would still compile: the array's last entry would be zeros with a null name.
    static const FloatSpecs specs = {{
        {"volume", 0.0f, 1.0f, 0.7f, offsetof(Layer, volume)},
        {"pan", -1.0f, 1.0f, 0.0f, offsetof(Layer, pan)},
        {"balance", -1.0f, 1.0f, 0.0f, offsetof(Layer, balance)},
        {"transpose", -24.0f, 24.0f, 0.0f, offsetof(Layer, transpose)},
        {"cutoff", 20.0f, 20000.0f, 12000.0f, offsetof(Layer, cutoff)},
        {"resonance", 0.0f, 1.0f, 0.2f, offsetof(Layer, resonance)},
        {"highpass", 20.0f, 10000.0f, 20.0f, offsetof(Layer, highpass)},
        {"drive", 0.0f, 1.0f, 0.0f, offsetof(Layer, drive)},
        {"envAmount", -1.0f, 1.0f, 0.0f, offsetof(Layer, envAmount)},
        {"lfoAmount", 0.0f, 1.0f, 0.0f, offsetof(Layer, lfoAmount)},
        {"lfoRate", 0.01f, 20.0f, 0.2f, offsetof(Layer, lfoRate)},
        {"attack", 0.001f, 10.0f, 0.02f, offsetof(Layer, attack)},
        {"decay", 0.001f, 10.0f, 0.4f, offsetof(Layer, decay)},
        {"sustain", 0.0f, 1.0f, 0.5f, offsetof(Layer, sustain)},
        {"release", 0.001f, 20.0f, 0.8f, offsetof(Layer, release)},
        {"cross", 0.0f, 1.0f, 0.0f, offsetof(Layer, cross)},
        {"tone", 100.0f, 18000.0f, 6000.0f, offsetof(Layer, tone)},
        {"delayMod", 0.0f, 0.3f, 0.0f, offsetof(Layer, delayMod)},
        {"reverb", 0.0f, 1.0f, 0.0f, offsetof(Layer, reverb)},
        {"reverbDecay", 0.0f, 1.0f, 0.65f, offsetof(Layer, reverbDecay)},
    }};
    return specs;
}

} // namespace orbek::nesko
