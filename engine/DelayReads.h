// Where a delay tap reads: a fractional position a span of frames behind the
// write point, within the line, for every frame of a chunk.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace orbek::nesko {

// The read position `span` frames behind write point `w`, within the line;
// `behind` and `from` are what it came from: w - span and that after the wrap.
inline double readPosition(int w, double span, double length, double& behind, double& from)
{
    behind = w - span;
    from = behind < 0.0 ? behind + length : behind;
    return from >= 0.0 && from < length ? from : 0.0;
}

// readPositions() of one span where every frame's position is frame 0's plus
// its frame number, exactly: the write point does not wrap, and the last
// frame's differences (w - span, and the wrap's sum) lie in frame 0's binades.
// Within one binade whose step is at most 1/4, the rounded value of x + n is
// the rounded value of x plus n for whole n. False, having filled nothing,
// where that does not hold.
inline bool readsInStep(int write, double span, int delayLength, int frames, double* position)
{
    if (frames < 2 || write + frames > delayLength) return false;
    const double length = delayLength;
    double behind[2], from[2];
    const double first = readPosition(write, span, length, behind[0], from[0]);
    const double last = readPosition(write + frames - 1, span, length, behind[1], from[1]);
    const auto binade = [](double x) {   // sign and exponent
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits >> 52;
    };
    constexpr uint64_t widest = 1023 + 50;   // below 2^51, where the step is at most 1/4
    const bool step = binade(behind[0]) == binade(behind[1]) && binade(from[0]) == binade(from[1])
                      && binade(std::fabs(behind[0])) <= widest && binade(from[0]) <= widest;
    if (!step || first != from[0] || last != from[1]) return false;   // or some frame reads outside the line
    for (int n = 0; n < frames; ++n) position[n] = first + n;
    return true;
}

// The read position `span` frames behind each write point of a chunk (from
// `write` on, wrapping at the line's end), within the line (a position that is
// not a number reads at 0); `held`: one span, span[0], for every frame.
template <bool held>
void readPositions(int write, const double* span, int delayLength, int frames, double* position)
{
    const double length = delayLength;
    if (held && readsInStep(write, span[0], delayLength, frames, position)) return;
    int n = 0;
#if defined(__GNUC__)
    // Two frames at a time, the same comparisons and sums in each lane.
    using Doubles = double __attribute__((vector_size(16)));
    using Mask = long long __attribute__((vector_size(16)));
    const Doubles zero = {0.0, 0.0}, lengths = {length, length}, two = {2.0, 2.0};
    Doubles next = {static_cast<double>(write), static_cast<double>(write) + 1.0};   // whole numbers: exact
    for (; n + 2 <= frames; n += 2) {
        const Doubles w = next >= lengths ? next - lengths : next;
        next += two;
        Doubles s = {span[0], span[0]};
        if (!held) std::memcpy(&s, span + n, sizeof s);
        const Doubles behind = w - s;
        const Doubles wrapped = behind < zero ? behind + lengths : behind;
        const Mask within = (wrapped >= zero) & (wrapped < lengths);
        const Doubles at = within ? wrapped : zero;
        std::memcpy(position + n, &at, sizeof at);
    }
#endif
    for (; n < frames; ++n) {
        const int w = write + n < delayLength ? write + n : write + n - delayLength;
        double behind, from;
        position[n] = readPosition(w, span[held ? 0 : n], length, behind, from);
    }
}

} // namespace orbek::nesko
