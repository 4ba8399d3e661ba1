// The audit of whole performances: INIT, the 70 factory performances and the
// demo, each played with the demo phrase (a held chord, a melody, a release)
// through the real processor, measured, and held to the content's rules.
#pragma once

#include "render/render.h"
#include "render/sound.h"

#include <functional>
#include <string>
#include <vector>

namespace perfaudit {

struct Audited {
    std::string label;    // "init", "0".."69", "demo"
    std::string name;
    int category = -1;    // the factory category, 0-6; -1 for INIT and the demo
    render::Sound sound;
};

// INIT, factory performances 0-69, the demo, in that order.
std::vector<Audited> auditedPerformances();

// "Pads" ... "Atmospheres", and "INIT, demo" for -1.
std::string categoryName(int category);

// How every performance is rendered.
render::Settings auditSettings();

struct Measured {
    double peak_db = 0;        // dBFS, after the output gain
    double loudness = 0;       // integrated, LUFS (EBU R128)
    double range = 0;          // loudness range, LU
    double silent_after = -1;  // seconds from the last note-off to silence; -1: still sounding at the end
    double length = 0;         // seconds rendered
    long long non_finite = 0;  // NaN or infinite samples
};

// Sees each rendering while it still exists, on the thread that made it.
using Hook = std::function<void(size_t position, const juce::AudioBuffer<float>& output)>;

// Renders and measures every performance on `jobs` threads (0: one per
// hardware thread); results in the order given. Throws std::runtime_error when
// a performance cannot be set up.
std::vector<Measured> auditPerformances(const std::vector<Audited>& performances, const render::Settings& settings,
                                        unsigned jobs, const Hook& hook = {});

struct Limits {
    double audible_lufs = -50.0;   // integrated loudness above this
    double peak_dbfs = 0.0;        // peak below this
    double category_lu = 4.0;      // within this of the median of its category
    double all_lu = 6.0;           // within this of the median of all
};

enum Fault : unsigned {
    kInaudible = 1,
    kNotFinite = 2,
    kClipping = 4,
    kOffCategory = 8,
    kOffAll = 16,
};

std::string faultText(unsigned faults);   // e.g. "inaudible off-category"; "" for none

struct Report {
    Audited performance;
    Measured measured;
    double category_median = 0;   // LUFS
    unsigned faults = 0;
};

struct Judged {
    std::vector<Report> reports;
    double median_all = 0;   // LUFS
};

Judged judge(const std::vector<Audited>& performances, const std::vector<Measured>& measured, const Limits& limits);

// Columns: performance, name, category, peak_dbfs, loudness_lufs, loudness_range_lu,
// silent_after_s (-1: still sounding), length_s, non_finite, faults.
std::string csvHeader();
std::string csvRow(const Report& r);

// The median loudness of each category and of all, and every performance with a fault.
std::string summary(const Judged& judged, const Limits& limits);

} // namespace perfaudit
