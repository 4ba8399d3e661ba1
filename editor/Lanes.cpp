// The panel's motion lanes row (the step editor itself draws the values) and
// the global settings beside it.
#include "editor/Editor.h"

#include <cmath>

#include "model/Ranges.h"

namespace orbek::nesko {

namespace {

// Step rate index i is 2^i / 8 beats: "1/32" up to "2 bars".
float rateBeats(int index) { return 0.125f * std::exp2(static_cast<float>(index)); }

// The inverse of rateBeats(): 0.25 beats gives log2(2) = 1, the entry "1/16". Lengths between two
// rates round to the nearer one on the log scale, and lengths outside the list land on its first
// or last entry.
int rateIndex(float beats) { return juce::jlimit(0, 6, static_cast<int>(std::round(std::log2(beats * 8.0f)))); }

} // namespace

// Expects `cfg` to be a snapshot taken for this rebuild. The controls get their starting values
// from it, while their callbacks write through processor.edit(), so nothing here keeps a reference
// to the snapshot after the build.
void Editor::buildMotion(const Config& cfg)
{
    const Layer& shown = cfg.layers[layer];
    const Lane& n = shown.lanes[lane];
    // The lane's own settings write the lane selected when they change, without a rebuild.
    auto editLane = [this](std::function<void(Lane&)> change) {
        processor.edit([this, &change](Config& c) { change(c.layers[layer].lanes[lane]); });
    };

    button(shown.motion ? "MOTION ON" : "MOTION OFF", 20, 661, 100, shown.motion != 0, [this] {
        // The flag is flipped from its current state in the configuration, not from the one the
        // button was drawn with. Label and colour are fixed at build time, hence the update, which
        // is asynchronous so that this callback returns first.
        editLayer([](Layer& l) { l.motion = l.motion ? 0 : 1; });
        triggerAsyncUpdate();
    });
    const bool running = processor.param("run") > 0.5f;
    button(running ? "STOP" : "PLAY", 130, 661, 85, running, [this] {
        // Reads the parameter again at the click, because "run" may have changed since `running`
        // was taken.
        processor.setParam("run", processor.param("run") > 0.5f ? 0.0f : 1.0f);
        triggerAsyncUpdate();
    });
    // Starts right of the browser column, whose "UNDO RANDOM" would cover its label.
    pick("Lane", {"Pitch", "Level", "CZ timbre / DCW", "Pan", "Filter cutoff", "Delay time", "Delay feedback"}, lane, 280,
         642, 145, [this](int index) {
             lane = index;
             // Back to the first step, so the duration control does not carry the old lane's
             // selection over to the new one.
             step = 0;
             triggerAsyncUpdate();
         });
    // A default-constructed lane supplies the values that a double-click returns the sliders to.
    const Lane start;
    present(control("Length", 1.0f, static_cast<float>(steps), static_cast<float>(n.length), 435, 647, 75,
                    [editLane](float v) { editLane([v](Lane& l) { l.length = static_cast<int>(std::round(v)); }); }, false),
            {Unit::steps}, start.length);
    pick("Step rate", {"1/32", "1/16", "1/8", "1/4", "1/2", "1 bar", "2 bars"}, rateIndex(n.beats), 525, 642, 100,
         [editLane](int index) { editLane([index](Lane& l) { l.beats = rateBeats(index); }); });
    // The list position is stored as the mode itself, so the order of these entries must match the
    // numbering of Lane::mode.
    pick("Direction", {"Forward", "Reverse", "Ping pong", "Random"}, n.mode, 640, 642, 115,
         [editLane](int index) { editLane([index](Lane& l) { l.mode = index; }); });
    present(control("Smooth", laneSmooth.min, laneSmooth.max, n.smooth, 770, 647, 90,
                    [editLane](float v) { editLane([v](Lane& l) { l.smooth = v; }); }, false),
            {Unit::percent}, start.smooth);
    // The label counts from one while `step` counts from zero. Each step shares one default, the
    // first duration of a fresh lane.
    present(control("Step " + juce::String(step + 1) + " duration", stepDurations.min, stepDurations.max, n.durations[step], 865, 647, 125,
                    [this, editLane](float v) { editLane([this, v](Lane& l) { l.durations[step] = v; }); }, false),
            {Unit::times}, start.durations[0]);
    text("Draw steps. Click a step to edit its duration. Each lane has its own clock and loop.", 20, 706, 970, 20);
    button("RESET LANE", 20, 842, 120, false, [this] { resetLane(); });
    pick("Clock", {"Internal", "Follow DAW"}, cfg.sync, 160, 835, 140,
         [this](int index) { processor.edit([index](Config& c) { c.sync = index; }); });
}

// These parameters belong to the whole instrument, so their IDs carry no layer, unlike those made
// with Processor::id().
void Editor::buildGlobals()
{
    knob("Tempo", "tempo", 320, 835, 90, false);
    knob("Voices per layer", "voices", 430, 835, 130, false);
    knob("Movement", "movement", 600, 835, 94, true);
    knob("Brightness", "brightness", 700, 835, 94, true);
    knob("Space", "space", 800, 835, 94, true);
    knob("A/B - C/D mix", "morph", 900, 835, 94, true);
}

} // namespace orbek::nesko
