// Every performance built by rule sounds through the rack: finite, audible and
// clear of overload, with seeded chords, velocities and block sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/Performances.h"
#include "tests/engine/rack_fixture.h"

namespace {

using namespace orbek::nesko;

struct Heard {
    bool finite = true;
    double loudest = 0.0;   // RMS of the loudest 0.1 s window while the chord is held
    float peak = 0.0f;
};

// Renders in seeded block sizes, as a host would, and measures what it hears.
class Listener {
public:
    static constexpr double rate = 48000.0;

    explicit Listener(uint32_t seed) : random(seed) {}

    // Holds a seeded three-note chord long enough for the slowest attacks of
    // the pads and voices, then releases it into the delays and reverb.
    Heard play(const Config& c)
    {
        rack->reset();
        rack->apply(c);
        rack->transport(c.run != 0, true);
        std::uniform_int_distribution<int> rootOf(45, 69), stepOf(2, 7), velocityOf(70, 120);
        int note = rootOf(random);
        uint8_t chord[3];
        for (uint8_t& n : chord) {
            n = static_cast<uint8_t>(note);
            note += stepOf(random);
        }
        for (uint8_t n : chord) rackfix::send(*rack, {0x90, n, static_cast<uint8_t>(velocityOf(random))});
        Heard heard;
        listen(2.5, heard, true);
        for (uint8_t n : chord) rackfix::send(*rack, {0x80, n, 0});
        listen(0.5, heard, false);
        return heard;
    }

private:
    void listen(double seconds, Heard& heard, bool held)
    {
        std::uniform_int_distribution<int> blockOf(1, 512);
        const long total = static_cast<long>(seconds * rate);
        const long window = static_cast<long>(0.1 * rate);
        double sum = 0.0;
        long inWindow = 0;
        std::vector<float> left(512), right(512);
        for (long done = 0; done < total;) {
            const int frames = static_cast<int>(std::min<long>(blockOf(random), total - done));
            rack->render(left.data(), right.data(), frames);
            for (int n = 0; n < frames; ++n) {
                for (float s : {left[n], right[n]}) {
                    heard.finite = heard.finite && std::isfinite(s);
                    heard.peak = std::max(heard.peak, std::fabs(s));
                    sum += static_cast<double>(s) * s;
                }
                if (++inWindow == window) {
                    if (held) heard.loudest = std::max(heard.loudest, std::sqrt(sum / (2.0 * window)));
                    sum = 0.0;
                    inWindow = 0;
                }
            }
            done += frames;
        }
    }

    std::unique_ptr<Rack> rack = rackfix::makeRack(rate);
    std::mt19937 random;
};

void expectHeard(Listener& listener, const Config& c, const std::string& name)
{
    const Heard heard = listener.play(c);
    SCOPED_TRACE(name);
    EXPECT_TRUE(heard.finite);
    // The processor raises the rack's output by 12 dB. A chord must come out
    // clearly audible after that and must not clip.
    EXPECT_GT(heard.loudest, 0.001) << "loudest window " << 20.0 * std::log10(heard.loudest) << " dB";
    EXPECT_LT(heard.peak, 0.25f);
}

class CategoryRender : public testing::TestWithParam<int> {};

TEST_P(CategoryRender, EveryFactoryPerformanceSounds)
{
    Listener listener(20240611u + static_cast<uint32_t>(GetParam()));
    for (int i = 0; i < performanceCount; ++i)
        if (performanceBank[i].category == GetParam()) expectHeard(listener, makeFactoryPerformance(i), performanceName(i));
}

INSTANTIATE_TEST_SUITE_P(PerformanceRender, CategoryRender, testing::Range(0, 7));

TEST(PerformanceRender, InitAndDemoSound)
{
    Listener listener(7u);
    expectHeard(listener, makeInitPerformance(), "INIT");
    expectHeard(listener, makeDemoPerformance(), demoPerformanceName);
}

} // namespace
