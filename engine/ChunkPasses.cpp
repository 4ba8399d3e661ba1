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

// Where each frame of a chunk reads a tap: the slot at or before its position,
// the next one (the first past the end) and the fraction between them.
struct Reads {
    int i0[frameCount], i1[frameCount];
    float frac[frameCount];

    Reads(const double* position, int frames, int length)
    {
        for (int n = 0; n < frames; ++n) {
            i0[n] = static_cast<int>(position[n]);
            frac[n] = static_cast<float>(position[n] - i0[n]);
        }
        for (int n = 0; n < frames; ++n) i1[n] = i0[n] + 1 < length ? i0[n] + 1 : 0;
    }
};

// Both sides of tap k at frame n's read position, interpolated linearly.
inline void readTap(const Rack::Runtime& r, int k, const Reads& at, int n, float (&out)[2])
{
    const float* left = r.delays[k][0].data();
    const float* right = r.delays[k][1].data();
    const int i0 = at.i0[n], i1 = at.i1[n];
    const float frac = at.frac[n];
    out[0] = left[i0] + (left[i1] - left[i0]) * frac;
    out[1] = right[i0] + (right[i1] - right[i0]) * frac;
}

// The feedback inputs of a chunk, planned per frame.
struct FeedChunk {
    const double (*position)[frameCount];   // read positions per tap
    const float* cross;
    const float* toneCoeff;
    float pole;
};

#if defined(ZANDRIMO_FLOAT_QUADS)
// The six lines (line = tap x 2 + side) as lanes: lines 0-3 in the first quad,
// lines 4-5 in the low half of the second, whose high half stays zero.
using Lines = Quad[2];

void loadLines(const float (&from)[6], Lines& to)
{
    to[1] = Quad{};
    std::memcpy(&to[0], from, 4 * sizeof(float));
    std::memcpy(&to[1], from + 4, 2 * sizeof(float));
}

void storeLines(const Lines& from, float (&to)[6])
{
    std::memcpy(to, &from[0], 4 * sizeof(float));
    std::memcpy(to + 4, &from[1], 2 * sizeof(float));
}

// The taps read, and the feedback tone low-pass and DC blocker of the six lines,
// each hearing its own tap and the opposite side of the tap before it, all six
// side by side. Gives the taps and each line's DC blocker output per frame
// (`dc`, eight lanes of which six are lines).
template <bool held>
void tapsAndFeed(Rack::Runtime& r, const FeedChunk& feed, int frames, float (&out)[3][2][frameCount],
                 Quad (&dc)[frameCount][2])
{
    const int length = static_cast<int>(r.delays[0][0].size());
    Lines tone, dcIn, dcState;
    loadLines(r.toneState, tone);
    loadLines(r.dcInput, dcIn);
    loadLines(r.dcState, dcState);
    const Quad pole = splat(feed.pole);
    const Reads reads[3] = {Reads(feed.position[0], frames, length), Reads(feed.position[1], frames, length),
                            Reads(feed.position[2], frames, length)};
    for (int n = 0; n < frames; ++n) {
        float o[3][2];
        for (int k = 0; k < 3; ++k) {
            readTap(r, k, reads[k], n, o[k]);
            out[k][0][n] = o[k][0];
            out[k][1][n] = o[k][1];
        }
        const Quad own[2] = {Quad{o[0][0], o[0][1], o[1][0], o[1][1]}, Quad{o[2][0], o[2][1], 0.0f, 0.0f}};
        const Quad other[2] = {Quad{o[2][1], o[2][0], o[0][1], o[0][0]}, Quad{o[1][1], o[1][0], 0.0f, 0.0f}};
        const int at = held ? 0 : n;
        const Quad c = splat(feed.cross[at]), g = splat(feed.toneCoeff[at]);
        for (int h = 0; h < 2; ++h) {
            const Quad mix = (splat(1.0f) - c) * own[h] + c * other[h];
            tone[h] += (mix - tone[h]) * g;
            dcState[h] = dcState[h] * pole + (tone[h] - dcIn[h]);
            dcIn[h] = tone[h];
            dc[n][h] = dcState[h];
        }
    }
    storeLines(tone, r.toneState);
    storeLines(dcIn, r.dcInput);
    storeLines(dcState, r.dcState);
}

