// MIDI as a host test plays it: messages at frames counted from the start of
// the rendering.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zandrimo::test {

struct MidiEvent {
    long frame = 0;
    std::vector<uint8_t> bytes;
};
using MidiScript = std::vector<MidiEvent>;

inline MidiEvent noteOn(long frame, int key, int velocity, int channel = 0)
{
    return {frame, {static_cast<uint8_t>(0x90 | (channel & 15)), static_cast<uint8_t>(key & 127), static_cast<uint8_t>(velocity & 127)}};
}

inline MidiEvent noteOff(long frame, int key, int channel = 0)
{
    return {frame, {static_cast<uint8_t>(0x80 | (channel & 15)), static_cast<uint8_t>(key & 127), 0}};
}

// Keys struck together on frame 0 and released together after `hold` frames.
inline MidiScript chord(std::initializer_list<int> keys, int velocity, long hold)
{
    MidiScript script;
    for (int key : keys) {
        script.push_back(noteOn(0, key, velocity));
        script.push_back(noteOff(hold, key));
    }
    return script;
}

} // namespace zandrimo::test
