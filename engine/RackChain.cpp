// One layer's chain over a whole chunk, in passes: the frame-by-frame chain's
// operations in its order for every value, so the output is its output bit for
// bit. Only the recurrences (filter sections, feedback tone and DC states) run
// frame by frame; the saturators and the sums run over the chunk's arrays.
// Valid only when every tap reads behind the slots the chunk writes (Plan::ahead).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Rack.h"
#include "engine/Tanh.h"

namespace orbek::nesko {

namespace {

constexpr int frameCount = Rack::controlFrames;

// Drive, the two sides of the filter sections side by side, output saturator and
// the blend with the dry input, for the frames whose filter stage runs.
struct FilterChunk {
    const uint8_t* on;
    const float* drive;
    const float* mix;
    const Svf::Tuning* highpass;
    const Svf::Tuning* main;
    int type;
    bool steep;
};

#if defined(__GNUC__)
using Pair = double __attribute__((vector_size(16)));   // left, right

// Svf::process on both sides at once, lane by lane the same operations.
struct SvfPair {
    Pair ic1, ic2;

    SvfPair(const Svf& left, const Svf& right) : ic1{left.ic1eq, right.ic1eq}, ic2{left.ic2eq, right.ic2eq} {}

    void store(Svf& left, Svf& right) const
    {
        left.ic1eq = ic1[0];
        right.ic1eq = ic1[1];
        left.ic2eq = ic2[0];
        right.ic2eq = ic2[1];
    }

