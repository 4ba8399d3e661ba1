// A small LV2 host on lilv, the library real LV2 hosts use: it loads one
// plug-in from its bundle, plays a MIDI script into its event input and
// returns its first two audio outputs. Nothing in it knows which plug-in it
// plays, so any LV2 instrument can be driven the same way.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/host/midi_script.h"

namespace zandrimo::test {

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

// A host-automatable parameter the plug-in declares (patch:writable).
struct Lv2Parameter {
    std::string uri;
    std::string label;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float fallback = 0.0f;   // the declared default
};

// A preset the bundle offers (pset:Preset), with the label of its bank
// (pset:bank) and its comment, each empty when it has none.
struct Lv2Preset {
    std::string uri;
    std::string label;
    std::string bank;
    std::string comment;
};

// Loading or instantiating failed; the text says why.
struct Lv2Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Lv2Host {
public:
    // Loads only the given bundle (no LV2_PATH scan), checks that every
    // feature the plug-in requires is offered, instantiates and activates it.
    // Every block passed to play() is at most maxBlock frames long.
    Lv2Host(const std::string& bundlePath, const std::string& pluginUri, double sampleRate, int maxBlock);
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    std::string name() const;
    int audioInputs() const;
    int audioOutputs() const;
    std::vector<Lv2Parameter> parameters() const;
    // The value of the port designated lv2:latency after the last block, or -1.
    float latency() const;

    // Sends a patch:Set for the parameter at the start of the next block.
    void setParameter(const std::string& uri, float value);
    // The parameter values the plug-in announced (patch:Set on its outputs)
    // in the blocks played since the last call, by URI, the latest of each.
    std::map<std::string, float> takeAnnounced();

    // Renders `frames` frames in blocks of `blockSize` (at most maxBlock);
    // events at or after `frames` are not sent. A mono plug-in gives the same
    // signal on both sides.
    Stereo play(const MidiScript& script, long frames, int blockSize);

    // The plug-in's state as Turtle text, as a host writes it into a session,
    // and back.
    std::string saveState();
    void restoreState(const std::string& turtle);

    // The presets for this plug-in, and loading one as a host does from its
    // preset menu (the preset's state, then its port values).
    std::vector<Lv2Preset> presets() const;
    void loadPreset(const std::string& uri);

    // The text value the plug-in stores under `key` when a host saves its
    // state, or "" when it stores none.
    std::string storedText(const std::string& key);

    struct World;

private:
    std::unique_ptr<World> world;
};

} // namespace zandrimo::test
