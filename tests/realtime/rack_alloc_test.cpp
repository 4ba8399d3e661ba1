// Everything the audio thread asks of a rack — applying a performance, the
// transport, MIDI of every kind, rendering with motion, filters and delays,
// time-outs and resets — without touching the heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "tests/support/busy_performance.h"
#include "engine/Rack.h"

using orbek::nesko::Config;
using orbek::nesko::Layer;
using orbek::nesko::Rack;
using zandrimo::test::AllocationWatch;

namespace {

// The busy performance through every filter type, lane direction and tap
// clock, with the shortest lane steps and one layer soloed.
Config everyPath()
{
    Config c = zandrimo::test::busyPerformance();
    c.voices = 8;
    for (int i = 0; i < 4; ++i) {
        Layer& l = c.layers[i];
        l.type = i;
        l.delays[1].sync = 1;
        l.delays[1].time = 0.75f;
        for (int j = 0; j < 7; ++j) {
            l.lanes[j].mode = (i + j) % 4;
            l.lanes[j].beats = 0.03125f;
        }
    }
    c.layers[2].solo = 1;
    return c;
}

} // namespace

TEST(RackRealtime, RenderingAndMidiNeverAllocate)
{
    for (double rate : {44100.0, 48000.0}) {
        auto rack = std::make_unique<Rack>();
        rack->prepare(rate);
        const Config performance = everyPath();
        Config changed = performance;
        changed.morph = 0.9f;
        changed.layers[0].slope = 0;
        changed.layers[2].solo = 0;
        const std::vector<std::vector<uint8_t>> messages = {
            {0x90, 60, 100}, {0x91, 60, 90}, {0x90, 64, 90}, {0x92, 67, 80},  {0xB0, 64, 127},
            {0x80, 60, 0},   {0xB0, 1, 100}, {0xE3, 0, 90},  {0xA0, 64, 30},  {0xD0, 40},
            {0xB0, 64, 0},   {0xC0, 7},      {0xF0, 0x44, 0x00, 0x00, 0x70, 0x31, 0xF7},
            {0xB1, 121, 0},  {0xB2, 123, 0}, {0x90, 72, 1},  {0xB0, 120, 0},  {0xFE},
            {0x93, 48, 100}, {0x90, 0x80, 1}, {0x90, 5},     {0xFC},          {0x90, 50, 99},
            {0xFF},          {0x90, 52, 99},
        };
        std::vector<float> left(4096), right(4096);

        float peak = 0.0f;
        auto listen = [&](int frames) {
            rack->render(left.data(), right.data(), frames);
            for (int n = 0; n < frames; ++n) peak = std::max(peak, std::fabs(left[n]) + std::fabs(right[n]));
        };

        AllocationWatch watch;
        rack->apply(performance);
        rack->transport(true, true);
        int block = 0;
        for (const auto& msg : messages) {
            rack->midi(msg.data(), static_cast<unsigned>(msg.size()));
            rack->apply(block % 2 ? changed : performance);
            rack->transport(true, block % 5 == 0);
            listen(17 + 211 * (block++ % 7));
        }
        listen(4096);
        rack->midi(messages[0].data(), 3);
        rack->midi(messages[17].data(), 1);   // active sensing, then silence
        for (int i = 0; i < 8; ++i) listen(4096);
        rack->releaseMidi();
        rack->reset();
        listen(1000);
        EXPECT_EQ(watch.count(), 0u) << "at " << rate << " Hz";
        EXPECT_GT(peak, 1e-3f);   // the layers really played
    }
}
