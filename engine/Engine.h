// One layer's sound generator: a tone core with its effects, played at the host rate.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/cz_effects.h"
#include "core/cz_state.h"
#include "engine/Resampler.h"

namespace orbek {

// Large (the factory copy dominates): always allocated on the heap.
// Everything except construction runs on the audio thread and never allocates.
class Engine {
public:
    // Throws std::runtime_error("Invalid factory patch") when a factory tone fails to unpack.
    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void prepare(double hostRate);
    void reset();
    void panic();
    int latency() const;
    void midi(const uint8_t* msg, unsigned len);
    void syncMotion();
    // Returns whether the engine was silent (below) through the call.
    bool render(float* left, float* right, int frames);
    void frame(float& left, float& right);
    // Nothing sounds and nothing can until new MIDI: a core without voices or
    // leftovers, effects at rest and only zeros in the resampler's history.
    // render() then outputs zeros and only moves the clocks.
    bool silent() const;

    static constexpr int toneCheckEvery = 128;   // core frames between two tone checks
    static constexpr int motionEvery = 32;       // core frames between two motion pushes
    // The longest run of core frames made in one call of the core, when the
    // tone checks and motion pushes it passes over would change nothing.
    static constexpr int longestRun = 64;

    // The resampling path of render(), fed by any source of 44 100 Hz frames
    // (a callable taking float& left, float& right); render() feeds it core frames.
    // With `quiet` set the history holds only zeros and so does every source
    // frame: the output is zero and the kernel is not applied.
    template <class Source>
    void resample(float* left, float* right, int frames, Source&& source, bool quiet = false);

    float motionPitch = 0.0f;    // semitones added to every sounding line
    float motionTimbre = 0.0f;   // DCW offset, nominally -1..+1 (1 = 1023 depth units)
    float lineBalance = 0.0f;    // -1..+1; positive attenuates line 0, negative line 1
    CzState core{};
    CzEffects effects{};
    std::vector<CzPatch> factory;   // every factory tone, unpacked once at construction
    double rate = kCoreRate;
    double position = 0.0;          // resampler read position, in core frames
    int64_t produced = -1;          // index of the newest core frame in the history
    int counter = 0;                // core frames modulo 128
    int quietFrames = kSincTaps;    // newest core frames in a row that were zero on both sides
    std::shared_ptr<const SincTable> taps = sharedSincTable(kCoreRate);
    std::array<float, kSincTaps> historyLeft{};    // indexed by core frame index mod 64
    std::array<float, kSincTaps> historyRight{};

private:
    const CzPatch* programTone(const uint8_t* msg, unsigned len) const;
    void installDump(const uint8_t* msg, unsigned len);
    void remember(float left, float right);
    int64_t coreFramesDue(int frames) const;
    bool boundariesIdle(int64_t due) const;
    int coreRun(int64_t limit, bool idle) const;
    void coreFrames(float* left, float* right, int count);

    // The rings again, newest first and twice over, so that the kernel reads the
    // 64 newest frames as one contiguous run: with b = 63 - (produced mod 64),
    // frame `produced` - t sits at mirror[b + t]. Written only by remember().
    alignas(16) double mirrorLeft[2 * kSincTaps] = {};
    alignas(16) double mirrorRight[2 * kSincTaps] = {};
#if defined(ZANDRIMO_WIDE_KERNEL)
    bool wide = wideKernelSupported();
    bool wider = widerKernelSupported();
#endif
};

// Rebasing keeps `position` small enough for a double to hold its fraction finely.
constexpr int64_t kRebaseAfter = 1000000000;

// std::floor of a read position, which is never negative and stays far below
// 2^53: dropping the fraction gives the same value without a library call.
inline double floorPosition(double x)
{
    return x >= 0.0 && x < 4.0e15 ? static_cast<double>(static_cast<int64_t>(x)) : std::floor(x);
}

inline void Engine::remember(float left, float right)
{
    const int slot = static_cast<int>(produced & (kSincTaps - 1));
    historyLeft[slot] = left;
    historyRight[slot] = right;
    const int mirrored = kSincTaps - 1 - slot;
    mirrorLeft[mirrored] = mirrorLeft[mirrored + kSincTaps] = left;
    mirrorRight[mirrored] = mirrorRight[mirrored + kSincTaps] = right;
}

template <class Source>
void Engine::resample(float* left, float* right, int frames, Source&& source, bool quiet)
{
    const double step = kCoreRate / rate;
    for (int i = 0; i < frames; ++i) {
        const double due = floorPosition(position);
        while (produced < static_cast<int64_t>(due)) {
            float l = 0.0f;
            float r = 0.0f;
            source(l, r);
            ++produced;
            remember(l, r);
        }
        const int newest = kSincTaps - 1 - static_cast<int>(produced & (kSincTaps - 1));
        if (quiet) {
            left[i] = right[i] = 0.0f;
        } else {
#if defined(ZANDRIMO_WIDE_KERNEL)
            if (wider)
                interpolateWider(*taps, mirrorLeft + newest, mirrorRight + newest, position - due, left[i], right[i]);
            else if (wide)
                interpolateWide(*taps, mirrorLeft + newest, mirrorRight + newest, position - due, left[i], right[i]);
            else
#endif
                interpolate(*taps, mirrorLeft + newest, mirrorRight + newest, position - due, left[i], right[i]);
        }
        position += step;
        if (!quiet) prefetchRows(*taps, position + step);
        if (produced > kRebaseAfter) {
            const int64_t shift = produced & ~static_cast<int64_t>(kSincTaps - 1);
            position -= static_cast<double>(shift);
            produced -= shift;
        }
    }
}

} // namespace orbek
