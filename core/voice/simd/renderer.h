// The SIMD renderer: the voices of a tick computed several at once, one voice
// per element of a vector register, with frames bit-identical to the scalar
// renderer's. Included after a vector_<isa>.h header, which defines `Vector`.
//
// Only the per-tick work runs in vectors (lines.h, and the filter and mix
// below); whatever happens rarely runs in the scalar code on the voice records
// themselves, after the pack (pack.h) has handed over the fields it reads:
// an envelope reaching its target, the vibrato step, a voice filter that is on.
#pragma once

#include "held.h"
#include "core/voice/tick.h"

namespace {

void silence_voice(Pack& p, CzState* state, unsigned i)
{
    p.live[i] = 0;
    state->voices[p.slot[i]].active = 0;
}

// voice_filter of voice_filter.h: bypassed voices here, the others one by one on
// their voice records.
Vector filter_group(Pack& p, CzState* state, unsigned g, Vector act, Vector h, Vector finished)
{
    const Vector bypass = Vector::load(p.bypass + g) & act;
    if (bits(bypass)) {
        pass_bypassed(p, g, bypass, h);
        each_voice(bits(bypass & finished), [&](unsigned b) { silence_voice(p, state, g + b); });
    }
    const int filtered = bits(andnot(bypass, act));
    if (!filtered) return h;
    const int done = bits(finished);
    h.store(p.sum + g);
    each_voice(filtered, [&](unsigned b) {
        const unsigned i = g + b;
        CzVoice* voice = &state->voices[p.slot[i]];
        p.sum[i] = voice_filter(state, voice, p.sum[i], (done >> b) & 1);
        if (!voice->active) p.live[i] = 0;
        else if (voice_filter_bypassed(state, voice)) load_bypass(p, i, state, *voice);
    });
    return Vector::load(p.sum + g);
}

// The contributions the voices leave in their records at the end of the call,
// made of the last mixed sums into p.contribution: every packed voice mixed at
// least the call's first tick, and a muted one's sum stays 0.
void final_contributions(Pack& p)
{
    for (unsigned g = 0; g < p.count; g += Vector::width) {
        Vector out[CZ_OUTPUTS];
        voice_outputs(p, g, Vector::load(p.mixed + g), out);
        for (int k = 0; k < CZ_OUTPUTS; ++k) out[k].store(p.contribution[k] + g);
    }
}

// voice_mix of render.cpp. The six outputs gather in `sums` and the jumps of
// reconfigured voices in `jumps`; the contributions themselves are made again
// from the last mixed sum when the pack is handed back.
void mix_group(Pack& p, unsigned g, Vector act, Vector h, Vector (&sums)[CZ_OUTPUTS], Vector (&jumps)[CZ_OUTPUTS])
{
    const Vector mixed = p.muting ? andnot(Vector::load(p.mute + g), act) : act;
    if (p.fading) {
        const Vector fade = Vector::load(p.fade + g);
        h = div_trunc_pow2<7>(h * (128 - fade));
        select(mixed & gt(fade, Vector::zero()), fade - 1, fade).store(p.fade + g);
    }
    select(mixed, h, Vector::load(p.mixed + g)).store(p.mixed + g);

    Vector out[CZ_OUTPUTS];
    voice_outputs(p, g, h, out);
    for (int k = 0; k < CZ_OUTPUTS; ++k)
        if (output_used(p, k)) sums[k] = sums[k] + (mixed & out[k]);

    const Vector reconfigured = Vector::load(p.reconfigured + g);
    const Vector jump = reconfigured & mixed;
    if (!bits(jump)) return;
    p.jumping = true;
    // A voice's first mixed tick in a call is the only one that can jump, so its
    // contribution before is the one the call started with.
    for (int k = 0; k < CZ_OUTPUTS; ++k) jumps[k] = jumps[k] + (jump & (Vector::load(p.contribution[k] + g) - out[k]));
    andnot(mixed, reconfigured).store(p.reconfigured + g);
}

// render_voice of render.cpp for one group of voices.
void tick_group(Pack& p, CzState* state, unsigned g, bool modulate, Vector (&sums)[CZ_OUTPUTS], Vector (&jumps)[CZ_OUTPUTS])
{
    const Vector act = Vector::load(p.live + g);
    if (!bits(act)) return;
    Vector h = Vector::zero();
    const Vector first = tick_line(p, state, 0, g, act, Vector::zero(), modulate, h);
    const Vector two = Vector::load(p.two + g);
    if (bits(act & two)) tick_line(p, state, 1, g, act & two, first, modulate, h);
    const Vector finished = finished_voices(p, g, two);
    h = filter_group(p, state, g, act, h, finished);
    mix_group(p, g, act, h, sums, jumps);
}

// The noise draws of this tick, in the order the scalar renderer makes them.
void draw_noise(Pack& p, CzState* state)
{
    if (!p.lines[0].noisy && !p.lines[1].noisy) return;
    for (unsigned i = 0; i < p.voices; ++i) {
        if (!p.live[i]) continue;
        for (int index = 0; index < (p.two[i] ? 2 : 1); ++index)
            if (p.lines[index].mod_type[i] == 3) p.lines[index].noise[i] = noise_draw(state);
    }
}

void tick_voices(Pack& p, CzState* state)
{
    if (p.count == 0) return;
    const bool modulate = (state->tick_count & 7) == 0;
    if (modulate) draw_noise(p, state);
    Vector sums[CZ_OUTPUTS], jumps[CZ_OUTPUTS];
    for (int k = 0; k < CZ_OUTPUTS; ++k) sums[k] = jumps[k] = Vector::zero();
    for (unsigned g = 0; g < p.count; g += Vector::width) tick_group(p, state, g, modulate, sums, jumps);
    const bool jumped = p.jumping;
    p.jumping = false;
    uint32_t sum = 0;
    for (int k = 0; k < CZ_OUTPUTS; ++k) {
        // A send no voice uses sums to 0, and only a jump leaves anything in jumps.
        if (!output_used(p, k) && !jumped) continue;
        const uint32_t jump = jumped ? (uint32_t)total(jumps[k]) : 0;
        // With every voice at the centre both sides of an output get the same.
        if (k % 2 == 0 || p.panned) sum = output_used(p, k) ? (uint32_t)total(sums[k]) : 0;
        state->residual[k] = (int32_t)((uint32_t)state->residual[k] + jump);
        state->current[k] = (int32_t)((uint32_t)state->current[k] + jump + sum);
    }
}

// cz_render_samples with the voices in vectors. The pack is made at the first
// tick of the call and handed back at the end.
void render_vectors(CzState* state, int32_t* out, unsigned frames)
{
    Pack p;
    bool packed = false;
    HeldRun run;
    FrameSpan span = frame_span(state);
    for (unsigned f = 0; f < frames; ++f, out += CZ_OUTPUTS) {
        if (frame_tick_due(state)) {
            if (!packed) pack(p, state, Vector::width);
            packed = true;
            if (run.next == run.count) {
                const unsigned ticks = held_run_length(p, state, frames - f - 1);
                if (ticks) held_ticks(p, run, state, ticks);
            }
            if (run.next < run.count) {
                span = run.spans[run.next++];
            } else {
                start_tick(state, nullptr);
                metronome_click(state);
                if (vibrato_due(state)) vibrato_packed(p, state);
                tick_voices(p, state);
                p.moves[0] = p.moves[1] = -1;
                state->tick_count += 1;
                span = frame_span(state);
            }
        }
        frame_output_vector(span, state->frame_phase, out);
    }
    if (!packed) return;
    final_contributions(p);
    unpack(p, state);
}

} // namespace
