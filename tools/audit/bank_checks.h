// The audit of many tones: factory tones with their categories, audited on
// several threads, and the properties every tone of the bank must have.
#pragma once

#include "media/median.h"
#include "tone_audit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audit {

struct AuditTone {
    uint32_t index = 0;
    std::string name;
    int category = 0;     // 1-8, 0 when unknown
    CzPatch patch{};
};

// Factory tones `from` to `to` (both included, limited to the bank); a tone
// that does not unpack is left out and its index added to `unreadable`.
std::vector<AuditTone> factoryTones(uint32_t from, uint32_t to, std::vector<uint32_t>* unreadable);

const char* categoryName(int category);   // "Drums" ... "Effects", "?" otherwise

// Sees each take while it still exists, on the thread that made it; `position`
// is the tone's place in the list given to auditTones.
using TakeHook = std::function<void(size_t position, const Take& take)>;

// Plays every tone as its category says and measures it, on `jobs` threads
// (0: one per hardware thread). Results are in the order of `tones`.
std::vector<Metrics> auditTones(const std::vector<AuditTone>& tones, const Settings& settings, unsigned jobs,
                                const TakeHook& hook = {});

// What every tone of the bank must meet.
struct Limits {
    double audible_db = -40.0;          // peak above this
    double dc_ratio = 0.1;              // AC RMS of the held part at least this share of its DC offset
    double release_s = 6.0;             // silent within this after note-off
    double loudness_window_db = 12.0;   // loudest 100 ms within this of the bank's median
};

enum Fault : unsigned {
    kInaudible = 1,
    kDcOnly = 2,
    kEndless = 4,
    kTooQuiet = 8,
    kTooLoud = 16
};

unsigned faultsOf(const Metrics& m, const Limits& limits, double median_loudness_db);
std::string faultText(unsigned faults);   // e.g. "inaudible quiet", "" for none
using media::median;
double medianLoudness(const std::vector<Metrics>& metrics);

} // namespace audit
