// One layer's chain, one frame at a time: drive, high-pass and the
// state-variable filter, three cross-fed delay taps, then level and pan. With a
// plan made for every frame this is the reference the shortcuts are held to.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Rack.h"
#include "engine/Tanh.h"

namespace orbek::nesko {

namespace {

// Drive, high-pass and one or two filter sections for both sides, blended with
// the dry input by the smoothed filter switch. The two sides are independent
// chains, written side by side so the processor can overlap them.
void filterPair(float& left, float& right, Rack::Runtime& r, int type, bool steep, float drive, float mix,
                const Svf::Tuning& hp, const Svf::Tuning& main)
{
    float inL = left, inR = right;
    if (drive > 1e-4f) {
        const float pre = 12.0f * drive + 1.0f, post = 1.0f / (2.0f * drive + 1.0f);
        inL = saturate(pre * left) * post;
        inR = saturate(pre * right) * post;
    }
    double vL = r.filters[4].process(inL, hp, Svf::highPass);
    double vR = r.filters[5].process(inR, hp, Svf::highPass);
    vL = r.filters[0].process(vL, main, type);
    vR = r.filters[2].process(vR, main, type);
    if (steep) {
        vL = r.filters[1].process(vL, main, type);
        vR = r.filters[3].process(vR, main, type);
    }
    const float yL = 12.0f * saturate(static_cast<float>(vL) * (1.0f / 12.0f));
    const float yR = 12.0f * saturate(static_cast<float>(vR) * (1.0f / 12.0f));
    left += (yL - left) * mix;
    right += (yR - right) * mix;
}

// Both sides of one tap at a fractional position, interpolated linearly.
void readTap(const std::vector<float> (&lines)[2], double position, float (&out)[2])
{
    const int length = static_cast<int>(lines[0].size());
    const int i0 = static_cast<int>(position);
    const int i1 = i0 + 1 < length ? i0 + 1 : 0;
    const float frac = static_cast<float>(position - i0);
    const float* left = lines[0].data();
    const float* right = lines[1].data();
    out[0] = left[i0] + (left[i1] - left[i0]) * frac;
    out[1] = right[i0] + (right[i1] - right[i0]) * frac;
}

// The write into the six lines (line n = tap k x 2 + side). Each line hears its
// own tap and the opposite side of the tap before it, through the feedback tone
// low-pass and DC blocker, and saturates at the write point.
#if defined(ZANDRIMO_FLOAT_QUADS)
void feedLines(Rack::Runtime& r, const float (&out)[3][2], const float (&amount)[3], float cross, float g, float pole,
               float left, float right)
{
    // Lines 0-3 in the first quad, lines 4-5 in the low half of the second. The
    // states are loaded and stored whole, in the same pieces, so each load is
    // served straight from the last frame's store.
    const auto load = [](const float (&from)[6], Quad (&to)[2]) {
        to[1] = Quad{};
        std::memcpy(&to[0], from, 4 * sizeof(float));
        std::memcpy(&to[1], from + 4, 2 * sizeof(float));
    };
    const auto store = [](const Quad (&from)[2], float (&to)[6]) {
        std::memcpy(to, &from[0], 4 * sizeof(float));
        std::memcpy(to + 4, &from[1], 2 * sizeof(float));
    };
    const Quad own[2] = {Quad{out[0][0], out[0][1], out[1][0], out[1][1]}, Quad{out[2][0], out[2][1], 0.0f, 0.0f}};
    const Quad other[2] = {Quad{out[2][1], out[2][0], out[0][1], out[0][0]}, Quad{out[1][1], out[1][0], 0.0f, 0.0f}};
    const Quad gain[2] = {Quad{amount[0], amount[0], amount[1], amount[1]}, Quad{amount[2], amount[2], 0.0f, 0.0f}};
    const Quad input = Quad{left, right, left, right};
    Quad tone[2], dcIn[2], dc[2];
    load(r.toneState, tone);
    load(r.dcInput, dcIn);
    load(r.dcState, dc);
    const Quad c = splat(cross);
    Quad written[2];
    for (int h = 0; h < 2; ++h) {
        const Quad mix = (splat(1.0f) - c) * own[h] + c * other[h];
        tone[h] += (mix - tone[h]) * splat(g);
        dc[h] = dc[h] * splat(pole) + (tone[h] - dcIn[h]);
        dcIn[h] = tone[h];
        written[h] = saturate(dc[h] * gain[h] + input);
    }
    store(tone, r.toneState);
    store(dcIn, r.dcInput);
    store(dc, r.dcState);
    for (int n = 0; n < 6; ++n) r.delays[n / 2][n % 2][r.write] = written[n / 4][n % 4];
}
#else
void feedLines(Rack::Runtime& r, const float (&out)[3][2], const float (&amount)[3], float cross, float g, float pole,
               float left, float right)
{
    const float c = cross;
    const float input[2] = {left, right};
    for (int k = 0; k < 3; ++k) {
        const int before = (k + 2) % 3;
        for (int side = 0; side < 2; ++side) {
            const int n = k * 2 + side;
            const float mix = (1.0f - c) * out[k][side] + c * out[before][1 - side];
            r.toneState[n] += (mix - r.toneState[n]) * g;
            r.dcState[n] = r.dcState[n] * pole + (r.toneState[n] - r.dcInput[n]);
            r.dcInput[n] = r.toneState[n];
            r.delays[k][side][r.write] = saturate(r.dcState[n] * amount[k] + input[side]);
        }
    }
}
#endif

// How long the delay lines have held nothing louder than the rest level, or
// nothing at all: counted at each write, up to the line length. A write that is
// not a number counts as loud.
void countQuietWrite(Rack::Runtime& r, int length)
{
    bool quiet = true, silent = true;
    for (auto& tap : r.delays)
        for (auto& line : tap) {
            const float v = line[r.write];
            quiet = quiet && std::fabs(v) <= Rack::restLevel;
            silent = silent && v == 0.0f;
        }
    r.sleep.quietWrites = quiet ? std::min(r.sleep.quietWrites + 1, length) : 0;
    r.sleep.silentWrites = silent ? std::min(r.sleep.silentWrites + 1, length) : 0;
}

} // namespace

void Rack::chain(int i, float& left, float& right)
{
    Plan p;
    plan(i, targets(i), 1, p);
    sound(i, p, 0, left, right);
}

// The signal through one frame of the planned chain: filter, the delay taps
// (read, cross-fed write, panned sum), then gain and equal-power pan of dry plus wet.
void Rack::sound(int i, const Plan& p, int n, float& left, float& right)
{
    Runtime& r = runtime[i];
    const Layer& layer = config.layers[i];
    if (p.filter[n])
        filterPair(left, right, r, layer.type, layer.slope == 1, p.drive[n], p.filterMix[n], p.highpass[n], p.main[n]);

    float out[3][2];   // [tap][side]
    for (int k = 0; k < 3; ++k) readTap(r.delays[k], p.position[k][n], out[k]);
    const float amount[3] = {p.feedback[0][n], p.feedback[1][n], p.feedback[2][n]};
    feedLines(r, out, amount, p.cross[n], p.toneCoeff[n], dcPole, left, right);
    countQuietWrite(r, delayLength);
    r.write = r.write + 1 < delayLength ? r.write + 1 : 0;

    float wetLeft = 0.0f, wetRight = 0.0f;
    for (int k = 0; k < 3; ++k) {
        wetLeft += p.wet[k][0][n] * out[k][0];
        wetRight += p.wet[k][1][n] * out[k][1];
    }
    left = p.panGain[0][n] * (p.space[n] * wetLeft + left) * p.gain[n];
    right = p.panGain[1][n] * (p.space[n] * wetRight + right) * p.gain[n];
}

} // namespace orbek::nesko
