// The resampler's fast paths against the kernel sum written out plainly, and core
// frames made in runs against core frames made one output frame at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/Engine.h"

using orbek::Engine;

namespace {

// Random frames, remembered so the test can sum the kernel over them itself.
// With `apart`, both sides are the same but on every apart-th frame, where they
// differ or are zeros of opposite signs.
struct Noise {
    std::vector<float>* left;
    std::vector<float>* right;
    int apart = 0;
    std::mt19937 random{7};
    void operator()(float& l, float& r)
    {
        std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
        l = spread(random);
        r = spread(random);
        const size_t index = left->size() + 1;
        if (apart > 0 && index % apart != 0) r = l;
        if (apart > 0 && index % (2 * apart) == 0) {
            l = 0.0f;
            r = -0.0f;
        }
        left->push_back(l);
        right->push_back(r);
    }
};

// The weight of tap t at a read position `fraction` past the newest frame: the two
// rows around it blended linearly.
double weightAt(const Engine& engine, double fraction, int t)
{
    const double scaled = fraction * 1024.0;
    const int row = std::min(static_cast<int>(scaled), 1023);
    const double blend = scaled - row;
    return (*engine.taps)[row][t] + ((*engine.taps)[row + 1][t] - (*engine.taps)[row][t]) * blend;
}

// Output frame at read `position` when core frame `newest` is the newest: the
// kernel rows blended by the fraction, tap t on the frame t older, frames before
// the first one silent.
double kernelSum(const Engine& engine, const std::vector<float>& frames, int64_t newest, double position)
{
    double sum = 0.0;
    for (int t = 0; t < 64; ++t) {
        const int64_t index = newest - t;
        if (index >= 0) sum += weightAt(engine, position - std::floor(position), t) * frames[static_cast<size_t>(index)];
    }
    return sum;
}

TEST(ResamplerKernel, EveryOutputFrameIsTheKernelSumOverTheNewestFrames)
{
    for (double rate : {48000.0, 96000.0, 22050.0, 8000.0}) {
        auto engine = std::make_unique<Engine>();
        engine->prepare(rate);
        std::vector<float> fedLeft, fedRight;
        Noise source{&fedLeft, &fedRight};
        const int frames = 700;
        std::vector<float> left(frames), right(frames);
        engine->resample(left.data(), right.data(), frames, source);

        const double step = 44100.0 / rate;
        double position = 0.0;
        for (int i = 0; i < frames; ++i, position += step) {
            const auto newest = static_cast<int64_t>(std::floor(position));
            ASSERT_NEAR(left[i], kernelSum(*engine, fedLeft, newest, position), 1e-6) << rate << " Hz, frame " << i;
            ASSERT_NEAR(right[i], kernelSum(*engine, fedRight, newest, position), 1e-6) << rate << " Hz, frame " << i;
        }
    }
}

#if defined(ZANDRIMO_AVX_KERNELS)
TEST(ResamplerKernel, AvxAndPlainSumsAgreeBitForBit)
{
    if (!orbek::avxKernelSupported()) GTEST_SKIP() << "no AVX on this processor";
    const bool avx512 = orbek::avx512KernelSupported();
    auto engine = std::make_unique<Engine>();
    engine->prepare(48000.0);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    std::vector<double> historyLeft(64), historyRight(64);
    for (int trial = 0; trial < 2000; ++trial) {
        for (int t = 0; t < 64; ++t) {
            historyLeft[t] = static_cast<float>(spread(random));
            historyRight[t] = static_cast<float>(spread(random) * 1e-3);
        }
        const double fraction = trial == 0 ? 0.0 : trial == 1 ? std::nextafter(1.0, 0.0) : 0.5 + 0.5 * spread(random);
        float plain[2], avx[2], avx512Sums[2];
        orbek::interpolate(*engine->taps, historyLeft.data(), historyRight.data(), fraction, plain[0], plain[1]);
        orbek::interpolateAvx(*engine->taps, historyLeft.data(), historyRight.data(), fraction, avx[0], avx[1]);
        ASSERT_EQ(std::memcmp(plain, avx, sizeof plain), 0) << "fraction " << fraction;
        if (!avx512) continue;
        orbek::interpolateAvx512(*engine->taps, historyLeft.data(), historyRight.data(), fraction, avx512Sums[0],
                                 avx512Sums[1]);
        ASSERT_EQ(std::memcmp(plain, avx512Sums, sizeof plain), 0) << "AVX-512, fraction " << fraction;
    }
}

// Batches of every size, at any fraction: each frame has the bits of the one-frame
// kernel. Every window holds a pair of huge frames whose products cancel, so the
// small ones are rounded where they are added after the first of them: adding in
// any other order would show in the bits.
TEST(ResamplerKernel, BatchedSumsAgreeBitForBitWithOneFrameAtATime)
{
    if (!orbek::avxKernelSupported()) GTEST_SKIP() << "no AVX on this processor";
    using Batched = void (*)(const orbek::SincTable&, const double*, const double*, const orbek::KernelReads&, float*,
                             float*, bool);
    struct Kernel {
        const char* name;
        Batched batched;
        bool supported;
    };
    const Kernel kernels[] = {{"AVX", orbek::interpolateAvxFrames, true},
                              {"AVX-512", orbek::interpolateAvx512Frames, orbek::avx512KernelSupported()}};
    auto engine = std::make_unique<Engine>();
    engine->prepare(48000.0);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    const auto plant = [&](double* window, double fraction) {
        const int a = 24 + static_cast<int>(random() % 12), b = a + 2;
        window[a] = std::ldexp(1.0 + 0.5 * spread(random), 53);
        window[b] = -(weightAt(*engine, fraction, a) * window[a]) / weightAt(*engine, fraction, b);
    };
    const int apart = 70;
    std::vector<double> historyLeft(orbek::kKernelBatch * apart), historyRight(historyLeft.size());
    for (int trial = 0; trial < 1000; ++trial) {
        for (size_t t = 0; t < historyLeft.size(); ++t) {
            historyLeft[t] = static_cast<float>(spread(random));
            historyRight[t] = static_cast<float>(spread(random) * 1e-3);
        }
        orbek::KernelReads reads;
        reads.count = 1 + trial % orbek::kKernelBatch;
        for (int j = 0; j < reads.count; ++j) {
            reads.newest[j] = j * apart + static_cast<int>(random() % (apart - 63));
            reads.fraction[j] = trial < 4 ? (j % 2 ? std::nextafter(1.0, 0.0) : 0.0) : 0.5 + 0.5 * spread(random);
            plant(&historyLeft[reads.newest[j]], reads.fraction[j]);
            plant(&historyRight[reads.newest[j]], reads.fraction[j]);
        }
        for (const Kernel& kernel : kernels) {
            if (!kernel.supported) continue;
            // Both sides apart, then the left one on both sides, summed once.
            for (const bool mono : {false, true}) {
                const double* right = mono ? historyLeft.data() : historyRight.data();
                float batched[2][orbek::kKernelBatch], single[2];
                kernel.batched(*engine->taps, historyLeft.data(), right, reads, batched[0], batched[1], mono);
                for (int j = 0; j < reads.count; ++j) {
                    const int at = reads.newest[j];
                    orbek::interpolate(*engine->taps, historyLeft.data() + at, right + at, reads.fraction[j],
                                       single[0], single[1]);
                    ASSERT_EQ(std::memcmp(&single[0], &batched[0][j], sizeof(float)), 0)
                        << kernel.name << (mono ? " mono" : "") << ", frame " << j << " of " << reads.count;
                    ASSERT_EQ(std::memcmp(&single[1], &batched[1][j], sizeof(float)), 0)
                        << kernel.name << (mono ? " mono" : "") << ", frame " << j << " of " << reads.count;
                }
            }
        }
    }
}
#endif

// resample() in blocks of any size, over thousands of core frames and across a
// rebasing of the read position: every output frame has the bits of the plain
// kernel applied to the 64 newest frames fed so far, also where the sides are
// the same for a while (one side summed) and then part within a window.
TEST(ResamplerKernel, ResampledBlocksMatchThePlainKernelBitForBit)
{
    struct Case {
        double rate;
        int64_t start;   // read position at the first output frame
        int apart;       // of the source: sides that part every apart-th frame
    };
    const Case cases[] = {{48000.0, 0, 0},   {8000.0, 0, 0},   {96000.0, 0, 0},  {44100.5, 0, 0},
                          {384000.0, 0, 0},  {48000.0, 0, 97}, {8000.0, 0, 150}, {96000.0, 0, 70},
                          {48000.0, orbek::kRebaseAfter - 300, 0}, {8000.0, orbek::kRebaseAfter - 1000, 0},
                          {48000.0, orbek::kRebaseAfter - 300, 90}};
    for (const Case& c : cases) {
        auto engine = std::make_unique<Engine>();
        engine->prepare(c.rate);
        engine->position = static_cast<double>(c.start);
        engine->produced = c.start - 1;
        std::vector<float> fedLeft, fedRight;
        Noise source{&fedLeft, &fedRight, c.apart};
        const int frames = 3000;
        std::vector<float> left(frames), right(frames);
        std::mt19937 random(13);
        for (int done = 0; done < frames;) {
            const int count = std::min(frames - done, 1 + static_cast<int>(random() % 37));
            engine->resample(&left[done], &right[done], count, source);
            done += count;
        }

        const double step = 44100.0 / c.rate;
        double position = static_cast<double>(c.start);
        int64_t produced = c.start - 1;
        size_t fed = 0;
        std::vector<double> windowLeft(64), windowRight(64);
        for (int i = 0; i < frames; ++i) {
            const double due = std::floor(position);
            while (produced < static_cast<int64_t>(due)) ++produced, ++fed;
            for (size_t t = 0; t < 64; ++t) {
                windowLeft[t] = t < fed ? fedLeft[fed - 1 - t] : 0.0;
                windowRight[t] = t < fed ? fedRight[fed - 1 - t] : 0.0;
            }
            float expected[2];
            orbek::interpolate(*engine->taps, windowLeft.data(), windowRight.data(), position - due, expected[0],
                               expected[1]);
            ASSERT_EQ(std::memcmp(&expected[0], &left[i], sizeof(float)), 0) << c.rate << " Hz, frame " << i;
            ASSERT_EQ(std::memcmp(&expected[1], &right[i], sizeof(float)), 0) << c.rate << " Hz, frame " << i;
            position += step;
            if (produced > orbek::kRebaseAfter) {
                const int64_t shift = produced & ~int64_t(63);
                position -= static_cast<double>(shift);
                produced -= shift;
            }
        }
        EXPECT_EQ(fed, fedLeft.size()) << c.rate;
        EXPECT_EQ(engine->produced, produced) << c.rate;
        EXPECT_EQ(engine->position, position) << c.rate;
    }
}

// Engines at one rate read one table; another rate gets its own, built as for
// that rate alone, and leaves the first one's untouched.
TEST(ResamplerKernel, EnginesAtOneRateShareOneTable)
{
    auto first = std::make_unique<Engine>();
    auto second = std::make_unique<Engine>();
    first->prepare(48000.0);
    second->prepare(48000.0);
    EXPECT_EQ(first->taps.get(), second->taps.get());

    second->prepare(96000.0);
    EXPECT_NE(first->taps.get(), second->taps.get());
    auto expected = std::make_unique<orbek::SincTable>();
    for (double rate : {48000.0, 96000.0}) {
        orbek::buildSincTable(*expected, rate);
        const Engine& engine = rate == 48000.0 ? *first : *second;
        EXPECT_EQ(std::memcmp(expected->data(), engine.taps->data(), sizeof *expected), 0) << rate << " Hz";
    }
}

// A held chord with MIDI between blocks: whatever the block sizes, every message
// reaches the same core frame, so the output is the same to the bit.
TEST(ResamplerRuns, BlockSizesDoNotMoveMidiOrMotion)
{
    for (double rate : {48000.0, 44100.0, 8000.0}) {
        auto single = std::make_unique<Engine>();
        auto blocks = std::make_unique<Engine>();
        for (Engine* engine : {single.get(), blocks.get()}) {
            engine->prepare(rate);
            engine->core.channels[0].patch.line_octave = 2;
        }
        struct Event {
            int frame;
            uint8_t msg[3];
            float pitch;
        };
        const Event events[] = {{0, {0x90, 60, 100}, 0.0f},  {37, {0x90, 64, 90}, 0.25f}, {38, {0x90, 67, 80}, 0.5f},
                                {301, {0x80, 60, 0}, -1.0f}, {302, {0xE0, 0, 90}, -1.0f}, {777, {0x90, 72, 127}, 2.0f},
                                {1200, {0x80, 64, 0}, 0.0f}};
        const int frames = 1600;
        std::vector<float> oneLeft(frames), oneRight(frames), runLeft(frames), runRight(frames);
        const Event* next = events;
        std::mt19937 random(11);
        for (int done = 0; done < frames;) {
            while (next != std::end(events) && next->frame == done) {
                for (Engine* engine : {single.get(), blocks.get()}) {
                    engine->motionPitch = next->pitch;
                    engine->midi(next->msg, 3);
                }
                ++next;
            }
            const int until = next != std::end(events) ? next->frame : frames;
            for (int i = done; i < until; ++i) single->render(&oneLeft[i], &oneRight[i], 1);
            for (int i = done; i < until;) {
                const int count = std::min(until - i, 1 + static_cast<int>(random() % 200));
                blocks->render(&runLeft[i], &runRight[i], count);
                i += count;
            }
            done = until;
        }
        EXPECT_EQ(std::memcmp(oneLeft.data(), runLeft.data(), frames * sizeof(float)), 0) << rate;
        EXPECT_EQ(std::memcmp(oneRight.data(), runRight.data(), frames * sizeof(float)), 0) << rate;
        EXPECT_EQ(single->produced, blocks->produced) << rate;
        float peak = 0.0f;
        for (float v : oneLeft) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.01f) << rate;
    }
}

} // namespace
