// The four-layer rack: one Engine per layer fed from one MIDI stream, with note
// ownership per input channel, motion lanes, and each layer's chain (filter,
// delay taps, level and pan) before the sum.
//
// Speed. The reference is the plain computation: a control step every 32 frames
// (lanes, the engines' motion values), then each layer in turn, its engine's
// frames up to the next step and its chain frame by frame: every frame's plan
// in full (smoothers, envelope, LFO, coefficients, read positions, gains), then
// the sound of that frame (chain() is one such frame). Each shortcut below is a
// switch in Shortcuts, and a test renders the same performances with it and
// without and compares them, bit for bit unless said otherwise:
// - Kept coefficients: tunings, exponentials and gains are worked out again only
//   when their inputs change. Always taken: the reference keeps them too.
// - Chunk plans and passes: a layer's chain is planned for a whole chunk (up to
//   32 frames), values that hold still once; the signal then passes in array
//   passes wherever no tap reads a slot the chunk writes. frameByFrame:
//   RackChain, RackChainSteady, RackChainFade; RackGolden fingerprints both.
// - Rest: a layer whose chain holds still is planned straight from its held
//   state, and a lane at rest keeps its step without stepping. skipRest: RackRest.
// - Sleep: a silent layer whose states lie below restLevel skips its chain and
//   its engine's resampling. skipQuietLayers: RackSleep, within -140 dBFS of
//   the reference, and exact for a rack that only ever held zeros.
// - Sleepers together: the layers that stay asleep through a chunk move their
//   engines' and LFO clocks side by side. sleepersTogether: RackSleep.
// - Render ahead: where nothing can reach an engine before the render call ends
//   (motionHolds), it makes the call's remaining core frames at once; a layer
//   asleep and at rest through the call moves its clocks once, at its end
//   (settleSleep). renderAhead: RackAhead.
// - Engines: a silent engine skips its kernel, and the AVX and AVX-512 kernels
//   sum as the plain one does (EngineResampler, ResamplerKernel).
// The chain's files are built without fused multiply-adds, so that each path
// keeps the reference's bits whatever instruction set a build asks for.
//
// Files: Rack.cpp (setup, the render loop), MidiRouting.cpp, MotionLanes.cpp
// (the control step), ChunkPlans.cpp (targets, plans, plans at rest),
// LayerChain.cpp (the sound of one frame), ChunkPasses.cpp (a chunk in passes),
// Sleep.cpp; Follow.h, LfoClock.h and DelayReads.h hold the pieces they share.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/Svf.h"
#include "model/Config.h"
#include "model/Ranges.h"

namespace orbek {
class Engine;
}

namespace orbek::nesko {

class Rack {
public:
    // Frames between control steps (lanes and engine motion values).
    static constexpr int controlFrames = 32;
    // The master gain of a new rack, before it follows its target.
    static constexpr float masterStart = 0.25f;

    // A layer sleeps, skipping its chain and its engine's resampling, while its
    // engine is silent (Engine::silent) and its filter states, feedback tone and
    // DC states and every value in its delay lines are no louder than restLevel
    // (1e-11, -220 dBFS), or exactly zero when a tap feeds back more than
    // restFeedback (a loop that may not decay). Everything that does not depend
    // on the signal keeps running, so it wakes where the reference would be; its
    // output then differs from the reference's only by what those states would
    // still have added, below -140 dBFS at the processor's output.
    static constexpr float restLevel = 1e-11f;
    static constexpr float restFeedback = 0.95f;
    // The most a tap feeds back, its setting and the feedback lane's share
    // together; above 1 the saturator at the write point bounds the loop.
    static constexpr float maxFeedback = tapSpecs[3].max;

    // The switches of the shortcuts listed at the top of this file, all taken in
    // use. reference() takes none: the chain frame by frame, every plan made in
    // full, every layer awake and computed one after the other, every engine
    // chunk by chunk.
    struct Shortcuts {
        bool skipQuietLayers = true;    // sleep
        bool frameByFrame = false;      // set: the reference chain, no chunk passes
        bool sleepersTogether = true;   // sleepers side by side
        bool skipRest = true;           // plans and lanes at rest
        bool renderAhead = true;        // core frames made ahead, calls slept through

