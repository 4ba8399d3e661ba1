// Plays one tone through the tone core (note-on, held, released) and measures
// what came out. Levels are in dB relative to one line at full scale (4096
// output steps), before the channel volume of 100/127.
#pragma once

#include "core/cz_patch.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace audit {

constexpr double kRate = 44100.0;        // the core's output frames per second
constexpr double kFullScale = 4096.0;    // one line at full level, in output steps

// How a tone of one category is played: the note and how long it is held at
// least; a tone whose amplifier is still rising then is held until it stops
// rising (Settings::max_hold_s at most).
struct Playing {
    unsigned note = 60;
    double hold_s = 1.0;
};

// Note and hold per browser category 1-8 (anything else is played as a synth).
Playing playingFor(int category);

struct Settings {
    double max_hold_s = 4.0;         // longest hold for a slow attack
    double release_limit_s = 12.0;   // rendering after note-off stops here; a tone still sounding is not silent
    double silence_db = -80.0;       // below this a frame is quiet (one output step is -72 dB, so: zero)
    double silence_ms = 50.0;        // quiet frames in a row that make silence
};

// A tone as the core played it: the mean of the dry left and right outputs,
// in output steps, one value per frame.
struct Take {
    static constexpr size_t kNever = std::numeric_limits<size_t>::max();
    std::vector<float> samples;
    size_t note_off = 0;             // frame of the note-off
    size_t silent_from = kNever;     // first frame of the silence after note-off; kNever: still sounding
};

Take renderTone(const CzPatch& tone, const Playing& playing, const Settings& settings);

struct Metrics {
    double peak_db = 0;       // highest |sample| of the take
    double rms_db = 0;        // RMS of the held part, its mean removed
    double loudness_db = 0;   // loudest 100 ms of the take, each window's mean removed
    double peak_ms = 0;       // note-on to the highest sample
    double release_ms = 0;    // note-off to silence; negative: still sounding when the take ended
    double centroid_hz = 0;   // power-weighted mean frequency of the held part
    double dc_offset = 0;     // mean of the held part, as a fraction of full scale
    double ac_rms = 0;        // RMS of the held part with its mean removed, fraction of full scale
};

Metrics measure(const Take& take);

// Power-weighted mean frequency over `n` frames (Hann-windowed 2048-point
// frames end to end, each frame's mean removed); 0 for silence.
double spectralCentroid(const float* x, size_t n);

// 20 log10(level / kFullScale) for a level in output steps; -inf for 0.
double toDb(double level);

} // namespace audit
