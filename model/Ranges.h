// The range of every float a performance holds, in one table: the host
// parameters are made from it, the state reader checks against it, the rack
// holds what it plays to it and the editor's controls span it.
#pragma once

#include <array>
#include <cstddef>

#include "model/Config.h"

namespace orbek::nesko {

// The lowest and highest value a setting may take.
struct Span {
    float min;
    float max;
};

// One global host parameter, in host order. `def` is the parameter's own
// default: "master" starts at 0 dB, while a bare Config holds -12. "voices" and
// "run" are whole numbers in a Config and have no float field.
struct GlobalSpec {
    const char* name;
    float min;
    float max;
    float def;
    float Config::*field;
};

inline constexpr GlobalSpec globalSpecs[8] = {
    {"tempo", 30.0f, 300.0f, 124.0f, &Config::tempo},
    {"master", -48.0f, 6.0f, 0.0f, &Config::master},
    {"movement", 0.0f, 1.0f, 1.0f, &Config::movement},
    {"brightness", -3.0f, 3.0f, 0.0f, &Config::brightness},
    {"space", 0.0f, 1.0f, 1.0f, &Config::space},
    {"morph", 0.0f, 1.0f, 0.5f, &Config::morph},
    {"voices", 1.0f, 64.0f, 16.0f, nullptr},
    {"run", 0.0f, 1.0f, 0.0f, nullptr},
};

// A float field of a delay tap or a lane, by name.
template <class Record>
struct FieldSpec {
    const char* name;
    float Record::*field;
    float min;
    float max;
};

// The four host parameters of each delay tap, in host order. A synced tap's
// time is in beats, so the shortest time is the shortest beat.
inline constexpr FieldSpec<Delay> tapSpecs[4] = {
    {"time", &Delay::time, 0.03125f, 3000.0f},
    {"level", &Delay::level, 0.0f, 1.0f},
    {"pan", &Delay::pan, -1.0f, 1.0f},
    {"feedback", &Delay::feedback, 0.0f, 1.08f},
};

inline constexpr FieldSpec<Lane> laneBeats = {"beats", &Lane::beats, 0.03125f, 8.0f};
inline constexpr FieldSpec<Lane> laneSmooth = {"smooth", &Lane::smooth, 0.0f, 1.0f};
inline constexpr FieldSpec<Lane> laneSpecs[2] = {laneBeats, laneSmooth};

// Step values by lane target: pitch in semitones, level 0-1, the others -1..+1.
inline constexpr Span stepValues[laneCount] = {{-24.0f, 24.0f}, {0.0f, 1.0f},  {-1.0f, 1.0f}, {-1.0f, 1.0f},
                                               {-1.0f, 1.0f},   {-1.0f, 1.0f}, {-1.0f, 1.0f}};

// Step durations, in units of the lane's beats.
inline constexpr Span stepDurations = {0.125f, 8.0f};

// One per-layer float setting that is also a host parameter.
struct FloatSpec {
    const char* name;
    float min;
    float max;
    float def;
    std::size_t offset;       // offsetof(Layer, field)
};

using FloatSpecs = std::array<FloatSpec, 20>;

// The 20 per-layer float settings, in host-parameter order.
const FloatSpecs& layerSpecs();

// The float field of `layer` that `setting` describes.
inline float& field(Layer& layer, const FloatSpec& setting)
{
    return *reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&layer) + setting.offset);
}

inline float field(const Layer& layer, const FloatSpec& setting)
{
    return *reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(&layer) + setting.offset);
}

} // namespace orbek::nesko
