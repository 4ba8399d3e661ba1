// Held runs of the SIMD renderer: while every sounding voice holds still (its
// envelopes frozen, its pitch steady, its filter bypassed, nothing fading or
// jumping), a tick changes nothing but the phases, so the samples of several
// ticks follow from the phases alone. They are computed side by side (one
// tick's chain from phase to frame is long, and on its own leaves the processor
// waiting on it), the run's ticks started together, and the frames between
// them read the ticks' spans one tick at a time.
#pragma once

#include "lines.h"
#include "outputs.h"
#include "core/voice/tick.h"

namespace {

enum { HELD_TICKS = 4 };

// The sums a held run adds to the accumulators, tick by tick, and the frame
// spans of its ticks.
struct HeldRun {
    int32_t sums[HELD_TICKS][CZ_OUTPUTS];
    FrameSpan spans[HELD_TICKS];
    unsigned next = 0, count = 0;
};

// Whether, in group g, a tick would change more than the phases, the voices'
// last mixed sums and their bypassed filters' states; `modulate` when the run
// holds a modulation tick.
bool group_moves(const Pack& p, unsigned g, bool modulate)
{
    const Vector act = Vector::load(p.live + g);
    if (!bits(act)) return false;
    const Vector two = Vector::load(p.two + g);
    const Vector mixed = p.muting ? andnot(Vector::load(p.mute + g), act) : act;
    const Vector finished = finished_voices(p, g, two);
    Vector moves = andnot(Vector::load(p.bypass + g), act) | (act & finished);
    moves = moves | (mixed & (Vector::load(p.reconfigured + g) | gt(Vector::load(p.fade + g), Vector::zero())));
    for (int index = 0; index < 1 + p.second; ++index) {
        const PackedLine& L = p.lines[index];
        const Vector sounding = index ? act & two : act;
        for (const PackedEnvelope& e : L.env) moves = moves | andnot(Vector::load(e.frozen + g), sounding);
        // A modulation tick leaves the pitch alone only where nothing modulates it.
        if (!modulate) continue;
        const Vector type = Vector::load(L.mod_type + g);
        const Vector source = eq(type, Vector::splat(2)) | eq(type, Vector::splat(3));
        moves = moves | (sounding & (source | nonzero(Vector::load(L.mod_pitch + g))));
    }
    return bits(moves) != 0;
}

// Whether group_moves holds for any group; kept in the pack until a full tick.
bool pack_moves(Pack& p, bool modulate)
{
    int8_t& known = p.moves[modulate];
    if (known < 0) {
        known = 0;
        for (unsigned g = 0; g < p.count && !known; g += Vector::width) known = group_moves(p, g, modulate);
    }
    return known;
}

// How many ticks from this one on (at most HELD_TICKS) can run held: those
// within the call's remaining `frames` after this one, before the next vibrato
// step and before a modulation tick that would move a voice. Asked before the
// tick's own work; 0 where no run of two or more fits.
unsigned held_run_length(Pack& p, const CzState* state, unsigned frames)
{
    if (p.count == 0) return 0;
    unsigned ticks = 1;
    uint32_t phase = state->frame_phase;
    for (; ticks < HELD_TICKS && frames; --frames) {
        phase += 400;
        if (phase < 441) continue;
        phase -= 441;
        ++ticks;
    }
    // Tick n of the run (from 1) moves the vibrato clock n steps on.
    while (ticks > 0 && state->vibrato_clock + ticks * (uint32_t)VIBRATO_CLOCK_STEP >= VIBRATO_CLOCK_WRAP) --ticks;
    if (ticks < 2 || pack_moves(p, false)) return 0;
    const unsigned modulation = (0u - state->tick_count) & 7;   // ticks before the next modulation tick
    if (modulation < ticks && pack_moves(p, true)) ticks = modulation;
    return ticks < 2 ? 0 : ticks;
}

// One line of a group through the run of `ticks`: its samples, added to h, and
// its phase moved on. Every sample of a full run is made, used or not, so that
// the compiler lays the ticks side by side.
__attribute__((always_inline)) inline void held_line(PackedLine& L, unsigned g, unsigned ticks, Vector act,
                                                     const Vector (&prev)[HELD_TICKS], Vector (&s)[HELD_TICKS], Vector (&h)[HELD_TICKS])
{
    const Vector m = line_level(L, g);
    const Vector start = Vector::load(L.phase + g), increment = Vector::load(L.increment + g);
    Vector phase[HELD_TICKS + 1];
    phase[0] = start;
#pragma GCC unroll 4
    for (int k = 0; k < HELD_TICKS; ++k) {
        s[k] = line_sample_at(L, g, phase[k], m, prev[k]);
        phase[k + 1] = phase[k] + increment;
    }
    for (int k = 0; k < HELD_TICKS; ++k) h[k] = h[k] + (act & trimmed(L, g, s[k]));
    select(act, phase[ticks], start).store(L.phase + g);
}

// tick_group over the run, for a group that holds still.
void held_group(Pack& p, unsigned g, unsigned ticks, Vector (&sums)[HELD_TICKS][CZ_OUTPUTS])
{
    const Vector act = Vector::load(p.live + g);
    if (!bits(act)) return;
    Vector none[HELD_TICKS], h[HELD_TICKS], first[HELD_TICKS], second[HELD_TICKS];
    for (int k = 0; k < HELD_TICKS; ++k) none[k] = h[k] = Vector::zero();
    held_line(p.lines[0], g, ticks, act, none, first, h);
    const Vector two = act & Vector::load(p.two + g);
    if (bits(two)) held_line(p.lines[1], g, ticks, two, first, second, h);

    // Every sounding voice is bypassed and none fades: the filter passes the last
    // sum, which is also the last one mixed.
    const Vector last = h[ticks - 1];
    pass_bypassed(p, g, act, last);
    const Vector mixed = p.muting ? andnot(Vector::load(p.mute + g), act) : act;
    select(mixed, last, Vector::load(p.mixed + g)).store(p.mixed + g);
    for (unsigned k = 0; k < ticks; ++k) {
        Vector out[CZ_OUTPUTS];
        voice_outputs(p, g, h[k], out);
        for (int o = 0; o < CZ_OUTPUTS; ++o)
            if (output_used(p, o)) sums[k][o] = sums[k][o] + (mixed & out[o]);
    }
}

// Whether the accumulators take nothing but the voices' sums: no residual to
// decay, no click.
inline bool quiet(const CzState* state)
{
    int32_t residual = 0;
    for (int k = 0; k < CZ_OUTPUTS; ++k) residual |= state->residual[k];
    return residual == 0 && state->click_left == 0;
}

// start_run while quiet: each tick's accumulators are the voices' sums.
void start_quiet_run(HeldRun& run, CzState* state)
{
    const unsigned n = run.count;
    run.spans[0] = frame_span(state->current, run.sums[0]);
    for (unsigned k = 1; k < n; ++k) run.spans[k] = frame_span(run.sums[k - 1], run.sums[k]);
    memcpy(state->previous, n > 1 ? run.sums[n - 2] : state->current, sizeof state->previous);
    memcpy(state->current, run.sums[n - 1], sizeof state->current);
    state->vibrato_clock += n * VIBRATO_CLOCK_STEP;   // never due within a run
    state->tick_count += n;
}

// The starts of the run's ticks, their clicks and clocks, made at once: until
// the run's last frame nothing but its frames reads the accumulators, and
// those read the spans.
void start_run(HeldRun& run, CzState* state)
{
    if (quiet(state)) {
        start_quiet_run(run, state);
        return;
    }
    for (unsigned k = 0; k < run.count; ++k) {
        // The voices' sums go in with the residual (they add up the same in any order).
        start_tick(state, run.sums[k]);
        metronome_click(state);
        (void)vibrato_due(state);   // never due within a run
        state->tick_count += 1;
        run.spans[k] = frame_span(state);
    }
}

// The run's ticks: the voices' part as tick_voices makes it, into run, and the
// starts of the ticks.
void held_ticks(Pack& p, HeldRun& run, CzState* state, unsigned ticks)
{
    Vector sums[HELD_TICKS][CZ_OUTPUTS];
    for (auto& tick : sums)
        for (Vector& sum : tick) sum = Vector::zero();
    for (unsigned g = 0; g < p.count; g += Vector::width) held_group(p, g, ticks, sums);
    for (unsigned k = 0; k < ticks; ++k)
        for (int o = 0; o < CZ_OUTPUTS; ++o) {
            // With every voice at the centre both sides of an output get the same.
            run.sums[k][o] = !output_used(p, o) ? 0 : o % 2 == 0 || p.panned ? total(sums[k][o]) : run.sums[k][o - 1];
        }
    run.next = 0;
    run.count = ticks;
    start_run(run, state);
}

} // namespace
