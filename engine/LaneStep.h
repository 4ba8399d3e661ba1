// How a motion lane moves from one step to the next.
#pragma once

#include <cstdint>

namespace orbek::nesko {

enum LaneMode { laneForward = 0, laneReverse = 1, lanePingPong = 2, laneRandom = 3 };

// 32-bit xorshift; the state must never be 0.
inline uint32_t xorshift(uint32_t& seed)
{
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
}

// The step after `index` in a loop of m steps (m >= 1, 0 <= index < m).
// Ping-pong turns on the end steps without repeating them: 0 1 2 3 2 1 0 1 ...
inline int laneNext(int index, int m, int mode, int& direction, uint32_t& seed)
{
    switch (mode) {
    case laneReverse:
        return (index + m - 1) % m;
    case lanePingPong:
        if (direction != -1) direction = 1;
        index += direction;
        if (index >= m) {
            direction = -1;
            index = m < 3 ? 0 : m - 2;
        } else if (index < 0) {
            direction = 1;
            index = m < 2 ? m - 1 : 1;
        }
        return index;
    case laneRandom:
        return static_cast<int>(xorshift(seed) % static_cast<uint32_t>(m));
    default:
        return (index + 1) % m;
    }
}

} // namespace orbek::nesko
