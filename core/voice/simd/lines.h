// One line of every lane for one tick, as line_tick of render.cpp computes it
// for one voice: the sample, the envelopes, the modulation, the pitch and the
// phase. Integer arithmetic that rounds exactly as the scalar code does.
#pragma once

#include "core/voice/envelope.h"
#include "divide.h"
#include "pack.h"

namespace {

inline Lane lt(Lane a, Lane b) { return gt(b, a); }
inline Lane lt_u(Lane a, Lane b) { return gt(b ^ Lane::splat(INT32_MIN), a ^ Lane::splat(INT32_MIN)); }
inline Lane le_u(Lane a, Lane b) { return eq(min_u(a, b), a); }

template <class F> inline void each_lane(int lanes, F f)
{
    while (lanes) {
        f((unsigned)__builtin_ctz((unsigned)lanes));
        lanes &= lanes - 1;
    }
}

// cz_div gives floor(x / n) for every 32-bit x (its reciprocal is low by less
// than one step and one correction follows). The numerators here stay below
// 2^22, where a float division rounds to the same floor: the quotient's rounding
// error, below x / (n 2^24), never reaches the gap of 1 / n to the next integer.
inline Lane cosine_div(Lane x, Lane n) { return div_float(x, n); }

// The cosine_index table of line.h, for lanes that may each play another wave
// code: one division whose numerator and divisor each code picks, then each
// code's own result.
Lane cosine_index_mixed(Lane code, Lane pos, Lane d)
{
    const Lane w = 1024 - d;
    const Lane p10 = pos & 1023;
    const Lane saw = eq(code, Lane::zero()), four = eq(code, Lane::splat(4));
    const Lane split = andnot(lt(pos, w), saw | four);   // past the split point of codes 0 and 4
    const Lane by_p10 = eq(code, Lane::splat(1)) | eq(code, Lane::splat(5)) | eq(code, Lane::splat(7));
    const Lane base = select(by_p10, p10, select(split, pos - w, pos));
    const Lane q = cosine_div(select(four, shl<11>(base), shl<10>(base)), select(split, d + 1024, w));
    const Lane below = lt(p10, w);
    Lane k = q + (split & saw & 1024);
    k = select(eq(code, Lane::splat(1)), select(below, q, Lane::splat(1023)) + (pos & 1024), k);
    k = select(eq(code, Lane::splat(2)), select(lt(pos, shl<1>(w)), q, Lane::splat(2047)), k);
    k = andnot(eq(code, Lane::splat(3)), k);
    const Lane tail = select(lt(pos, 2048 - d), q + 1024, Lane::splat(2047));
    k = select(eq(code, Lane::splat(5)), select(lt(pos, Lane::splat(1024)), pos, tail), k);
    k = select(eq(code, Lane::splat(6)), (pos + srl<6>(pos * d)) & 2047, k);
    return select(eq(code, Lane::splat(7)), select(lt(p10, w), q, Lane::splat(2047)), k);
}

// The same when every lane plays wave code `code`, which is the usual case.
__attribute__((always_inline)) inline Lane cosine_index(int code, Lane pos, Lane d)
{
    const Lane w = 1024 - d;
    const Lane p10 = pos & 1023;
    switch (code) {
    case 0:
    case 4: {
        const Lane split = andnot(lt(pos, w), ones());
        const Lane base = select(split, pos - w, pos);
        if (code == 4) return cosine_div(shl<11>(base), select(split, d + 1024, w));
        return cosine_div(shl<10>(base), select(split, d + 1024, w)) + (split & 1024);
    }
    case 1: return select(lt(p10, w), cosine_div(shl<10>(p10), w), Lane::splat(1023)) + (pos & 1024);
    case 2: return select(lt(pos, shl<1>(w)), cosine_div(shl<10>(pos), w), Lane::splat(2047));
    case 3: return Lane::zero();
    case 5: {
        const Lane tail = select(lt(pos, 2048 - d), cosine_div(shl<10>(p10), w) + 1024, Lane::splat(2047));
        return select(lt(pos, Lane::splat(1024)), pos, tail);
    }
    case 6: return (pos + srl<6>(pos * d)) & 2047;
    default: return select(lt(p10, w), cosine_div(shl<10>(p10), w), Lane::splat(2047));
    }
}

// window_depth of line.h, for lanes with windows 0-7 each.
Lane window_depth_mixed(Lane window, Lane pos)
{
    const Lane rising = shl<1>(pos & 1023);
    const Lane falling = 2046 - rising;
    const Lane second = gt(pos, Lane::splat(1023));
    Lane e = falling;   // 5, 6, 7
    e = select(eq(window, Lane::splat(4)), select(second, Lane::splat(2047), shl<1>(pos)), e);
    e = select(eq(window, Lane::splat(3)), second & rising, e);
    e = select(eq(window, Lane::splat(2)), select(second, rising, falling), e);
    e = select(eq(window, Lane::splat(1)), pos, e);
    return andnot(eq(window, Lane::zero()), e);
}

// The same when every lane has window `window` (not 0).
Lane window_depth(int window, Lane pos)
{
    const Lane rising = shl<1>(pos & 1023);
    const Lane second = gt(pos, Lane::splat(1023));
    switch (window) {
    case 1: return pos;
    case 2: return select(second, rising, 2046 - rising);
    case 3: return second & rising;
    case 4: return select(second, Lane::splat(2047), shl<1>(pos));
    default: return 2046 - rising;
    }
}

// When every lane holds the same value, that value; else -1.
inline int uniform(Lane x, const int32_t* first)
{
    return bits(eq(x, Lane::splat(*first))) == (1 << Lane::width) - 1 ? *first : -1;
}

// The line amplitude cz_volume[min(DCA / 2^16, 511)], read again only where the
// index moved.
Lane line_level(PackedLine& L, unsigned g)
{
    const Lane index = min_u(srl<16>(Lane::load(L.env[ENV_DCA].value + g)), Lane::splat(511));
    const Lane kept = Lane::load(L.level_index + g);
    if (bits(eq(index, kept)) == (1 << Lane::width) - 1) return Lane::load(L.level + g);
    index.store(L.level_index + g);
    const Lane level = gather(cz_volume, index);
    level.store(L.level + g);
    return level;
}

// line_sample of line.h at `phase`, with the line amplitude m.
__attribute__((always_inline)) inline Lane line_sample_at(const PackedLine& L, unsigned g, Lane phase, Lane m, Lane prev)
{
    const Lane pos = srl<20>(phase) & 2047;
    const Lane code = select(sra<31>(phase), Lane::load(L.wave[1] + g), Lane::load(L.wave[0] + g));
    Lane d = srl<16>(Lane::load(L.env[ENV_DCW].value + g)) + Lane::load(L.motion_dcw + g);
    d = min_s(min_s(max_s(d, Lane::zero()), Lane::splat(1023)), Lane::load(L.dcw_limit + g));

    alignas(32) int32_t first[Lane::width];
    code.store(first);
    const int one_code = uniform(code, first);
    const Lane t = gather(cz_cosine, one_code >= 0 ? cosine_index(one_code, pos, d) : cosine_index_mixed(code, pos, d));

    const Lane window = Lane::load(L.window + g);
    const int one_window = uniform(window, L.window + g);
    Lane v = t;
    if (one_window != 0) v = sra<11>(t * (2048 - (one_window > 0 ? window_depth(one_window, pos) : window_depth_mixed(window, pos))));

    Lane s = sra<12>(v * m) - sra<1>(m);
    if (L.ringed) {
        const Lane ring = Lane::load(L.ring + g);
        s = select(ring, div_trunc_pow2<12>(s * prev), s);
    }
    if (L.subtracted) s = s - (Lane::load(L.subtract + g) & prev);
    return sra<16>(shl<16>(s));
}

// line_sample of line.h at the line's phase.
__attribute__((always_inline)) inline Lane line_sample_lanes(PackedLine& L, unsigned g, Lane prev)
{
    return line_sample_at(L, g, Lane::load(L.phase + g), line_level(L, g), prev);
}

// A line's sample as it goes into the voice sum: trimmed where a lane trims.
__attribute__((always_inline)) inline Lane trimmed(const PackedLine& L, unsigned g, Lane s)
{
    return L.trimmed ? div_trunc_pow2<15>(s * Lane::load(L.trim + g)) : s;
}

// The lanes whose voices have ended: the amplifier of every line they sound at its end.
inline Lane finished_lanes(const Pack& p, unsigned g, Lane two)
{
    const Lane first = Lane::load(p.lines[0].ended + g);
    return p.second ? first & (andnot(two, ones()) | Lane::load(p.lines[1].ended + g)) : first;
}

// envelope_tick of envelope.h for the running lanes; returns the lanes (bits)
// whose envelope now stands at its target.
__attribute__((always_inline)) inline int tick_envelope(PackedEnvelope& e, unsigned g, Lane act)
{
    const Lane run = andnot(Lane::load(e.frozen + g), act);
    if (!bits(run)) return 0;
    const Lane v = Lane::load(e.value + g), t = Lane::load(e.target + g), r = Lane::load(e.rate + g);
    const Lane falling = Lane::load(e.falling + g);
    const Lane past = select(falling, lt_u(v, t), lt_u(t, v));
    const Lane jump = past | le_u(select(falling, v - t, t - v), r);
    const Lane next = select(run, select(jump, t, select(falling, v - r, v + r)), v);
    next.store(e.value + g);
    return bits(run & eq(next, t));
}

// envelope_arrive on the voice record, for one lane.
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

// cz_pitch_update of pitch.cpp for the lanes in `changed`.
void update_pitch(PackedLine& L, unsigned g, Lane changed, Lane dco, Lane mod)
{
    const Lane q = Lane::load(L.pitch + g) + srl<11>(dco) + mod + Lane::load(L.motion_pitch + g);
    const Lane off = lt(q, Lane::splat(1)) | gt(q, Lane::splat(65535));
    const Lane at = andnot(off, q);
    const Lane base = gather(cz_pitch, srl<9>(at));
    const Lane increment = andnot(off, base + srl<12>(base) * gather(cz_fine, at & 511));
    select(changed, increment, Lane::load(L.increment + g)).store(L.increment + g);
    const Lane limit = max_s(1024 - srl<18>(increment), Lane::zero());
    select(changed, limit, Lane::load(L.dcw_limit + g)).store(L.dcw_limit + g);
}

// line_tick of render.cpp: the sample (added to h after the trim), the
// envelopes, the modulation and the phase. Returns the sample. Forced inline
// into both of its calls: as a call of its own it cost about a tenth of a
// sixteen-voice tick.
__attribute__((always_inline)) inline Lane tick_line(Pack& p, CzState* state, int index, unsigned g, Lane act, Lane prev, bool modulate, Lane& h)
{
    PackedLine& L = p.lines[index];
    const Lane s = line_sample_lanes(L, g, prev);
    h = h + (act & trimmed(L, g, s));

    const Lane dco_before = srl<11>(Lane::load(L.env[ENV_DCO].value + g));
    for (int kind = ENV_DCA; kind <= ENV_DCO; ++kind)
        each_lane(tick_envelope(L.env[kind], g, act), [&](unsigned b) { arrive(p, state, index, kind, g + b); });

    const Lane mod_before = Lane::load(L.mod_pitch + g);
    Lane mod = mod_before;
    if (modulate) {
        const Lane type = Lane::load(L.mod_type + g);
        const Lane source = select(eq(type, Lane::splat(2)), prev, eq(type, Lane::splat(3)) & Lane::load(L.noise + g));
        mod = select(act, source, mod_before);
        mod.store(L.mod_pitch + g);
    }
    const Lane dco = Lane::load(L.env[ENV_DCO].value + g);
    const Lane changed = andnot(eq(srl<11>(dco), dco_before) & eq(mod, mod_before), act);
    if (bits(changed)) update_pitch(L, g, changed, dco, mod);

    const Lane phase = Lane::load(L.phase + g);
    select(act, phase + Lane::load(L.increment + g), phase).store(L.phase + g);
    return s;
}

} // namespace