        static constexpr Shortcuts reference() { return {false, true, false, false, false}; }
    };
    Shortcuts shortcuts;
    // Chunks planned at rest (Rack::planAtRest), those slept through at rest among them.
    uint64_t restPlans = 0;
    // Chunks that layers slept through with their clocks moved at the call's end.
    uint64_t sleptThrough = 0;

    // Whether a layer sleeps (see restLevel), and the counts that decide it.
    struct Sleep {
        bool asleep = false;
        bool exact = false;       // asleep with every state exactly zero
        int quietWrites = 0;      // delay writes in a row no louder than restLevel (capped at the line length)
        int silentWrites = 0;     // delay writes in a row that were exactly zero (capped)
    };

    // Coefficients of a layer's chain and lanes kept from the last frame (or
    // control step), worked out again only when their inputs change. A NaN key
    // never matches, so the first use computes.
    struct Kept {
        static constexpr float unset = std::numeric_limits<float>::quiet_NaN();

        float tunedHighpass = -1.0f;
        float tunedCutoff = -1.0f;
        float tunedResonance = -1.0f;
        float tunedTone = -1.0f;
        Svf::Tuning highpassTuning{};
        Svf::Tuning filterTuning{};
        float toneCoeff = 0.0f;
        float sinePhase = unset, sine = 0.0f;                 // sin(2 pi lfoPhase)
        float cutoffOctaves = unset, cutoffFactor = 0.0f;     // 2^octaves
        float stretchOctaves = unset, stretch = 0.0f;         // 2^octaves
        float tapPanned[3] = {unset, unset, unset};           // tapPan the gains are for
        float tapGain[3][2] = {};                             // sqrt((1 -+ pan) / 2)
        float panned = unset;                                 // pan the gains are for
        float panGain[2] = {};
        float spanned[3] = {unset, unset, unset};             // tapTime the spans are for
        double tapSpan[3] = {};                               // max(tapTime x rate / 1000, 1) frames
        float glideSmooth[laneCount];                         // lane smooth the coefficients are for
        int glideFrames[laneCount] = {};
        float glideCoeff[laneCount] = {};
        float envelopeTimes[3] = {unset, unset, unset};       // attack, decay, release the steps are for
        float attackStep = 0.0f, decayCoeff = 0.0f, releaseFactor = 0.0f;

        Kept() { forgetRate(); }
        // Drops the values that depend on the rate (the rack calls it when the rate changes).
        void forgetRate()
        {
            tunedHighpass = tunedCutoff = tunedResonance = tunedTone = -1.0f;
            for (float& key : spanned) key = unset;
            for (float& key : glideSmooth) key = unset;
            for (float& key : envelopeTimes) key = unset;
        }
    };

    // One layer's state between its engine and the sum. reset() brings a
    // smoothed value that is not finite back to its start value here.
    struct Runtime {
        std::vector<float> delays[3][2];    // taps 1-3, left and right
        int write = 0;
        float envelope = 0.0f;
        float lfoPhase = 0.0f;              // 0-1
        int stage = 0;                      // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
        uint8_t gate = 0;
        Svf filters[6];                     // stage 1 L, stage 2 L, stage 1 R, stage 2 R, high-pass L, R
        float toneState[6] = {};            // per tap and side: tap * 2 + side
        float dcInput[6] = {};
        float dcState[6] = {};
        float tapTime[3] = {};              // ms
        float tapLevel[3] = {};
        float tapPan[3] = {};
        float tapFeedback[3] = {};
        float cross = 0.0f;
        float delayMod = 0.0f;
        float tone = 6000.0f;               // Hz
        double lanePosition[laneCount] = {};   // beats into the current step
        int laneIndex[laneCount] = {};
        int laneDirection[laneCount] = {};
        float laneOutput[laneCount] = {};
        float filterMix = 0.0f;
        float gain = 0.0f;
        float pan = 0.0f;
        float cutoff = 12000.0f;            // Hz
        float resonance = 0.2f;
        float highpass = 20.0f;             // Hz
        float drive = 0.0f;
        float balance = 0.0f;
        float space = 0.0f;
        uint32_t seed = 0x1234567;

