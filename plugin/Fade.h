// The last moments of a sound that a reset cuts off (a performance loaded or
// restored while notes sound, the PANIC button, the host releasing its
// resources): rendered ahead of the reset, faded out, and added to the blocks
// that follow, under whatever plays next. So a change of performance never
// clicks, delay and reverb tails included.
#pragma once

#include <vector>

namespace orbek::nesko {

class Rack;

class Fade {
public:
    // How long the old sound takes to fade out.
    static constexpr double seconds = 0.005;

    // Sizes the buffers for `rate` (this allocates) and drops a fade under way.
    void prepare(double rate);
    // Renders the rack's next frames, its sound before a reset, faded out; what
    // an earlier fade had still to play is kept under it.
    void take(Rack& rack);
    // Adds the next frames of the fade to a block; `right` may be null.
    void play(float* left, float* right, int frames);

private:
    std::vector<float> shape;            // gain of each frame, 1 down to 0
    std::vector<float> left, right;      // the fade under way
    std::vector<float> soundLeft, soundRight;
    int remaining = 0;                   // frames of the fade still to play
    int start = 0;                       // its next frame in left and right
};

} // namespace orbek::nesko
