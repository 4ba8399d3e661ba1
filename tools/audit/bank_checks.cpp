/*
 * Gathers factory tones with their categories, renders and measures them in parallel, and turns
 * the measurements into fault bits. The loudness checks compare a tone with a median that is
 * passed in. When that median comes from medianLoudness, the whole list must be measured before
 * faultsOf can judge the first tone.
 */
#include "bank_checks.h"

#include "media/jobs.h"
#include "media/text.h"

#include "core/cz_bank.h"
#include "model/Categories.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace audit {

std::vector<AuditTone> factoryTones(uint32_t from, uint32_t to, std::vector<uint32_t>* unreadable)
{
    std::vector<AuditTone> tones;
    // With an empty bank, cz_bank_count - 1 below would wrap round to the largest uint32_t.
    if (cz_bank_count == 0) return tones;
    // Also keeps the loop finite: with `to` at UINT32_MAX, i <= to would hold for every i.
    to = std::min(to, cz_bank_count - 1);
    const uint32_t categories = uint32_t(std::size(orbek::nesko::category_for_program));
    for (uint32_t i = from; i <= to; ++i) {
        AuditTone t;
        t.index = i;
        if (cz_factory(i, &t.patch) != 0) {
            if (unreadable) unreadable->push_back(i);
            continue;
        }
        t.name = cz_bank_names[i];
        t.category = i < categories ? orbek::nesko::category_for_program[i] : 0;
        tones.push_back(t);
    }
    return tones;
}

const char* categoryName(int category)
{
    static const char* const names[9] = {"?",       "Drums", "Synths", "Keys",   "Mallets",
                                         "Strings", "Bass",  "Winds",  "Effects"};
    return category >= 1 && category <= 8 ? names[category] : names[0];
}

std::vector<Metrics> auditTones(const std::vector<AuditTone>& tones, const Settings& settings, unsigned jobs,
                                const TakeHook& hook)
{
    std::vector<Metrics> results(tones.size());
    // Each job writes only slot k of the presized vector, so the results need no lock and keep the
    // order of `tones`. The hook runs inside the job and must cope with calls from several threads
    // at once.
    media::runJobs(tones.size(), jobs, [&](size_t k) {
        const Take take = renderTone(tones[k].patch, playingFor(tones[k].category), settings);
        results[k] = measure(take);
        if (hook) hook(k, take);
    });
    return results;
}

unsigned faultsOf(const Metrics& m, const Limits& limits, double median_loudness_db)
{
    unsigned f = 0;
    // Negated so that a NaN peak counts as inaudible too.
    if (!(m.peak_db > limits.audible_db)) f |= kInaudible;
    if (m.ac_rms < limits.dc_ratio * std::fabs(m.dc_offset)) f |= kDcOnly;
    if (m.release_ms < 0 || m.release_ms > 1000.0 * limits.release_s) f |= kEndless;
    // With a median of -20 dB and a window of 12 dB, -32 dB still passes and -33 dB is too quiet.
    if (m.loudness_db < median_loudness_db - limits.loudness_window_db) f |= kTooQuiet;
    if (m.loudness_db > median_loudness_db + limits.loudness_window_db) f |= kTooLoud;
    return f;
}

std::string faultText(unsigned faults)
{
    static const char* const words[] = {"inaudible", "dc-only", "endless", "quiet", "loud"};
    return media::flagWords(faults, words, 5);
}

double medianLoudness(const std::vector<Metrics>& metrics)
{
    std::vector<double> loudness;
    for (const Metrics& m : metrics) loudness.push_back(m.loudness_db);
    return median(loudness);
}

} // namespace audit
