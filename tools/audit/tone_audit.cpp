/*
 * Plays one tone on a fresh core and measures the recording. renderTone loads the tone, holds the
 * note, releases it and renders on in 10 ms blocks until the sound stays quiet, the core stops or
 * the limit is reached. measure works from the returned Take alone: its samples, its note-off
 * position and the point where silence began. Sample values stay in output steps until toDb or a
 * division by kFullScale converts them.
 */
#include "tone_audit.h"

#include "media/spectrum.h"

#include "core/cz_state.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace audit {

namespace {

constexpr unsigned kBlock = 441;             // 10 ms of frames
constexpr size_t kLoudnessWindow = 4410;     // 100 ms
constexpr size_t kCentroidFrame = 2048;

size_t frames(double seconds) { return size_t(std::lround(seconds * kRate)); }

void renderBlock(CzState& state, std::vector<int32_t>& scratch, std::vector<float>& out)
{
    // Frames are interleaved with CZ_OUTPUTS values each, so scratch must hold kBlock *
    // CZ_OUTPUTS. The mono sample is the mean of the first two outputs.
    cz_render_samples(&state, scratch.data(), kBlock);
    for (unsigned f = 0; f < kBlock; ++f)
        out.push_back(0.5f * float(scratch[f * CZ_OUTPUTS] + scratch[f * CZ_OUTPUTS + 1]));
}

// No voice left and nothing in the mixing accumulators: every later frame is zero.
bool coreStopped(const CzState& state)
{
    if (cz_active(&state) != 0) return false;
    for (int k = 0; k < CZ_OUTPUTS; ++k)
        if (state.previous[k] || state.current[k] || state.residual[k]) return false;
    return true;
}

// Some sounding line's amplifier is in a rising step: the attack goes on.
bool attackRising(const CzState& state)
{
    for (const CzVoice& v : state.voices) {
        if (!v.active || !v.gate) continue;
        for (unsigned l = 0; l < v.line_count && l < 2; ++l) {
            const CzEnvelope& dca = v.lines[l].dca;
            if (!dca.falling && !dca.holding && !dca.ended) return true;
        }
    }
    return false;
}

} // namespace

Playing playingFor(int category)
{
    switch (category) {
    case 1: return {48, 0.3};    // Drums: a short hit
    case 3: return {60, 1.0};    // Keys
    case 4: return {72, 0.5};    // Mallets sit an octave up
    case 5: return {60, 1.5};    // Strings swell slowly
    case 6: return {36, 1.0};    // Bass
    case 7: return {60, 1.0};    // Winds
    case 8: return {60, 1.5};    // Effects may evolve
    default: return {60, 1.0};   // Synths
    }
}

double toDb(double level)
{
    // Half of full scale gives about -6 dB. Zero gives minus infinity, which fails every "above
    // this level" test.
    return level > 0 ? 20.0 * std::log10(level / kFullScale) : -std::numeric_limits<double>::infinity();
}

Take renderTone(const CzPatch& tone, const Playing& playing, const Settings& settings)
{
    std::unique_ptr<CzState> state(new CzState);
    cz_init(state.get());
    const uint8_t program[2] = {0xC0, 0};
    // The program change carries the tone and has to come before the note-on, so that the note is
    // played with it.
    cz_midi_prepared(state.get(), program, 2, &tone);

    Take take;
    std::vector<int32_t> scratch(kBlock * CZ_OUTPUTS);
    const size_t hold = frames(playing.hold_s);
    const size_t limit = frames(settings.release_limit_s);
    // At least one sample, so that a silence_ms of 0 still waits for a quiet one.
    const size_t run = std::max<size_t>(1, frames(settings.silence_ms / 1000.0));
    const double threshold = kFullScale * std::pow(10.0, settings.silence_db / 20.0);
    take.samples.reserve(hold + kBlock + std::min<size_t>(limit, frames(3.0)));

    cz_note_on(state.get(), 0, playing.note, 100);
    // hold is a minimum: the loop goes on in 10 ms steps while the attack rises, so a slow tone is
    // not released before it has swelled. The max keeps a small max_hold_s from making the limit
    // shorter than the hold.
    const size_t max_hold = std::max(hold, frames(settings.max_hold_s));
    while (take.samples.size() < hold || (take.samples.size() < max_hold && attackRising(*state)))
        renderBlock(*state, scratch, take.samples);
    take.note_off = take.samples.size();
    cz_note_off(state.get(), 0, playing.note);

    // The quiet run is looked for from the note-off on; a tone that died away
    // while held is silent at once.
    size_t quiet = 0;
    // Counts backwards from the note-off, so a quiet run that spans it keeps its full length.
    for (size_t i = take.note_off; i-- > 0 && std::fabs(take.samples[i]) <= threshold;) ++quiet;
    while (take.samples.size() - take.note_off < limit) {
        const size_t before = take.samples.size();
        renderBlock(*state, scratch, take.samples);
        for (size_t i = before; i < take.samples.size(); ++i) {
            quiet = std::fabs(take.samples[i]) <= threshold ? quiet + 1 : 0;
            if (quiet >= run) {
                // i + 1 - quiet is the first sample of the run: i = 50000 with 4410 quiet samples
                // gives 45591. A run that began before the note-off is moved up to it, so the
                // release time cannot be negative.
                take.silent_from = std::max(i + 1 - quiet, take.note_off);
                return take;
            }
        }
        // A stopped core adds only zeros, so there is no need to wait for the run to reach its
        // full length.
        if (coreStopped(*state)) {
            take.silent_from = std::max(take.samples.size() - quiet, take.note_off);
            break;
        }
    }
    return take;
}

