/*
 * Turns tones and their measurements into report rows, CSV text and a readable summary.
 * makeReports pairs the two lists by position and settles the fault bits; csvRow and summary only
 * format what it stored. The limits and median given to summary are merely printed, so they must
 * be the ones makeReports got, or the heading will contradict the faults.
 */
#include "report.h"

#include "media/text.h"

#include <cmath>
#include <cstdio>

namespace audit {

using media::decimal;

std::vector<ToneReport> makeReports(const std::vector<AuditTone>& tones, const std::vector<Metrics>& metrics,
                                    const Limits& limits, double median_loudness_db)
{
    std::vector<ToneReport> reports;
    // Stops at the shorter list, so an entry without a partner is dropped rather than read out of
    // range.
    for (size_t k = 0; k < tones.size() && k < metrics.size(); ++k) {
        ToneReport r;
        r.index = tones[k].index;
        r.name = tones[k].name;
        r.category = tones[k].category;
        // Asks playingFor by category just as auditTones does, so the note reported is the one the
        // tone was rendered with.
        r.note = playingFor(tones[k].category).note;
        r.metrics = metrics[k];
        r.faults = faultsOf(metrics[k], limits, median_loudness_db);
        reports.push_back(r);
    }
    return reports;
}

std::string csvHeader()
{
    // These names must stay in step with the order of the fields in csvRow.
    return "index,name,category,note,peak_db,rms_db,loudness_db,time_to_peak_ms,release_ms,centroid_hz,"
           "dc_offset,faults\n";
}

std::string csvRow(const ToneReport& r)
{
    const Metrics& m = r.metrics;
    std::string row = std::to_string(r.index) + "," + media::csvQuoted(r.name) + "," + categoryName(r.category) + "," +
                      std::to_string(r.note);
    row += "," + decimal("%.2f", m.peak_db) + "," + decimal("%.2f", m.rms_db) + "," + decimal("%.2f", m.loudness_db);
    row += "," + decimal("%.1f", m.peak_ms) + "," + decimal("%.1f", m.release_ms) + "," +
           decimal("%.1f", m.centroid_hz) + "," + decimal("%.5f", m.dc_offset);
    return row + "," + faultText(r.faults) + "\n";
}

std::string summary(const std::vector<ToneReport>& reports, double median_loudness_db, const Limits& limits,
                    size_t listed)
{
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%zu tones; median loudness %.1f dB (window +-%.0f dB), audible above %.0f dB, "
                  "silent within %.1f s of release\n",
                  reports.size(), median_loudness_db, limits.loudness_window_db, limits.audible_db, limits.release_s);
    text += line;
    text += "category    tones  median loudness  median RMS\n";
    // Runs from 0, the unknown category, to 8. A category without tones is skipped below, so
    // median is not called on an empty list.
    for (int c = 0; c <= 8; ++c) {
        std::vector<double> loudness, rms;
        for (const ToneReport& r : reports) {
            if (r.category != c) continue;
            loudness.push_back(r.metrics.loudness_db);
            rms.push_back(r.metrics.rms_db);
        }
        if (loudness.empty()) continue;
        std::snprintf(line, sizeof line, "%-10s %6zu  %12s dB  %7s dB\n", categoryName(c), loudness.size(),
                      decimal("%.1f", median(loudness)).c_str(), decimal("%.1f", median(rms)).c_str());
        text += line;
    }
    size_t faulty = 0;
    for (const ToneReport& r : reports) {
        if (!r.faults) continue;
        if (faulty == 0) text += "tones with faults:\n";
        // Counts every faulty tone but prints only the first `listed`: with 45 faulty tones and a
        // limit of 40, 40 lines appear, followed by "and 5 more".
        if (faulty++ < listed) {
            // A negative release time is measure's mark for a tone with no silence found, not a
            // duration.
            const std::string release = r.metrics.release_ms < 0 ? "still sounding"
                                                                 : decimal("%.0f", r.metrics.release_ms) + " ms";
            std::snprintf(line, sizeof line, "  %4u %-23s %-8s peak %6s dB, loudness %6s dB, release %s: %s\n",
                          r.index, r.name.c_str(), categoryName(r.category), decimal("%.1f", r.metrics.peak_db).c_str(),
                          decimal("%.1f", r.metrics.loudness_db).c_str(), release.c_str(), faultText(r.faults).c_str());
            text += line;
        }
    }
    if (faulty > listed) text += "  ... and " + std::to_string(faulty - listed) + " more (see the faults column)\n";
    std::snprintf(line, sizeof line, "%zu tone%s with faults\n", faulty, faulty == 1 ? "" : "s");
    return text + line;
}

} // namespace audit