        Sleep sleep;
        Kept kept;
    };

    Rack();
    ~Rack();
    Rack(const Rack&) = delete;
    Rack& operator=(const Rack&) = delete;

    void prepare(double rate);
    void reset();
    void apply(const Config& performance);
    void transport(bool running, bool restart);

    void midi(const uint8_t* msg, unsigned len);
    void forwardMidi(const uint8_t* msg, unsigned len);
    bool owned(unsigned note) const;
    bool refreshGate();
    bool releaseUnowned(bool cut);
    void releaseMidi();

    void render(float* left, float* right, int frames);
    int active() const;

    void control(int frames);
    // One frame of layer `layer`'s chain, the reference: its plan in full, then its sound.
    void chain(int layer, float& left, float& right);

    int laneStep[4][laneCount] = {};
    uint16_t noteCount[16][128] = {};
    uint8_t pedalHeld[16][128] = {};
    uint8_t pedal[16] = {};
    uint8_t held[128] = {};
    uint8_t sensing = 0;
    uint64_t silence = 0;
    Config config;
    // The performance config was last held to from: a host hands the same one
    // block after block, and holding it again would give the same config.
    Config heldFrom;
    bool heldOnce = false;
    std::unique_ptr<Engine> engines[4];
    Runtime runtime[4];
    double rate = 44100.0;
    float fastCoeff = 0.0f;
    float slowCoeff = 0.0f;
    float masterTarget = 0.0f;
    uint8_t running = 0;
    int countdown = 0;
    float masterGain = masterStart;
    int delayLength = 0;
    float dcPole = 0.0f;   // pole of the feedback DC blockers, e^(-2 pi 20 / rate)
    // The balance smoother's coefficient per control step, kept for its step
    // length (the rack forgets it when the rate changes).
    int balanceFrames = -1;
    float balanceCoeff = 0.0f;

private:
    // What one layer's chain works toward while the settings and lane outputs hold
    // still, that is for a whole chunk: smoother targets, coefficients and the
    // constant terms of the per-frame sums.
    struct Targets {
        float attackStep, decayCoeff, releaseFactor;   // filter envelope, per frame
        float lfoStep;                                 // LFO phase per frame
        float laneOctaves, lfoOctaves, envOctaves;     // cutoff terms: 4 x lane x movement, 4 x amount, 6 x amount
        float cutoffLimit;                             // 0.4 x rate
        float filterMix;                               // 0 or 1
        float laneStretch;                             // delay time lane x 2 x movement, octaves
        float tapMs[3];                                // tap times before the stretch
        float laneFeedback;                            // feedback lane x 0.45 x movement
        float gain, pan;
    };
    // Everything of one layer's chain that does not depend on the signal, worked
    // out for every frame of a chunk before the signal passes: the smoothers,
    // the envelope and LFO, the filter tuning, the delay read positions and the
    // gains. Split off so that frames' coefficient chains (sine, 2^x, tangent)
    // do not wait on each other or on the signal path.
    struct Plan {
        // Clear, only the recurrences run (envelope, LFO, smoothers), not the
        // values the signal path alone reads: a sleeping layer's plan.
        bool full = true;
        // A sleeping layer's plan may leave its LFO clock to the caller, which
        // advances several layers' clocks side by side (advanceClocks): the
        // plan says so in clockLeft, the phase not yet moved over the chunk.
        bool leaveClock = false;
        bool clockLeft = false;
        // The layer's pan smoother was stepped over the chunk by planFilter()
        // (alongside its library calls, where its steps cost nothing to wait on).
        bool panStepped = false;
        // Every tap reads more than a chunk behind the write point (and within
        // the line), so no read of the chunk meets a slot the chunk writes.
        bool ahead = false;
        // A compact plan (for the chunk passes) gives a value that holds still
        // over the chunk once, at frame 0, and keeps its array in `unspread`;
        // spread() fills the other frames. Steady: every value the passes read
        // holds still and no frame's filter stage runs, so the passes read frame
        // 0 alone (a steady plan that is ahead is left unspread).
        bool compact = false;
        bool steady = false;
        int spreadCount = 0;
        float* unspread[24];
        uint8_t filter[controlFrames];           // the filter stage runs
        float drive[controlFrames];
        float filterMix[controlFrames];
        Svf::Tuning highpass[controlFrames];
        Svf::Tuning main[controlFrames];
        double position[3][controlFrames];       // delay read positions
        float feedback[3][controlFrames];        // feedback amounts
        float cross[controlFrames];
        float toneCoeff[controlFrames];
        float wet[3][2][controlFrames];          // tap level x pan gain, per side
        float space[controlFrames];
        float panGain[2][controlFrames];
        float gain[controlFrames];
    };

