// The performance: four layers with their tones, layer settings, delay taps and
// motion lanes, plus the global settings. Plain values, copied whole.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/cz_patch.h"

namespace orbek::nesko {

// Capacity of a motion lane; a lane's length is clamped to 1..steps wherever it runs.
constexpr int steps = 32;

// Clamps a lane length to the steps that actually run.
constexpr int laneLength(int length) { return length < 1 ? 1 : (length > steps ? steps : length); }

// One delay tap. `time` is milliseconds, or beats when `sync` is set.
struct Delay {
    float time = 250.0f;
    float level = 0.0f;
    float pan = 0.0f;
    float feedback = 0.35f;   // may pass 1: the tanh at the write point keeps it bounded
    uint8_t sync = 0;
};

// One motion lane: a loop of steps, each lasting durations[k] x beats quarter notes.
struct Lane {
    int length = 8;
    int mode = 0;             // 0 forward, 1 reverse, 2 ping pong, 3 random
    float beats = 0.25f;
    float smooth = 0.3f;      // glide time constant is smooth * 0.5 + 0.001 seconds
    float values[steps] = {};
    float durations[steps] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// Targets of a layer's seven lanes, by index.
enum LaneTarget { lanePitch, laneLevel, laneTimbre, lanePan, laneCutoff, laneDelayTime, laneFeedback, laneCount };

// One layer: a CZ tone and everything the rack does with its sound.
struct Layer {
    CzPatch patch;
    int program = 0;
    uint8_t enabled = 1;
    uint8_t solo = 0;
    float volume = 0.7f;
    float pan = 0.0f;
    float balance = 0.0f;
    float transpose = 0.0f;   // semitones
    uint8_t filter = 0;
    int type = 0;             // 0 low pass, 1 high pass, 2 band pass, 3 notch
    int slope = 1;            // 0 12 dB, 1 24 dB
    float cutoff = 12000.0f;  // Hz
    float resonance = 0.2f;
    float highpass = 20.0f;   // Hz
    float drive = 0.0f;
    float envAmount = 0.0f;
    float lfoAmount = 0.0f;
    float lfoRate = 0.2f;     // Hz
    float attack = 0.02f;     // seconds
    float decay = 0.4f;       // seconds
    float sustain = 0.5f;
    float release = 0.8f;     // seconds
    Delay delays[3];
    float cross = 0.0f;
    float tone = 6000.0f;     // Hz
    float delayMod = 0.0f;
    float reverb = 0.0f;
    float reverbDecay = 0.65f;
    uint8_t motion = 0;
    Lane lanes[laneCount];

    Layer();
};

struct Config {
    Layer layers[4];
    float tempo = 124.0f;     // beats per minute
    float master = -12.0f;    // dB
    float movement = 1.0f;
    float brightness = 0.0f;  // octaves
    float space = 1.0f;
    float morph = 0.5f;
    int sync = 0;             // 0 internal clock, 1 host transport
    int voices = 16;
    uint8_t run = 0;
};

// Config is copied with plain byte copies, and its float fields are addressed by offset.
static_assert(std::is_trivially_copyable_v<Config>, "Config must stay trivially copyable");
static_assert(std::is_standard_layout_v<Layer>, "Layer fields are addressed with offsetof");

} // namespace orbek::nesko
