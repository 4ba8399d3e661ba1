/*
 * Renders a list of performances in parallel, measures each and then judges them against one
 * another. auditPerformances hands every list position to a job; renderOne makes a processor for
 * it, feeds the rendered blocks to a meter, and its figures go into that position's slot. judge
 * needs the complete set, because two of its limits are distances from medians, and it pairs
 * performances with measurements by index, so both lists must keep the same order. csvRow and
 * summary format what judge returns. The jobs share a lock around processor set-up and the text of
 * the first error.
 */
#include "performance_audit.h"

#include "media/jobs.h"
#include "media/loudness.h"
#include "media/median.h"
#include "media/text.h"
#include "model/Performances.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>

namespace perfaudit {

using orbek::nesko::performanceBank;
using orbek::nesko::performanceCount;

// INIT and the demo share category -1, so for the category limit judge() compares them with each
// other and not with factory sounds.
std::vector<Audited> auditedPerformances()
{
    std::vector<Audited> list;
    list.push_back({"init", "INIT", -1, {render::Sound::Kind::init, {}}});
    for (int i = 0; i < performanceCount; ++i)
        list.push_back({std::to_string(i), performanceBank[i].name, performanceBank[i].category,
                        {render::Sound::Kind::factory, juce::String(i)}});
    list.push_back({"demo", orbek::nesko::demoPerformanceName, -1, {render::Sound::Kind::demo, {}}});
    return list;
}

// Anything outside 0-6 gets the name for INIT and the demo, so a new category needs a word and a
// larger bound here and a longer loop in summary().
std::string categoryName(int category)
{
    static const char* const names[] = {"Pads", "Evolving", "Arps", "Keys & Mallets", "Bass & Pulses",
                                        "Strings & Voices", "Atmospheres"};
    return category >= 0 && category < 7 ? names[category] : "INIT, demo";
}

render::Settings auditSettings()
{
    render::Settings s;
    s.rate = 48000.0;
    s.block = 512;
    s.tail = 12.0;
    return s;
}

namespace {

// Processors are made, loaded and destroyed one at a time: those are the
// message thread's jobs in a host, and JUCE's timer list is shared.
std::mutex setUpLock;

// Locks once around set-up and once around teardown, and leaves the rendering between them
// unlocked so that jobs can overlap there.
Measured renderOne(const Audited& a, const render::Settings& settings, const Hook& hook, size_t position)
{
    std::unique_ptr<orbek::nesko::Processor> processor;
    {
        const std::lock_guard<std::mutex> hold(setUpLock);
        processor = render::makeProcessor(settings);
        const juce::Result loaded = render::loadSound(*processor, a.sound);
        if (loaded.failed()) throw std::runtime_error(a.name + ": " + loaded.getErrorMessage().toStdString());
    }
    render::Phrase phrase;
    render::builtInPhrase("demo", phrase);

    media::OutputMeter meter(2, settings.rate);
    std::vector<float> kept[2];
    // Called block by block. Samples are kept only when there is a hook to see them: 20 s of
    // stereo floats at 48 kHz take 20 * 48000 * 2 * 4 bytes, about 7.7 MB, for each job.
    const auto sink = [&](const float* const* channels, int frames) {
        meter.add(channels, frames);
        if (hook)
            for (int c = 0; c < 2; ++c) kept[c].insert(kept[c].end(), channels[c], channels[c] + frames);
        return true;
    };
    render::Outcome outcome;
    const juce::Result rendered = render::renderPhrase(*processor, phrase, settings, sink, outcome);
    {
        // Teardown comes before the check of `rendered`, so a rendering that reports failure also
        // gives up its processor under the lock.
        const std::lock_guard<std::mutex> hold(setUpLock);
        processor.reset();
    }
    if (rendered.failed()) throw std::runtime_error(a.name + ": " + rendered.getErrorMessage().toStdString());

    Measured m;
    m.peak_db = media::decibels(meter.peak());
    m.loudness = meter.integratedLufs();
    m.range = meter.rangeLu();
    m.silent_after = outcome.silentAfter;
    m.length = double(outcome.frames) / settings.rate;
    m.non_finite = meter.nonFinite();
    if (hook) {
        juce::AudioBuffer<float> output(2, int(kept[0].size()));
        for (int c = 0; c < 2; ++c) output.copyFrom(c, 0, kept[c].data(), int(kept[c].size()));
        hook(position, output);
    }
    return m;
}

} // namespace

std::vector<Measured> auditPerformances(const std::vector<Audited>& performances, const render::Settings& settings,
                                        unsigned jobs, const Hook& hook)
{
    std::vector<Measured> results(performances.size());
    std::mutex errorLock;
    std::string error;
    media::runJobs(performances.size(), jobs, [&](size_t k) {
        // Caught here because an exception that escapes a thread function terminates the program.
        // The other jobs are not told to stop, and the error kept is the first to reach the lock,
        // not the first in the list.
        try {
            results[k] = renderOne(performances[k], settings, hook, k);
        } catch (const std::exception& e) {
            const std::lock_guard<std::mutex> hold(errorLock);
            if (error.empty()) error = e.what();
        }
    });
    if (!error.empty()) throw std::runtime_error(error);
    return results;
}

std::string faultText(unsigned faults)
{
    // In the order of the Fault bits: 9 = 1 + 8 sets bits 0 and 3 and gives "inaudible
    // off-category". A new fault needs its word at its bit's place and a larger count.
    static const char* const words[] = {"inaudible", "not-finite", "clipping", "off-category", "off-all"};
    return media::flagWords(faults, words, 5);
}

Judged judge(const std::vector<Audited>& performances, const std::vector<Measured>& measured, const Limits& limits)
{
    std::map<int, std::vector<double>> byCategory;
    std::vector<double> all;
    for (size_t k = 0; k < performances.size() && k < measured.size(); ++k) {
        byCategory[performances[k].category].push_back(measured[k].loudness);
        all.push_back(measured[k].loudness);
    }
    Judged judged;
    judged.median_all = media::median(all);
    for (size_t k = 0; k < performances.size() && k < measured.size(); ++k) {
        Report r;
        r.performance = performances[k];
        r.measured = measured[k];
        r.category_median = media::median(byCategory[performances[k].category]);
        const Measured& m = measured[k];
        // The limits are tested as "not within" so that not-a-number, for which these comparisons
        // are false, counts as a fault. The same form catches a silent category: -inf minus a
        // median of -inf is not a number, so the performance is marked off-category as well as
        // inaudible.
        if (!(m.loudness > limits.audible_lufs)) r.faults |= kInaudible;
        if (m.non_finite > 0) r.faults |= kNotFinite;
        if (!(m.peak_db < limits.peak_dbfs)) r.faults |= kClipping;
        if (!(std::fabs(m.loudness - r.category_median) <= limits.category_lu)) r.faults |= kOffCategory;
        if (!(std::fabs(m.loudness - judged.median_all) <= limits.all_lu)) r.faults |= kOffAll;
        judged.reports.push_back(r);
    }
    return judged;
}

std::string csvHeader()
{
    return "performance,name,category,peak_dbfs,loudness_lufs,loudness_range_lu,silent_after_s,length_s,"
           "non_finite,faults\n";
}

std::string csvRow(const Report& r)
{
    const Measured& m = r.measured;
    // Name and category are quoted because they may hold commas, as "INIT, demo" does. A
    // silent_after of -1 comes out as -1.00.
    return r.performance.label + "," + media::csvQuoted(r.performance.name) + "," + media::csvQuoted(categoryName(r.performance.category)) +
           "," + media::decimal("%.2f", m.peak_db) + "," + media::decimal("%.2f", m.loudness) + "," + media::decimal("%.2f", m.range) + "," +
           media::decimal("%.2f", m.silent_after) + "," + media::decimal("%.2f", m.length) + "," + std::to_string(m.non_finite) + "," +
           faultText(r.faults) + "\n";
}

std::string summary(const Judged& judged, const Limits& limits)
{
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%zu performances; median loudness %s LUFS; each within %.0f LU of its category's median and "
                  "%.0f LU of all, audible above %.0f LUFS, peak below %.0f dBFS\n",
                  judged.reports.size(), media::decimal("%.1f", judged.median_all).c_str(), limits.category_lu, limits.all_lu,
                  limits.audible_lufs, limits.peak_dbfs);
    text += line;
    text += "category            performances  median loudness  lowest    highest\n";
    std::map<int, std::vector<double>> byCategory;
    for (const Report& r : judged.reports) byCategory[r.performance.category].push_back(r.measured.loudness);
    // The map would list -1 first; counting to 7 and turning 7 into -1 puts INIT and the demo
    // last.
    for (int c = 0; c <= 7; ++c) {
        const int category = c < 7 ? c : -1;
        // A category without performances has no entry and gets no row. One that is found holds at
        // least one value, so the minimum and maximum below exist.
        const auto found = byCategory.find(category);
        if (found == byCategory.end()) continue;
        const std::vector<double>& v = found->second;
        std::snprintf(line, sizeof line, "%-18s %13zu  %10s LUFS  %7s  %7s\n", categoryName(category).c_str(), v.size(),
                      media::decimal("%.1f", media::median(v)).c_str(), media::decimal("%.1f", *std::min_element(v.begin(), v.end())).c_str(),
                      media::decimal("%.1f", *std::max_element(v.begin(), v.end())).c_str());
        text += line;
    }
    size_t faulty = 0;
    for (const Report& r : judged.reports) {
        if (!r.faults) continue;
        if (faulty++ == 0) text += "performances with faults:\n";
        std::snprintf(line, sizeof line, "  %-5s %-20s %-17s peak %6s dBFS, %6s LUFS (category median %s): %s\n",
                      r.performance.label.c_str(), r.performance.name.c_str(), categoryName(r.performance.category).c_str(),
                      media::decimal("%.1f", r.measured.peak_db).c_str(), media::decimal("%.1f", r.measured.loudness).c_str(),
                      media::decimal("%.1f", r.category_median).c_str(), faultText(r.faults).c_str());
        text += line;
    }
    std::snprintf(line, sizeof line, "%zu performance%s with faults\n", faulty, faulty == 1 ? "" : "s");
    return text + line;
}

} // namespace perfaudit