    // The render loop (Rack.cpp). `ahead`: the frames of the render call after this chunk.
    void renderChunk(float* left, float* right, int frames, int ahead);
    // One layer's chunk, added to left and right (the layer may sleep through it).
    void renderLayer(int layer, const Targets& t, float* left, float* right, int frames, int ahead);

    // MIDI routing (MidiRouting.cpp).
    void channelMessage(const uint8_t* msg, unsigned len);
    void controller(unsigned channel, unsigned number, unsigned value);
    void cutNote(unsigned note);

    // Motion lanes (MotionLanes.cpp).
    void lane(int layer, int index, int frames);
    // Whether every control step left in a render call gives layer `i`'s engine
    // the motion values it holds now.
    bool motionHolds(int i) const;
    // Whether every control step left in a render call leaves layer `i`'s lane
    // outputs where they are.
    bool lanesHold(int i) const;

    // Chunk plans (ChunkPlans.cpp).
    Targets targets(int layer);
    void plan(int layer, const Targets& t, int frames, Plan& p);
    static void spread(Plan& p, int frames);
    void planFilter(Runtime& r, const Layer& layer, const Targets& t, int frames, Plan& p, float* lfo);
    void planDelay(Runtime& r, const Layer& layer, const Targets& t, int frames, Plan& p, const float* lfo);
    void planPlacement(Runtime& r, const Targets& t, int frames, Plan& p);
    bool tapSpans(Runtime& r, int tap, const float* time, bool settled, int frames, double* span) const;
    // The chain holds still: its smoothers at their targets, the filter off, no
    // LFO or delay modulation, the envelope still (the first half of planAtRest).
    bool chainAtRest(Runtime& r, const Layer& layer, const Targets& t);
    bool planAtRest(Runtime& r, const Layer& layer, const Targets& t, int frames, Plan& p);

    // The sound of one planned frame (LayerChain.cpp), and of a chunk whose plan
    // is ahead, in passes (ChunkPasses.cpp).
    void sound(int layer, const Plan& p, int frame, float& left, float& right);
    void soundChunk(int layer, const Plan& p, int frames, float* left, float* right);

    // Sleep (Sleep.cpp, see restLevel): after an awake chunk the layer falls
    // asleep when it may; before each chunk a sleeping layer wakes when it may
    // no longer sleep.
    void sleepIfQuiet(int layer, const Targets& t);
    bool staysAsleep(int layer, const Targets& t) const;
    // The layers that stay asleep through the chunk (`dozing`), side by side.
    void renderSleepers(const bool (&dozing)[4], const Targets (&t)[4], int frames);
    // The LFO clocks the sleeping plans left (`phase` of layers `which`), each
    // moved over `frames` frames as planFilter() moves it.
    void advanceClocks(const int* which, const float* step, int count, int frames);
    // Whether a dozing layer sleeps through the rest of a render call with
    // nothing but its clocks moving: then they move once, at the call's end.
    bool sleepsThrough(int layer, const Targets& t);
    void settleSleep();

    // Frames and chunks of this render call a layer that sleeps through it has
    // yet to move its clocks by (sleepsThrough).
    int owedFrames[4] = {};
    int owedChunks[4] = {};
    float scratchLeft[controlFrames] = {};
    float scratchRight[controlFrames] = {};
    Plan chunkPlan{};
};

} // namespace orbek::nesko
