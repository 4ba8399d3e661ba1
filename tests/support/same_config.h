// Field-by-field comparison of performances. Config has padding between its
// flags and floats, so a byte comparison can see differences that are not there.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/Ranges.h"

namespace zandrimo::test {

// Collects the first field in which two performances differ.
class ConfigDiff {
public:
    template <typename T>
    void field(const std::string& where, const T& a, const T& b)
    {
        if (!first.empty() || a == b) return;
        std::ostringstream text;
        text << where << ": " << +a << " vs " << +b;
        first = text.str();
    }

    void patch(const std::string& where, const CzPatch& a, const CzPatch& b)
    {
        const auto* x = reinterpret_cast<const uint8_t*>(&a);
        const auto* y = reinterpret_cast<const uint8_t*>(&b);
        for (size_t i = 0; i < sizeof(CzPatch); ++i) field(where + ".patch[" + std::to_string(i) + "]", x[i], y[i]);
    }

    void delay(const std::string& where, const orbek::nesko::Delay& a, const orbek::nesko::Delay& b)
    {
        field(where + ".time", a.time, b.time);
        field(where + ".level", a.level, b.level);
        field(where + ".pan", a.pan, b.pan);
        field(where + ".feedback", a.feedback, b.feedback);
        field(where + ".sync", a.sync, b.sync);
    }

    void lane(const std::string& where, const orbek::nesko::Lane& a, const orbek::nesko::Lane& b)
    {
        field(where + ".length", a.length, b.length);
        field(where + ".mode", a.mode, b.mode);
        field(where + ".beats", a.beats, b.beats);
        field(where + ".smooth", a.smooth, b.smooth);
        for (int k = 0; k < orbek::nesko::steps; ++k) {
            field(where + ".values[" + std::to_string(k) + "]", a.values[k], b.values[k]);
            field(where + ".durations[" + std::to_string(k) + "]", a.durations[k], b.durations[k]);
        }
    }

    void layer(const std::string& where, const orbek::nesko::Layer& a, const orbek::nesko::Layer& b)
    {
        patch(where, a.patch, b.patch);
        field(where + ".program", a.program, b.program);
        field(where + ".enabled", a.enabled, b.enabled);
        field(where + ".solo", a.solo, b.solo);
        field(where + ".filter", a.filter, b.filter);
        field(where + ".type", a.type, b.type);
        field(where + ".slope", a.slope, b.slope);
        for (const orbek::nesko::FloatSpec& setting : orbek::nesko::layerSpecs())
            field(where + "." + setting.name, orbek::nesko::field(a, setting), orbek::nesko::field(b, setting));
        for (int t = 0; t < 3; ++t) delay(where + ".delays[" + std::to_string(t) + "]", a.delays[t], b.delays[t]);
        field(where + ".motion", a.motion, b.motion);
        for (int j = 0; j < orbek::nesko::laneCount; ++j)
            lane(where + ".lanes[" + std::to_string(j) + "]", a.lanes[j], b.lanes[j]);
    }

    void config(const orbek::nesko::Config& a, const orbek::nesko::Config& b)
    {
        for (int i = 0; i < 4; ++i) layer("layers[" + std::to_string(i) + "]", a.layers[i], b.layers[i]);
        field("tempo", a.tempo, b.tempo);
        field("master", a.master, b.master);
        field("movement", a.movement, b.movement);
        field("brightness", a.brightness, b.brightness);
        field("space", a.space, b.space);
        field("morph", a.morph, b.morph);
        field("sync", a.sync, b.sync);
        field("voices", a.voices, b.voices);
        field("run", a.run, b.run);
    }

    std::string first;   // empty while no difference is found
};

inline testing::AssertionResult sameConfig(const orbek::nesko::Config& a, const orbek::nesko::Config& b)
{
    ConfigDiff diff;
    diff.config(a, b);
    if (diff.first.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "first difference at " << diff.first;
}

} // namespace zandrimo::test
