// The panel's right column: the selected layer's filter, delay taps and
// reverb, the master level, and the keyboard octave.
#include "editor/Editor.h"

#include "editor/NoteValues.h"
#include "plugin/Parameters.h"

namespace orbek::nesko {

namespace {

// The delay tap parameters of a layer, by field: 0 time, 1 level, 2 pan, 3 feedback.
juce::String tapParameter(int layer, int tap, int field) { return Processor::id(layer, tapName(tap, field)); }

// A beat-synced tap starts at half a beat, a free one at 250 ms.
constexpr float beatStart = 0.5f;
constexpr float millisecondStart = 250.0f;

} // namespace

void Editor::buildFilter(const Layer& shown)
{
    button(shown.filter ? "FILTER ON" : "FILTER OFF", 1030, 148, 110, shown.filter != 0, [this] {
        editLayer([](Layer& l) { l.filter = l.filter ? 0 : 1; });
        triggerAsyncUpdate();
    });
    pick("Type", {"Low pass", "High pass", "Band pass", "Notch"}, shown.type, 1150, 138, 145,
         [this](int index) { editLayer([index](Layer& l) { l.type = index; }); });
    pick("Slope", {"12 dB", "24 dB"}, shown.slope, 1305, 138, 95,
         [this](int index) { editLayer([index](Layer& l) { l.slope = index; }); });

    const std::pair<const char*, const char*> knobs[9] = {
        {"Cutoff Hz", "cutoff"},        {"Resonance", "resonance"}, {"High pass Hz", "highpass"},
        {"Drive", "drive"},             {"Envelope depth", "envAmount"}, {"LFO depth", "lfoAmount"},
        {"Attack sec", "attack"},       {"Decay sec", "decay"},     {"Release sec", "release"},
    };
    for (int j = 0; j < 9; ++j)
        knob(knobs[j].first, Processor::id(layer, knobs[j].second), 1030 + 128 * (j % 3), 202 + 97 * (j / 3), 116, true);
    knob("Filter sustain", Processor::id(layer, "sustain"), 1030, 500, 170, false);
    knob("LFO Hz", Processor::id(layer, "lfoRate"), 1220, 500, 175, false);
}

void Editor::buildDelay(const Layer& shown)
{
    const Delay& d = shown.delays[delay];
    pick("DELAY LINE", {"Delay 1", "Delay 2", "Delay 3"}, delay, 1030, 562, 120, [this](int index) {
        delay = index;
        triggerAsyncUpdate();
    });
    button(d.sync ? "BEATS" : "MILLISECONDS", 1165, 580, 140, d.sync != 0, [this] { flipBeatSync(); });

    const juce::String time = tapParameter(layer, delay, 0);
    if (!d.sync) {
        knob("Time", time, 1030, 620, 87, true);
    } else {
        // In beats the time steps through note values, linked to the
        // parameter by hand: the slider sets it, and follows it without notifying.
        const auto notes = noteRange();
        auto& slider = control("Time beats", static_cast<float>(notes.start), static_cast<float>(notes.end),
                               processor.param(time), 1030, 620, 87, [this, time](float v) { processor.setParam(time, v); }, true);
        slider.setTravel(notes);
        slider.setValue(processor.param(time), juce::dontSendNotification);
        present(slider, {Unit::beats}, beatStart);
        auto* parameter = processor.parameters.getParameter(time);
        parameterAttachments.push_back(std::make_unique<juce::ParameterAttachment>(
            *parameter, [&slider](float v) { slider.setValue(v, juce::dontSendNotification); }));
        parameterAttachments.back()->sendInitialUpdate();
    }
    knob("Level", tapParameter(layer, delay, 1), 1125, 620, 87, true);
    knob("Pan", tapParameter(layer, delay, 2), 1220, 620, 87, true);
    knob("Feedback", tapParameter(layer, delay, 3), 1315, 620, 87, true);
    knob("Cross feedback", Processor::id(layer, "cross"), 1030, 725, 87, true);
    knob("Feedback tone", Processor::id(layer, "tone"), 1125, 725, 87, true);
    knob("Delay modulation", Processor::id(layer, "delayMod"), 1220, 725, 87, true);
    knob("CZ reverb", Processor::id(layer, "reverb"), 1315, 725, 87, true);
    knob("Reverb decay", Processor::id(layer, "reverbDecay"), 1030, 827, 170, false);
    knob("Master dB", "master", 1220, 827, 175, false);
}

// Milliseconds and beats share the time parameter, so switching restarts the
// time at a value that makes sense in the new unit.
void Editor::flipBeatSync()
{
    const bool beats = processor.snapshot().layers[layer].delays[delay].sync == 0;
    editLayer([this, beats](Layer& l) { l.delays[delay].sync = beats ? 1 : 0; });
    processor.setParam(tapParameter(layer, delay, 0), beats ? beatStart : millisecondStart);
    triggerAsyncUpdate();
}

void Editor::buildKeyboardOctave()
{
    // MIDI note 60 is C4, so "C-1" is notes 0-11.
    juce::StringArray names;
    for (int o = -1; o <= 7; ++o) names.add("C" + juce::String(o));
    pick("Keyboard octave", names, processor.uiKeyboardOctave + 1, 1030, 895, 190,
         [this](int index) { setKeyboardOctave(index - 1); });
    button("OCT -", 1230, 916, 80, false, [this] { setKeyboardOctave(processor.uiKeyboardOctave - 1); });
    button("OCT +", 1320, 916, 80, false, [this] { setKeyboardOctave(processor.uiKeyboardOctave + 1); });
}

} // namespace orbek::nesko
