// One line of every packed voice for one tick, as line_tick of render.cpp computes it
// for one voice: the sample, the envelopes, the modulation, the pitch and the
// phase. Integer arithmetic that rounds exactly as the scalar code does.
#pragma once

#include "core/voice/envelope.h"
#include "divide.h"
#include "pack.h"

namespace {

inline Vector lt(Vector a, Vector b) { return gt(b, a); }
inline Vector lt_u(Vector a, Vector b) { return gt(b ^ Vector::splat(INT32_MIN), a ^ Vector::splat(INT32_MIN)); }
inline Vector le_u(Vector a, Vector b) { return eq(min_u(a, b), a); }

template <class F> inline void each_voice(int voices, F f)
{
    while (voices) {
        f((unsigned)__builtin_ctz((unsigned)voices));
        voices &= voices - 1;
    }
}

// cz_div gives floor(x / n) for every 32-bit x (its reciprocal is low by less
// than one step and one correction follows). The numerators here stay below
// 2^22, where a float division rounds to the same floor: the quotient's rounding
// error, below x / (n 2^24), never reaches the gap of 1 / n to the next integer.
inline Vector cosine_div(Vector x, Vector n) { return div_float(x, n); }

// The cosine_index table of line.h, for voices that may each play another wave
// code: one division whose numerator and divisor each code picks, then each
// code's own result.
Vector cosine_index_mixed(Vector code, Vector pos, Vector d)
{
    const Vector w = 1024 - d;
    const Vector p10 = pos & 1023;
    const Vector saw = eq(code, Vector::zero()), four = eq(code, Vector::splat(4));
    const Vector split = andnot(lt(pos, w), saw | four);   // past the split point of codes 0 and 4
    const Vector by_p10 = eq(code, Vector::splat(1)) | eq(code, Vector::splat(5)) | eq(code, Vector::splat(7));
    const Vector base = select(by_p10, p10, select(split, pos - w, pos));
    const Vector q = cosine_div(select(four, shl<11>(base), shl<10>(base)), select(split, d + 1024, w));
    const Vector below = lt(p10, w);
    Vector k = q + (split & saw & 1024);
    k = select(eq(code, Vector::splat(1)), select(below, q, Vector::splat(1023)) + (pos & 1024), k);
    k = select(eq(code, Vector::splat(2)), select(lt(pos, shl<1>(w)), q, Vector::splat(2047)), k);
    k = andnot(eq(code, Vector::splat(3)), k);
    const Vector tail = select(lt(pos, 2048 - d), q + 1024, Vector::splat(2047));
    k = select(eq(code, Vector::splat(5)), select(lt(pos, Vector::splat(1024)), pos, tail), k);
    k = select(eq(code, Vector::splat(6)), (pos + srl<6>(pos * d)) & 2047, k);
    return select(eq(code, Vector::splat(7)), select(lt(p10, w), q, Vector::splat(2047)), k);
}

// The same when every voice plays wave code `code`, which is the usual case.
__attribute__((always_inline)) inline Vector cosine_index(int code, Vector pos, Vector d)
{
    const Vector w = 1024 - d;
    const Vector p10 = pos & 1023;
    switch (code) {
    case 0:
    case 4: {
        const Vector split = andnot(lt(pos, w), ones());
        const Vector base = select(split, pos - w, pos);
        if (code == 4) return cosine_div(shl<11>(base), select(split, d + 1024, w));
        return cosine_div(shl<10>(base), select(split, d + 1024, w)) + (split & 1024);
    }
    case 1: return select(lt(p10, w), cosine_div(shl<10>(p10), w), Vector::splat(1023)) + (pos & 1024);
    case 2: return select(lt(pos, shl<1>(w)), cosine_div(shl<10>(pos), w), Vector::splat(2047));
    case 3: return Vector::zero();
    case 5: {
        const Vector tail = select(lt(pos, 2048 - d), cosine_div(shl<10>(p10), w) + 1024, Vector::splat(2047));
        return select(lt(pos, Vector::splat(1024)), pos, tail);
    }
    case 6: return (pos + srl<6>(pos * d)) & 2047;
    default: return select(lt(p10, w), cosine_div(shl<10>(p10), w), Vector::splat(2047));
    }
}

// window_depth of line.h, for voices with windows 0-7 each.
Vector window_depth_mixed(Vector window, Vector pos)
{
    const Vector rising = shl<1>(pos & 1023);
    const Vector falling = 2046 - rising;
    const Vector second = gt(pos, Vector::splat(1023));
    Vector e = falling;   // 5, 6, 7
    e = select(eq(window, Vector::splat(4)), select(second, Vector::splat(2047), shl<1>(pos)), e);
    e = select(eq(window, Vector::splat(3)), second & rising, e);
    e = select(eq(window, Vector::splat(2)), select(second, rising, falling), e);
    e = select(eq(window, Vector::splat(1)), pos, e);
    return andnot(eq(window, Vector::zero()), e);
}

// The same when every voice has window `window` (not 0).
Vector window_depth(int window, Vector pos)
{
    const Vector rising = shl<1>(pos & 1023);
    const Vector second = gt(pos, Vector::splat(1023));
    switch (window) {
    case 1: return pos;
    case 2: return select(second, rising, 2046 - rising);
    case 3: return second & rising;
    case 4: return select(second, Vector::splat(2047), shl<1>(pos));
    default: return 2046 - rising;
    }
}

// When every element holds the same value, that value; else -1.
inline int uniform(Vector x, const int32_t* first)
{
    return bits(eq(x, Vector::splat(*first))) == (1 << Vector::width) - 1 ? *first : -1;
}

// The line amplitude cz_volume[min(DCA / 2^16, 511)], read again only where the
// index moved.
Vector line_level(PackedLine& L, unsigned g)
{
    const Vector index = min_u(srl<16>(Vector::load(L.env[ENV_DCA].value + g)), Vector::splat(511));
    const Vector kept = Vector::load(L.level_index + g);
    if (bits(eq(index, kept)) == (1 << Vector::width) - 1) return Vector::load(L.level + g);
    index.store(L.level_index + g);
    const Vector level = gather(cz_volume, index);
    level.store(L.level + g);
    return level;
}

// line_sample of line.h at `phase`, with the line amplitude m.
__attribute__((always_inline)) inline Vector line_sample_at(const PackedLine& L, unsigned g, Vector phase, Vector m, Vector prev)
{
    const Vector pos = srl<20>(phase) & 2047;
    const Vector code = select(sra<31>(phase), Vector::load(L.wave[1] + g), Vector::load(L.wave[0] + g));
    Vector d = srl<16>(Vector::load(L.env[ENV_DCW].value + g)) + Vector::load(L.motion_dcw + g);
    d = min_s(min_s(max_s(d, Vector::zero()), Vector::splat(1023)), Vector::load(L.dcw_limit + g));

    alignas(32) int32_t first[Vector::width];
    code.store(first);
    const int one_code = uniform(code, first);
    const Vector t = gather(cz_cosine, one_code >= 0 ? cosine_index(one_code, pos, d) : cosine_index_mixed(code, pos, d));

    const Vector window = Vector::load(L.window + g);
    const int one_window = uniform(window, L.window + g);
    Vector v = t;
    if (one_window != 0) v = sra<11>(t * (2048 - (one_window > 0 ? window_depth(one_window, pos) : window_depth_mixed(window, pos))));

    Vector s = sra<12>(v * m) - sra<1>(m);
    if (L.ringed) {
        const Vector ring = Vector::load(L.ring + g);
        s = select(ring, div_trunc_pow2<12>(s * prev), s);
    }
    if (L.subtracted) s = s - (Vector::load(L.subtract + g) & prev);
    return sra<16>(shl<16>(s));
}

// line_sample of line.h at the line's phase.
__attribute__((always_inline)) inline Vector line_sample_group(PackedLine& L, unsigned g, Vector prev)
{
    return line_sample_at(L, g, Vector::load(L.phase + g), line_level(L, g), prev);
}

// A line's sample as it goes into the voice sum: trimmed where a voice trims.
__attribute__((always_inline)) inline Vector trimmed(const PackedLine& L, unsigned g, Vector s)
{
    return L.trimmed ? div_trunc_pow2<15>(s * Vector::load(L.trim + g)) : s;
}

// The voices that have ended: the amplifier of every line they sound at its end.
inline Vector finished_voices(const Pack& p, unsigned g, Vector two)
{
    const Vector first = Vector::load(p.lines[0].ended + g);
    return p.second ? first & (andnot(two, ones()) | Vector::load(p.lines[1].ended + g)) : first;
}

// envelope_tick of envelope.h for the running voices; returns the voices (bits)
// whose envelope now stands at its target.
__attribute__((always_inline)) inline int tick_envelope(PackedEnvelope& e, unsigned g, Vector act)
{
    const Vector run = andnot(Vector::load(e.frozen + g), act);
    if (!bits(run)) return 0;
    const Vector v = Vector::load(e.value + g), t = Vector::load(e.target + g), r = Vector::load(e.rate + g);
    const Vector falling = Vector::load(e.falling + g);
    const Vector past = select(falling, lt_u(v, t), lt_u(t, v));
    const Vector jump = past | le_u(select(falling, v - t, t - v), r);
    const Vector next = select(run, select(jump, t, select(falling, v - r, v + r)), v);
    next.store(e.value + g);
    return bits(run & eq(next, t));
}

// envelope_arrive on the voice record, for one voice.
void arrive(Pack& p, CzState* state, int index, int kind, unsigned i)
{
    CzVoice* voice = &state->voices[p.slot[i]];
    CzLine* line = &voice->lines[index];
    CzEnvelope* env = &envelope_of(*line, kind);
    PackedEnvelope& e = p.lines[index].env[kind];
    env->value = (uint32_t)e.value[i];
    envelope_arrive(env, voice, line, kind);
    load_envelope(e, i, *env);
    if (kind == ENV_DCA) p.lines[index].ended[i] = mask(env->ended);
}

// cz_pitch_update of pitch.cpp for the voices in `changed`.
void update_pitch(PackedLine& L, unsigned g, Vector changed, Vector dco, Vector mod)
{
    const Vector q = Vector::load(L.pitch + g) + srl<11>(dco) + mod + Vector::load(L.motion_pitch + g);
    const Vector off = lt(q, Vector::splat(1)) | gt(q, Vector::splat(65535));
    const Vector at = andnot(off, q);
    const Vector base = gather(cz_pitch, srl<9>(at));
    const Vector increment = andnot(off, base + srl<12>(base) * gather(cz_fine, at & 511));
    select(changed, increment, Vector::load(L.increment + g)).store(L.increment + g);
    const Vector limit = max_s(1024 - srl<18>(increment), Vector::zero());
    select(changed, limit, Vector::load(L.dcw_limit + g)).store(L.dcw_limit + g);
}

// line_tick of render.cpp: the sample (added to h after the trim), the
// envelopes, the modulation and the phase. Returns the sample. Forced inline
// into both of its calls: as a call of its own it cost about a tenth of a
// sixteen-voice tick.
__attribute__((always_inline)) inline Vector tick_line(Pack& p, CzState* state, int index, unsigned g, Vector act, Vector prev, bool modulate, Vector& h)
{
    PackedLine& L = p.lines[index];
    const Vector s = line_sample_group(L, g, prev);
    h = h + (act & trimmed(L, g, s));

    const Vector dco_before = srl<11>(Vector::load(L.env[ENV_DCO].value + g));
    for (int kind = ENV_DCA; kind <= ENV_DCO; ++kind)
        each_voice(tick_envelope(L.env[kind], g, act), [&](unsigned b) { arrive(p, state, index, kind, g + b); });

    const Vector mod_before = Vector::load(L.mod_pitch + g);
    Vector mod = mod_before;
    if (modulate) {
        const Vector type = Vector::load(L.mod_type + g);
        const Vector source = select(eq(type, Vector::splat(2)), prev, eq(type, Vector::splat(3)) & Vector::load(L.noise + g));
        mod = select(act, source, mod_before);
        mod.store(L.mod_pitch + g);
    }
    const Vector dco = Vector::load(L.env[ENV_DCO].value + g);
    const Vector changed = andnot(eq(srl<11>(dco), dco_before) & eq(mod, mod_before), act);
    if (bits(changed)) update_pitch(L, g, changed, dco, mod);

    const Vector phase = Vector::load(L.phase + g);
    select(act, phase + Vector::load(L.increment + g), phase).store(L.phase + g);
    return s;
}

} // namespace