// The saturated values into the lines from the write point on, worked out line
// by line (line = tap x 2 + side, as the lanes of `dc`), and the counts of quiet
// and silent writes as countQuietWrite keeps them frame by frame: only the run
// of quiet (silent) frames at the end of the chunk decides them.
template <bool held>
void writeLines(Rack::Runtime& r, const Quad (&dc)[frameCount][2], const float (*amount)[frameCount], int frames,
                const float* left, const float* right, int length)
{
    float written[6 * frameCount];   // line by line, `frames` values each
    const auto write = [&](int line, int n, Quad dcs) {
        Quad share = splat(amount[line / 2][0]), input;
        if (!held) std::memcpy(&share, amount[line / 2] + n, sizeof share);
        std::memcpy(&input, (line % 2 ? right : left) + n, sizeof input);
        const Quad w = dcs * share + input;
        std::memcpy(written + line * frames + n, &w, sizeof w);
    };
    // Four frames at a time, their DC outputs turned from frames into lines.
    int n = 0;
    for (; n + 4 <= frames; n += 4) {
        for (int h = 0; h < 2; ++h) {
            const Quad a = dc[n][h], b = dc[n + 1][h], c = dc[n + 2][h], d = dc[n + 3][h];
            const Quad abLow = __builtin_shufflevector(a, b, 0, 4, 1, 5);
            const Quad abHigh = __builtin_shufflevector(a, b, 2, 6, 3, 7);
            const Quad cdLow = __builtin_shufflevector(c, d, 0, 4, 1, 5);
            const Quad cdHigh = __builtin_shufflevector(c, d, 2, 6, 3, 7);
            write(h * 4, n, __builtin_shufflevector(abLow, cdLow, 0, 1, 4, 5));
            write(h * 4 + 1, n, __builtin_shufflevector(abLow, cdLow, 2, 3, 6, 7));
            if (h == 1) continue;
            write(2, n, __builtin_shufflevector(abHigh, cdHigh, 0, 1, 4, 5));
            write(3, n, __builtin_shufflevector(abHigh, cdHigh, 2, 3, 6, 7));
        }
    }
    for (int line = 0; line < 6; ++line) {
        float* w = written + line * frames;
        const float* input = line % 2 ? right : left;
        const float* share = amount[line / 2];
        for (int m = n; m < frames; ++m) w[m] = dc[m][line / 4][line % 4] * share[held ? 0 : m] + input[m];
    }
    saturateAll(written, 6 * frames);
    const int first = std::min(frames, length - r.write);   // frames before the line wraps
    for (int line = 0; line < 6; ++line) {
        float* to = r.delays[line / 2][line % 2].data();
        const float* w = written + line * frames;
        std::memcpy(to + r.write, w, sizeof(float) * first);
        std::memcpy(to, w + first, sizeof(float) * (frames - first));
    }
    const auto trailing = [&](auto counts) {
        int run = 0;
        while (run < frames) {
            bool all = true;
            for (int line = 0; line < 6; ++line) all = all && counts(written[line * frames + frames - 1 - run]);
            if (!all) break;
            ++run;
        }
        return run;
    };
    const int quiet = trailing([](float w) { return w <= Rack::restLevel && w >= -Rack::restLevel; });
    const int silent = quiet == 0 ? 0 : trailing([](float w) { return w == 0.0f; });
    const auto count = [&](int kept, int run) {
        if (run < frames) return std::min(run, length);
        return kept >= length - frames ? length : kept + frames;
    };
    r.sleep.quietWrites = count(r.sleep.quietWrites, quiet);
    r.sleep.silentWrites = count(r.sleep.silentWrites, silent);
    r.write = (r.write + frames) % length;
}
#endif

} // namespace

#if !defined(ZANDRIMO_FLOAT_QUADS)
void Rack::soundChunk(int i, const Plan& p, int frames, float* left, float* right)
{
    for (int n = 0; n < frames; ++n) sound(i, p, n, left[n], right[n]);
}
#else
namespace {

// The delay taps, the lines' feedback and the panned sum of dry and wet over a
// chunk; with `held`, every value of the plan at frame 0 alone (Plan::steady).
template <bool held, class P>
void delayChunk(Rack::Runtime& r, const P& p, float pole, int length, int frames, float* left, float* right)
{
    float out[3][2][frameCount];   // [tap][side][frame]
    Quad dc[frameCount][2];
    tapsAndFeed<held>(r, FeedChunk{p.position, p.cross, p.toneCoeff, pole}, frames, out, dc);
    writeLines<held>(r, dc, p.feedback, frames, left, right, length);

    for (int n = 0; n < frames; ++n) {
        const int at = held ? 0 : n;
        float wetLeft = 0.0f, wetRight = 0.0f;
        for (int k = 0; k < 3; ++k) {
            wetLeft += p.wet[k][0][at] * out[k][0][n];
            wetRight += p.wet[k][1][at] * out[k][1][n];
        }
        left[n] = p.panGain[0][at] * (p.space[at] * wetLeft + left[n]) * p.gain[at];
        right[n] = p.panGain[1][at] * (p.space[at] * wetRight + right[n]) * p.gain[at];
    }
}

} // namespace

void Rack::soundChunk(int i, const Plan& p, int frames, float* left, float* right)
{
    Runtime& r = runtime[i];
    if (p.steady) {
        delayChunk<true>(r, p, dcPole, delayLength, frames, left, right);
        return;
    }
    const Layer& layer = config.layers[i];
    const FilterChunk filter{p.filter, p.drive, p.filterMix, p.highpass, p.main, layer.type, layer.slope == 1};
    filterChunk(r, filter, frames, left, right);
    delayChunk<false>(r, p, dcPole, delayLength, frames, left, right);
}
#endif

} // namespace orbek::nesko
