// A processor played as a host plays it: blocks of audio with MIDI, an optional
// play head, and a look at the audio thread's copy of the performance.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "plugin/Processor.h"

namespace orbek::nesko {

// Hands out references into the live processor, so what they show changes with the next
// processBlock. Tests read them between blocks on the thread that plays the blocks.
struct ProcessorInspector {
    static const Config& audio(const Processor& p) { return p.audio; }
    static const Rack& rack(const Processor& p) { return p.rack; }
    static bool changed(const Processor& p) { return p.changed; }
};

} // namespace orbek::nesko

namespace zandrimo::test {

using orbek::nesko::Processor;
using orbek::nesko::ProcessorInspector;

// A host transport the test sets by hand.
class HostClock : public juce::AudioPlayHead {
public:
    // When false, getPosition returns nothing at all, as opposed to a position whose tempo or
    // place is missing.
    bool present = true;
    bool playing = false;
    std::optional<double> bpm;
    std::optional<double> ppq;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!present) return {};
        PositionInfo info;
        info.setIsPlaying(playing);
        // An empty optional leaves the field unset, so the processor sees a host that does not
        // report it, not a tempo of zero.
        if (bpm) info.setBpm(*bpm);
        if (ppq) info.setPpqPosition(*ppq);
        return info;
    }
};

// A raw MIDI message and its sample offset within the block. The offset may lie past the block's
// end.
struct Event {
    int position;
    std::vector<uint8_t> bytes;
};

struct Played {
    std::vector<float> left, right;
    // A NaN does not show here, because std::max keeps the old value when the comparison fails.
    // That is why finite() exists as a separate check.
    float peak() const
    {
        float p = 0.0f;
        for (float v : left) p = std::max(p, std::abs(v));
        for (float v : right) p = std::max(p, std::abs(v));
        return p;
    }
    bool finite() const
    {
        for (float v : left) if (!std::isfinite(v)) return false;
        for (float v : right) if (!std::isfinite(v)) return false;
        return true;
    }
};

inline std::unique_ptr<Processor> preparedProcessor(double rate = 48000.0, int block = 256)
{
    auto p = std::make_unique<Processor>();
    p->setPlayConfigDetails(0, 2, rate, block);
    p->prepareToPlay(rate, block);
    return p;
}

// One block with the given MIDI; the output is appended to `out`.
inline void playBlock(Processor& p, int frames, std::initializer_list<Event> events = {}, Played* out = nullptr)
{
    // The samples start out uninitialised, so the processor has to write all of them itself.
    juce::AudioBuffer<float> buffer(2, frames);
    juce::MidiBuffer midi;
    for (const Event& e : events) midi.addEvent(e.bytes.data(), static_cast<int>(e.bytes.size()), e.position);
    p.processBlock(buffer, midi);
    if (out == nullptr) return;
    out->left.insert(out->left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + frames);
    out->right.insert(out->right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + frames);
}

// Sends no MIDI, so notes started earlier simply go on. The result holds blocks * frames samples
// per channel.
inline Played playFor(Processor& p, int blocks, int frames = 256)
{
    Played out;
    for (int b = 0; b < blocks; ++b) playBlock(p, frames, {}, &out);
    return out;
}

// Status 0x90 is a note-on for channel 1, sent with velocity 100.
inline Event noteOn(int note, int at = 0) { return {at, {0x90, static_cast<uint8_t>(note), 100}}; }
inline Event noteOff(int note, int at = 0) { return {at, {0x80, static_cast<uint8_t>(note), 0}}; }

} // namespace zandrimo::test
