/*
 * Finds the help text for a control from its component ID. The ID is first reduced to a general
 * key, so that one entry serves the same control on different layers, delay taps or steps, and
 * that key is then looked up in a fixed table. attachTooltip stores the result in the control
 * once, so the ID has to be set before it is called, and a control that is given a new ID needs
 * another call to get the matching text.
 */
#include "editor/Tooltips.h"

namespace orbek::nesko {

namespace {

// The ID with what varies taken out: the layer of a parameter ("param:L2_cutoff"
// is "param:cutoff"), the tap of a delay parameter ("param:d1pan" is
// "param:dpan"), the step of the duration slider and the name on a layer button.
juce::String kind(const juce::String& id)
{
    juce::String k = id;
    // In "param:L2_cutoff" the layer digit is at index 7 and the underscore at index 8, so the
    // name starts at 9. The underscore test keeps a name that merely begins with "L" from being
    // cut.
    if (k.startsWith("param:L") && k.substring(8, 9) == "_") k = "param:" + k.substring(9);
    // In "param:d1pan" the tap digit is at index 7, and dropping it leaves "param:dpan". The "d"
    // stays, which keeps a tap's pan apart from the layer's "param:pan". Names such as
    // "param:drive" have a letter at that place and pass unchanged. One digit is removed, so a
    // two-digit tap number would not match the table.
    if (k.startsWith("param:d") && juce::CharacterFunctions::isDigit(k[7])) k = "param:d" + k.substring(8);
    if (k.startsWith("edit:Step ") && k.endsWith(" duration")) return "edit:Step duration";
    // "button:" fills indexes 0 to 6, so this looks for a label of one character followed by two
    // spaces, whatever text comes after. Any other button labelled in that pattern would get the
    // layer tooltip too.
    if (k.startsWith("button:") && k.substring(8, 10) == "  ") return "button:layer";
    return k;
}

// The part before the colon tells which maker named the control: "edit:" for control, "param:" for
// knob, "pick:" for pick and "button:" for the buttons. Except for "param:", what follows is the
// label shown on the panel, so rewording a label there means changing its key here; otherwise the
// tooltip silently disappears. Buttons whose label shows a state have one entry for each: "MOTION
// ON" says that a click switches the lanes off. Keep the tips in plain ASCII, which is what
// juce::String expects from a char pointer.
const std::pair<const char*, const char*> tips[] = {
    // Window and browser.
    {"ui:zoom", "Scale of the panel: fit the window, or a fixed zoom"},
    {"ui:fit", "Make the window fill the screen it is on"},
    {"ui:search", "Search by name; Enter or Escape to play again"},
    {"ui:source", "CZ sounds, performances, your presets or sounds"},
    {"ui:category", "Show only one category of the list"},
    {"ui:bank", "Click an entry to load it"},
    {"ui:keyboard", "Play with the mouse or the keys A W S E D F T G ..."},
    {"ui:steps", "Draw the lane's steps; right-click for more"},
    {"ui:envelope", "Drag a point: up/down for level, sideways for length"},
    {"env:stage", "The envelope stage the values below show"},
    {"env:level", "Level of the stage, 0-99"},
    {"env:rate", "Rate of the stage, 0-99, higher is faster"},
    // Header and browser actions.
    {"button:layer", "Show and edit this layer"},
    {"button:SAVE", "Save the whole performance to a file"},
    {"button:LOAD", "Load a performance from a file"},
    {"button:DEMO", "Load the demo performance"},
    {"button:PANIC", "Silence every sounding note"},
    {"button:SAVE PRESET", "Save the whole performance as a preset"},
    {"button:<", "Load the previous entry of the list"},
    {"button:>", "Load the next entry of the list"},
    {"button:UNDO", "Take back the last edit (Ctrl+Z)"},
    {"button:REDO", "Do again what was taken back (Ctrl+Shift+Z)"},
    {"button:INIT", "Start from the empty INIT performance"},
    {"button:RND WAVES", "Give this layer random waves and envelopes"},
    {"button:RND FX", "Give this layer random filter and effect settings"},
    {"button:UNDO RANDOM", "Take back the last random change"},
    // Layer and tone.
    {"button:ON", "Switch this layer on or off"},
    {"button:SOLO", "Hear only the soloed layers"},
    {"button:Import", "Load a sound file or CZ SysEx dump into this layer"},
    {"button:Export", "Save this layer's tone as a sound file"},
    {"pick:Line 1 wave 1", "First wave of line 1"},
    {"pick:Line 1 wave 2", "Second wave of line 1, or a single wave"},
    {"pick:Line 2 wave 1", "First wave of line 2"},
    {"pick:Line 2 wave 2", "Second wave of line 2, or a single wave"},
    {"param:volume", "Level of this layer"},
    {"param:pan", "Position of this layer between left and right"},
    {"param:balance", "Balance between the tone's two lines"},
    {"param:transpose", "Transposition of this layer in semitones"},
    {"pick:Layer octave", "Transpose this layer by whole octaves"},
    {"pick:CZ line routing", "Which of the tone's lines sound, and how"},
    {"pick:Envelope", "The envelope to edit: amplitude, timbre or pitch"},
    {"pick:Line", "Which line's envelopes and wave are shown"},
    {"pick:End stage", "The last stage, reached after the key is released"},
    {"pick:Sustain stage", "The stage the envelope holds while the key is down"},
    // Motion.
    {"button:MOTION ON", "Switch this layer's motion lanes off"},
    {"button:MOTION OFF", "Switch this layer's motion lanes on"},
    {"button:STOP", "Stop the motion lanes"},
    {"button:PLAY", "Run the motion lanes"},
    {"pick:Lane", "Which motion lane the step editor shows"},
    {"edit:Length", "Number of steps in the lane's loop"},
    {"pick:Step rate", "Length of one step"},
    {"pick:Direction", "Order in which the steps play"},
    {"edit:Smooth", "Glide between steps"},
    {"edit:Step duration", "Length of the selected step, in steps"},
    {"button:RESET LANE", "Put the lane back to its start values"},
    {"pick:Clock", "Run the lanes on their own clock or follow the host"},
    {"param:tempo", "Tempo of the internal clock"},
    {"param:voices", "Most notes each layer plays at once"},
    {"param:movement", "How much the motion lanes move the sound"},
    {"param:brightness", "Brighter or darker timbre on every layer"},
    {"param:space", "Amount of delay and reverb on every layer"},
    {"param:morph", "Mix between layers A/B and layers C/D"},
    // Filter.
    {"button:FILTER ON", "Switch this layer's filter off"},
    {"button:FILTER OFF", "Switch this layer's filter on"},
    {"pick:Type", "Filter type"},
    {"pick:Slope", "Filter steepness"},
    {"param:cutoff", "Filter cutoff frequency"},
    {"param:resonance", "Filter resonance"},
    {"param:highpass", "Cutoff of the extra high-pass filter"},
    {"param:drive", "Saturation before the filter"},
    {"param:envAmount", "How far the filter envelope moves the cutoff"},
    {"param:lfoAmount", "How far the LFO moves the cutoff"},
    {"param:attack", "Filter envelope attack time"},
    {"param:decay", "Filter envelope decay time"},
    {"param:release", "Filter envelope release time"},
    {"param:sustain", "Filter envelope sustain level"},
    {"param:lfoRate", "Speed of the filter LFO"},
    // Delay and reverb.
    {"pick:DELAY LINE", "Which of the three delay taps is shown"},
    {"button:BEATS", "Time follows the tempo; click for milliseconds"},
    {"button:MILLISECONDS", "Time in milliseconds; click to follow the tempo"},
    {"param:dtime", "Delay time of this tap"},
    {"edit:Time beats", "Delay time of this tap as a note value"},
    {"param:dlevel", "Level of this delay tap"},
    {"param:dpan", "Position of this delay tap"},
    {"param:dfeedback", "How much of this tap is fed back into it"},
    {"param:cross", "How much the taps feed each other"},
    {"param:tone", "Brightness of the delay's feedback"},
    {"param:delayMod", "Wobble of the delay time"},
    {"param:reverb", "Send to the CZ reverb"},
    {"param:reverbDecay", "Length of the reverb"},
    {"param:master", "Output level of the instrument"},
    // Keyboard.
    {"pick:Keyboard octave", "Lowest octave of the on-screen and computer keyboard"},
    {"button:OCT -", "Keyboard one octave down"},
    {"button:OCT +", "Keyboard one octave up"},
};

} // namespace

juce::String tooltipFor(const juce::String& componentID)
{
    const juce::String k = kind(componentID);
    // The whole key has to match, including case and spaces, so "button:SAVE" does not catch
    // "button:SAVE PRESET". The search runs through the table in order, which is cheap enough
    // because it happens when a control is named and not each time the mouse rests on it.
    for (const auto& [id, tip] : tips)
        if (k == id) return tip;
    return {};
}

void attachTooltip(juce::Component& control)
{
    // Component itself has no setTooltip, hence the cast; a control that is not a
    // SettableTooltipClient is left alone. An unknown ID sets an empty text, which also clears an
    // earlier tooltip. Editor::knob relies on this replacement: its slider is first named "edit:"
    // plus the label, then "param:" plus the parameter ID, and the second call decides the text.
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(&control)) client->setTooltip(tooltipFor(control.getComponentID()));
}

} // namespace orbek::nesko
