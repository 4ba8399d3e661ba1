// The audit's written results: one CSV row per tone and a short summary.
#pragma once

#include "bank_checks.h"

#include <string>
#include <vector>

namespace audit {

struct ToneReport {
    uint32_t index = 0;
    std::string name;
    int category = 0;
    unsigned note = 0;
    Metrics metrics;
    unsigned faults = 0;
};

std::vector<ToneReport> makeReports(const std::vector<AuditTone>& tones, const std::vector<Metrics>& metrics,
                                    const Limits& limits, double median_loudness_db);

// Columns: index, name, category, note, peak_db, rms_db, loudness_db,
// time_to_peak_ms, release_ms (-1: still sounding), centroid_hz, dc_offset, faults.
std::string csvHeader();
std::string csvRow(const ToneReport& r);

// Median loudness and RMS per category, and every tone with a fault (at most
// `listed` of them named).
std::string summary(const std::vector<ToneReport>& reports, double median_loudness_db, const Limits& limits,
                    size_t listed);

} // namespace audit
