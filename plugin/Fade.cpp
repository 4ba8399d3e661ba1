#include "plugin/Fade.h"

#include <algorithm>
#include <cmath>

#include "engine/Rack.h"

namespace orbek::nesko {

void Fade::prepare(double rate)
{
    const int length = std::max(1, static_cast<int>(std::lround(seconds * rate)));
    shape.resize(static_cast<size_t>(length));
    // A raised cosine: no corner at either end to click.
    const double pi = std::acos(-1.0);
    for (int n = 0; n < length; ++n) shape[n] = static_cast<float>(0.5 + 0.5 * std::cos(pi * (n + 1) / (length + 1)));
    for (auto* buffer : {&left, &right, &soundLeft, &soundRight}) buffer->assign(shape.size(), 0.0f);
    remaining = start = 0;
}

void Fade::take(Rack& rack)
{
    const int length = static_cast<int>(shape.size());
    rack.render(soundLeft.data(), soundRight.data(), length);
    // The rest of a fade under way moves to the front; then the new one on top.
    std::copy_n(left.begin() + start, remaining, left.begin());
    std::copy_n(right.begin() + start, remaining, right.begin());
    std::fill(left.begin() + remaining, left.end(), 0.0f);
    std::fill(right.begin() + remaining, right.end(), 0.0f);
    for (int n = 0; n < length; ++n) {
        left[n] += soundLeft[n] * shape[n];
        right[n] += soundRight[n] * shape[n];
    }
    remaining = length;
    start = 0;
}

void Fade::play(float* outLeft, float* outRight, int frames)
{
    const int count = std::min(frames, remaining);
    for (int n = 0; n < count; ++n) outLeft[n] += left[start + n];
    if (outRight != nullptr)
        for (int n = 0; n < count; ++n) outRight[n] += right[start + n];
    start += count;
    remaining -= count;
}

} // namespace orbek::nesko
