// One layer's sound generator: a tone core with its effects, played at the host rate.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    // Returns whether the engine was silent (below) through the call. `ahead`:
    // output frames that follow this call with nothing reaching the engine in
    // between (no MIDI, the same motion values, no other call). While a held
    // note keeps the core sounding through them, their core frames are made
    // now, in longer runs, and kept for the calls that draw them.
    bool render(float* left, float* right, int frames, int ahead = 0);
    void frame(float& left, float& right);
    // Nothing sounds and nothing can until new MIDI: a core without voices or
    // leftovers, effects at rest and only zeros in the resampler's history.
    // render() then outputs zeros and only moves the clocks. Never while core
    // frames made ahead wait: a held note made them.
    bool silent() const;
    // render() of `count` engines that are all silent, without their outputs
    // (all zeros): the same clocks move, the engines' read positions side by side.
    static void skipSilent(Engine* const* engines, int count, int frames);

    static constexpr int toneCheckEvery = 128;   // core frames between two tone checks
    static constexpr int motionEvery = 32;       // core frames between two motion pushes
    // The longest run of core frames made in one call of the core, when the
    // tone checks and motion pushes it passes over would change nothing; also
    // the most core frames made ahead.
    static constexpr int longestRun = 256;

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
    int monoFrames = kSincTaps;     // newest core frames in a row with the same bits on both sides (capped)
    std::shared_ptr<const SincTable> taps = sharedSincTable(kCoreRate);
    // Core frames made ahead of the calls that draw them, the next at stockNext.
    float stockLeft[longestRun] = {};
    float stockRight[longestRun] = {};
    int stockNext = 0;
    int stockEnd = 0;
    uint64_t aheadCalls = 0;   // calls that made core frames for later calls

private:
    const CzPatch* programTone(const uint8_t* msg, unsigned len) const;
    void installDump(const uint8_t* msg, unsigned len);
    // The newest core frame into the history.
    void remember(float left, float right);
    // The output frames of one batch from their reads of the history; `mono`:
    // the windows read hold the same bits on both sides.
    void kernel(const KernelReads& reads, float* left, float* right, bool mono) const;
    int64_t coreFramesDue(int frames) const;
    bool boundariesIdle(int64_t due) const;
    int coreRun(int64_t limit, bool idle) const;
    void coreFrames(float* left, float* right, int count);
    int64_t coreFramesToMake(int64_t due, int frames, int ahead);
    bool stockCovers(int frames) const;
    void drawCoreFrame(float& left, float& right, int64_t& make, bool idle)
    {
        if (stockNext == stockEnd) restock(make, idle);
        left = stockLeft[stockNext];
        right = stockRight[stockNext];
        ++stockNext;
    }
    void restock(int64_t& make, bool idle);

    // The resampler's history, in doubles, newest first at falling addresses: frame
    // `produced` - t sits at recentLeft[recentNewest + t], so the kernel reads the
    // 64 newest frames of any output frame as one contiguous run. When the front is
    // reached the 63 newest are copied to the back, and the front is overwritten
    // only hundreds of frames later: the windows of a batch of output frames stay
    // as they were read until its kernel has run, whatever copy falls within it.
    // Written only by remember().
    static constexpr int kRecentLength = 512;
    // After its first frame's window, a batch draws at most this many core frames:
    // its windows start at most that far from the front, and a copy within the
    // batch leaves them alone until at least as many frames again are written.
    static constexpr int kBatchDraws = (kKernelBatch - 1) * static_cast<int>(kCoreRate / kMinRate + 1);
    static_assert(kRecentLength - 2 * kSincTaps > 2 * kBatchDraws, "a copy keeps the batch's windows");
    static constexpr int kMonoCap = kSincTaps + kBatchDraws;
    alignas(64) double recentLeft[kRecentLength] = {};
    alignas(64) double recentRight[kRecentLength] = {};
    int recentNewest = kRecentLength - kSincTaps;
#if defined(ZANDRIMO_AVX_KERNELS)
    bool avx = avxKernelSupported();
    bool avx512 = avx512KernelSupported();
#endif
};

// Rebasing keeps `position` small enough for a double to hold its fraction finely.
constexpr int64_t kRebaseAfter = 1000000000;

// std::floor of a read position, as a whole number: a position is never
// negative and stays far below 2^53, so dropping the fraction gives the same
// value without a library call.
inline int64_t floorPosition(double x)
{
    return static_cast<int64_t>(x >= 0.0 && x < 4.0e15 ? x : std::floor(x));
}

inline void Engine::remember(float left, float right)
{
    uint32_t leftBits, rightBits;
    std::memcpy(&leftBits, &left, sizeof leftBits);
    std::memcpy(&rightBits, &right, sizeof rightBits);
    // The layers' voices sound in the centre, so the sides part only where the
    // core's effects make them.
    monoFrames = leftBits == rightBits ? std::min(monoFrames + 1, kMonoCap) : 0;
    if (recentNewest == 0) {
        constexpr int kept = kSincTaps - 1;
        std::memcpy(recentLeft + kRecentLength - kept, recentLeft, kept * sizeof(double));
        std::memcpy(recentRight + kRecentLength - kept, recentRight, kept * sizeof(double));
        recentNewest = kRecentLength - kept;
    }
    --recentNewest;
    recentLeft[recentNewest] = left;
    recentRight[recentNewest] = right;
}

// Output frames go in batches: the walk of each batch draws its core frames and
// notes where each frame reads, then one kernel call sums them all. The walk, the
// source calls and the rebasing happen as they would frame by frame.
template <class Source>
void Engine::resample(float* left, float* right, int frames, Source&& source, bool quiet)
{
    const double step = kCoreRate / rate;
    KernelReads reads;
    // The walk in locals: the source is not inlined, and members would go
    // through memory around each of its calls.
    double at = position;
    int64_t newest = produced;
    for (int i = 0; i < frames; i += reads.count) {
        reads.count = frames - i < kKernelBatch ? frames - i : kKernelBatch;
        int drawn = 0;   // core frames drawn after the batch's first window
        for (int j = 0; j < reads.count; ++j) {
            const int64_t due = floorPosition(at);
            while (newest < due) {
                float l = 0.0f;
                float r = 0.0f;
                source(l, r);
                ++newest;
                remember(l, r);
                drawn += j > 0;
            }
            reads.newest[j] = recentNewest;
            reads.fraction[j] = at - static_cast<double>(due);
            at += step;
            if (newest > kRebaseAfter) {
                const int64_t shift = newest & ~static_cast<int64_t>(kSincTaps - 1);
                at -= static_cast<double>(shift);
                newest -= shift;
            }
        }
        position = at;
        produced = newest;
        if (quiet) {
            std::fill(left + i, left + i + reads.count, 0.0f);
            std::fill(right + i, right + i + reads.count, 0.0f);
            continue;
        }
        kernel(reads, left + i, right + i, monoFrames >= kSincTaps + drawn);
    }
}

inline void Engine::kernel(const KernelReads& reads, float* left, float* right, bool mono) const
{
#if defined(ZANDRIMO_AVX_KERNELS)
    if (avx512) {
        interpolateAvx512Frames(*taps, recentLeft, recentRight, reads, left, right, mono);
        return;
    }
    if (avx) {
        interpolateAvxFrames(*taps, recentLeft, recentRight, reads, left, right, mono);
        return;
    }
#else
    (void)mono;
#endif
    for (int j = 0; j < reads.count; ++j) {
        const int at = reads.newest[j];
        interpolate(*taps, recentLeft + at, recentRight + at, reads.fraction[j], left[j], right[j]);
    }
}

} // namespace orbek