    Pair process(Pair x, const Svf::Tuning& t, int type)
    {
        const Pair g = {t.g, t.g}, k = {t.k, t.k}, h = {t.h, t.h}, two = {2.0, 2.0};
        const Pair band = (ic1 + g * (x - ic2)) * h;
        const Pair low = ic2 + g * band;
        ic1 = two * band - ic1;
        ic2 = two * low - ic2;
        switch (type) {
        case Svf::highPass: return x - k * band - low;
        case Svf::bandPass: return band;
        case Svf::notch: return x - k * band;
        default: return low;
        }
    }
};
#else
// The same interface over two scalar sections.
struct SvfPair {
    Svf left, right;
    SvfPair(const Svf& l, const Svf& r) : left(l), right(r) {}
    void store(Svf& l, Svf& r) const { l = left, r = right; }
    struct Pair {
        double v[2];
        double operator[](int i) const { return v[i]; }
    };
    Pair process(Pair x, const Svf::Tuning& t, int type)
    {
        return Pair{{left.process(x[0], t, type), right.process(x[1], t, type)}};
    }
};
using Pair = SvfPair::Pair;
#endif

void filterChunk(Rack::Runtime& r, const FilterChunk& f, int frames, float* left, float* right)
{
    int first = 0;
    while (first < frames && !f.on[first]) ++first;
    if (first == frames) return;
    float inL[frameCount], inR[frameCount];
    bool driven = false;
    for (int n = first; n < frames; ++n) {
        const float pre = 12.0f * f.drive[n] + 1.0f;
        inL[n] = pre * left[n];
        inR[n] = pre * right[n];
        driven = driven || (f.on[n] && f.drive[n] > 1e-4f);
    }
    if (driven) {
        saturateAll(inL + first, frames - first);
        saturateAll(inR + first, frames - first);
    }
    for (int n = first; n < frames; ++n) {
        const bool drive = f.drive[n] > 1e-4f;
        const float post = 1.0f / (2.0f * f.drive[n] + 1.0f);
        inL[n] = drive ? inL[n] * post : left[n];
        inR[n] = drive ? inR[n] * post : right[n];
    }
    SvfPair highpass(r.filters[4], r.filters[5]), stage1(r.filters[0], r.filters[2]), stage2(r.filters[1], r.filters[3]);
    for (int n = first; n < frames; ++n) {
        if (!f.on[n]) continue;
        Pair v = highpass.process(Pair{static_cast<double>(inL[n]), static_cast<double>(inR[n])}, f.highpass[n],
                                  Svf::highPass);
        v = stage1.process(v, f.main[n], f.type);
        if (f.steep) v = stage2.process(v, f.main[n], f.type);
        inL[n] = static_cast<float>(v[0]) * (1.0f / 12.0f);
        inR[n] = static_cast<float>(v[1]) * (1.0f / 12.0f);
    }
    highpass.store(r.filters[4], r.filters[5]);
    stage1.store(r.filters[0], r.filters[2]);
    stage2.store(r.filters[1], r.filters[3]);
    saturateAll(inL + first, frames - first);
    saturateAll(inR + first, frames - first);
    for (int n = first; n < frames; ++n) {
        if (!f.on[n]) continue;
        const float yL = 12.0f * inL[n], yR = 12.0f * inR[n];
        left[n] += (yL - left[n]) * f.mix[n];
        right[n] += (yR - right[n]) * f.mix[n];
    }
}

// Both sides of each tap at every frame's read position, interpolated linearly.
void readTaps(const Rack::Runtime& r, const double (*position)[frameCount], int frames,
              float (&out)[3][2][frameCount])
{
    const int length = static_cast<int>(r.delays[0][0].size());
    for (int k = 0; k < 3; ++k) {
        const float* left = r.delays[k][0].data();
        const float* right = r.delays[k][1].data();
        for (int n = 0; n < frames; ++n) {
            const int i0 = static_cast<int>(position[k][n]);
            const int i1 = i0 + 1 < length ? i0 + 1 : 0;
            const float frac = static_cast<float>(position[k][n] - i0);
            out[k][0][n] = left[i0] + (left[i1] - left[i0]) * frac;
            out[k][1][n] = right[i0] + (right[i1] - right[i0]) * frac;
        }
    }
}

// The feedback tone low-pass and DC blocker of the six lines (line = tap x 2 +
// side), each hearing its own tap and the opposite side of the tap before it;
// gives each line's value at the write point before its saturator.
void feedChunk(Rack::Runtime& r, const float (&out)[3][2][frameCount], const float (*amount)[frameCount],
               const float* cross, const float* toneCoeff, float pole, int frames, const float* left,
               const float* right, float (&written)[6][frameCount])
{
    float tone[6], dcIn[6], dc[6];
    std::memcpy(tone, r.toneState, sizeof tone);
    std::memcpy(dcIn, r.dcInput, sizeof dcIn);
    std::memcpy(dc, r.dcState, sizeof dc);
    for (int n = 0; n < frames; ++n) {
        const float c = cross[n], g = toneCoeff[n];
        const float input[2] = {left[n], right[n]};
        for (int k = 0; k < 3; ++k) {
            const int before = (k + 2) % 3;
            for (int side = 0; side < 2; ++side) {
                const int line = k * 2 + side;
                const float mix = (1.0f - c) * out[k][side][n] + c * out[before][1 - side][n];
                tone[line] += (mix - tone[line]) * g;
                dc[line] = dc[line] * pole + (tone[line] - dcIn[line]);
                dcIn[line] = tone[line];
                written[line][n] = dc[line] * amount[k][n] + input[side];
            }
        }
    }
    std::memcpy(r.toneState, tone, sizeof tone);
    std::memcpy(r.dcInput, dcIn, sizeof dcIn);
    std::memcpy(r.dcState, dc, sizeof dc);
}

// The saturated values into the lines from the write point on, and the counts
// of quiet and silent writes as countQuietWrite keeps them frame by frame.
void writeLines(Rack::Runtime& r, float (&written)[6][frameCount], int frames, int length)
{
    for (int line = 0; line < 6; ++line) {
        saturateAll(written[line], frames);
        float* to = r.delays[line / 2][line % 2].data();
        const int first = std::min(frames, length - r.write);
        for (int n = 0; n < first; ++n) to[r.write + n] = written[line][n];
        for (int n = first; n < frames; ++n) to[n - first] = written[line][n];
    }
    for (int n = 0; n < frames; ++n) {
        bool quiet = true, silent = true;
        for (int line = 0; line < 6; ++line) {
            quiet = quiet && std::fabs(written[line][n]) <= Rack::restLevel;
            silent = silent && written[line][n] == 0.0f;
        }
        r.quietWrites = quiet ? std::min(r.quietWrites + 1, length) : 0;
        r.silentWrites = silent ? std::min(r.silentWrites + 1, length) : 0;
    }
    r.write = (r.write + frames) % length;
}

} // namespace

void Rack::soundChunk(int i, const Plan& p, int frames, float* left, float* right)
{
    Runtime& r = runtime[i];
    const Layer& layer = config.layers[i];
    const FilterChunk filter{p.filter, p.drive, p.filterMix, p.highpass, p.main, layer.type, layer.slope == 1};
    filterChunk(r, filter, frames, left, right);

    float out[3][2][frameCount];   // [tap][side][frame]
    readTaps(r, p.position, frames, out);
    float written[6][frameCount];
    feedChunk(r, out, p.feedback, p.cross, p.toneCoeff, dcPole, frames, left, right, written);
    writeLines(r, written, frames, delayLength);

    for (int n = 0; n < frames; ++n) {
        float wetLeft = 0.0f, wetRight = 0.0f;
        for (int k = 0; k < 3; ++k) {
            wetLeft += p.wet[k][0][n] * out[k][0][n];
            wetRight += p.wet[k][1][n] * out[k][1][n];
        }
        left[n] = p.panGain[0][n] * (p.space[n] * wetLeft + left[n]) * p.gain[n];
        right[n] = p.panGain[1][n] * (p.space[n] * wetRight + right[n]) * p.gain[n];
    }
}

} // namespace orbek::nesko