double spectralCentroid(const float* x, size_t n)
{
    if (n < kCentroidFrame) return 0;
    std::vector<double> sum(kCentroidFrame / 2 + 1, 0.0);
    // Takes whole frames without overlap and ignores a shorter remainder. Because the powers are
    // summed before averaging, loud frames count for more.
    for (size_t start = 0; start + kCentroidFrame <= n; start += kCentroidFrame) {
        const std::vector<double> p = media::powerSpectrum(x + start, kCentroidFrame);
        for (size_t k = 0; k < p.size(); ++k) sum[k] += p[k];
    }
    double weighted = 0, total = 0;
    // Bin 0 is left out as it holds no pitch. Equal power in bins 10 and 30 gives bin 20, about
    // 431 Hz.
    for (size_t k = 1; k < sum.size(); ++k) {
        weighted += media::binHz(k, kCentroidFrame, kRate) * sum[k];
        total += sum[k];
    }
    return total > 0 ? weighted / total : 0;
}

Metrics measure(const Take& take)
{
    Metrics m;
    const std::vector<float>& x = take.samples;
    size_t peak_at = 0;
    double peak = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        // Strictly greater, so the first of several equal peaks sets the time.
        if (std::fabs(x[i]) > peak) {
            peak = std::fabs(x[i]);
            peak_at = i;
        }
    }
    m.peak_db = toDb(peak);
    m.peak_ms = 1000.0 * double(peak_at) / kRate;

    // RMS, offset and centroid use only the held part, while peak and loudness cover the release
    // too.
    const size_t held = std::min(take.note_off, x.size());
    double sum = 0, squares = 0;
    for (size_t i = 0; i < held; ++i) {
        sum += x[i];
        squares += double(x[i]) * x[i];
    }
    const double mean = held ? sum / double(held) : 0;
    // RMS without the offset: samples 3 and 5 have mean 4 and mean square 17, which leaves 1.
    // Rounding can push the difference just below zero, hence the max before the root.
    const double ac = held ? std::sqrt(std::max(0.0, squares / double(held) - mean * mean)) : 0;
    m.dc_offset = mean / kFullScale;
    m.ac_rms = ac / kFullScale;
    m.rms_db = toDb(ac);

    // Running sums over a sliding 100 ms window, moved 10 ms at a time.
    const size_t window = std::min(kLoudnessWindow, x.size());
    double loudest = 0;
    if (window > 0) {
        // Entry i sums the first i samples, so a window's total is one subtraction, whatever its
        // length.
        std::vector<double> s1(x.size() + 1, 0.0), s2(x.size() + 1, 0.0);
        for (size_t i = 0; i < x.size(); ++i) {
            s1[i + 1] = s1[i] + x[i];
            s2[i + 1] = s2[i] + double(x[i]) * x[i];
        }
        for (size_t start = 0; start + window <= x.size(); start += kBlock) {
            const double mu = (s1[start + window] - s1[start]) / double(window);
            // The variance leaves out the window's own mean, so a constant offset does not count
            // as loudness.
            const double var = (s2[start + window] - s2[start]) / double(window) - mu * mu;
            loudest = std::max(loudest, var);
        }
    }
    m.loudness_db = toDb(std::sqrt(loudest));

    // -1 cannot be mistaken for a real release, since silent_from is not set before note_off.
    m.release_ms = take.silent_from == Take::kNever
                       ? -1.0
                       : 1000.0 * double(take.silent_from - take.note_off) / kRate;
    m.centroid_hz = spectralCentroid(x.data(), held);
    return m;
}

} // namespace audit
