// The control panel: every widget in its place with its ID, knobs tied to
// their host parameters both ways, and the lists and sliders that edit the
// performance without a rebuild.
#include "editor_fixture.h"

#include "core/cz_edit.h"

#include <thread>

using namespace zandrimo::test;

namespace {

// SetUp opens the editor, so each test starts with the panel already built. `cfg()` returns a
// `Config` by value, so what a test keeps from it is a copy that does not follow later edits.
struct PanelFixture : EditorFixture {
    void SetUp() override { open(); }
    Config cfg() { return processor->snapshot(); }
    juce::Rectangle<int> bounds(const juce::String& id) { return part(id).getBounds(); }
};

// Views the patch as raw bytes, with `offset` counted from the start of the struct. Nothing checks
// the offset, so callers must stay inside the struct. The result points into `p`, and since `p` is
// a non-const reference, callers need a named copy of the patch rather than a temporary or the
// snapshot itself.
uint8_t& patchByte(CzPatch& p, int offset) { return reinterpret_cast<uint8_t*>(&p)[offset]; }

} // namespace

TEST_F(PanelFixture, EveryWidgetInItsOrderPlaceAndName)
{
    // Labels are left out: each sits above its widget.
    struct Row {
        const char* id;
        int x, y, w, h;
    };
    // The rows are ordered as well as placed: row i is compared with the i-th widget in the
    // editor's list that is not a label. A new widget therefore needs its row at the matching
    // position, not just at the end. Coordinates are relative to the surface, the parent of these
    // widgets.
    const Row panel[] = {
        {"button:A  INIT", 20, 79, 235, 30}, {"button:B  INIT", 265, 79, 235, 30},
        {"button:C  INIT", 510, 79, 235, 30}, {"button:D  INIT", 755, 79, 235, 30},
        {"button:SAVE", 1020, 79, 90, 30}, {"button:LOAD", 1120, 79, 90, 30},
        {"button:DEMO", 1220, 79, 90, 30}, {"button:PANIC", 1320, 79, 100, 30},
        {"button:<", 20, 113, 30, 26}, {"button:>", 54, 113, 30, 26},
        {"button:UNDO", 832, 113, 76, 26}, {"button:REDO", 914, 113, 76, 26},
        {"button:SAVE PRESET", 20, 561, 145, 30}, {"button:INIT", 175, 561, 95, 30},
        {"button:RND WAVES", 20, 601, 120, 30}, {"button:RND FX", 150, 601, 120, 30},
        {"button:UNDO RANDOM", 20, 633, 250, 24},
        {"button:ON", 730, 140, 65, 30}, {"button:SOLO", 803, 140, 65, 30},
        {"button:Import", 877, 140, 55, 30}, {"button:Export", 938, 140, 55, 30},
        {"pick:Line 1 wave 1", 300, 195, 163, 27}, {"pick:Line 1 wave 2", 474, 195, 163, 27},
        {"pick:Line 2 wave 1", 648, 195, 163, 27}, {"pick:Line 2 wave 2", 822, 195, 163, 27},
        {"param:L0_volume", 300, 308, 108, 76}, {"param:L0_pan", 420, 308, 108, 76},
        {"param:L0_balance", 540, 308, 108, 76}, {"param:L0_transpose", 660, 308, 108, 76},
        {"pick:Layer octave", 797, 369, 190, 27}, {"pick:CZ line routing", 797, 316, 190, 27},
        {"pick:Envelope", 300, 420, 190, 27}, {"pick:Line", 510, 420, 110, 27},
        {"pick:End stage", 640, 420, 100, 27}, {"pick:Sustain stage", 760, 420, 110, 27},
        {"button:MOTION OFF", 20, 661, 100, 30}, {"button:PLAY", 130, 661, 85, 30},
        {"pick:Lane", 280, 663, 145, 27}, {"edit:Length", 435, 665, 75, 42},
        {"pick:Step rate", 525, 663, 100, 27}, {"pick:Direction", 640, 663, 115, 27},
        {"edit:Smooth", 770, 665, 90, 42}, {"edit:Step 1 duration", 865, 665, 125, 42},
        {"button:RESET LANE", 20, 842, 120, 30}, {"pick:Clock", 160, 856, 140, 27},
        {"param:tempo", 320, 853, 90, 42}, {"param:voices", 430, 853, 130, 42},
        {"param:movement", 600, 853, 94, 76}, {"param:brightness", 700, 853, 94, 76},
        {"param:space", 800, 853, 94, 76}, {"param:morph", 900, 853, 94, 76},
        {"button:FILTER OFF", 1030, 148, 110, 30}, {"pick:Type", 1150, 159, 145, 27},
        {"pick:Slope", 1305, 159, 95, 27},
        {"param:L0_cutoff", 1030, 220, 116, 76}, {"param:L0_resonance", 1158, 220, 116, 76},
        {"param:L0_highpass", 1286, 220, 116, 76}, {"param:L0_drive", 1030, 317, 116, 76},
        {"param:L0_envAmount", 1158, 317, 116, 76}, {"param:L0_lfoAmount", 1286, 317, 116, 76},
        {"param:L0_attack", 1030, 414, 116, 76}, {"param:L0_decay", 1158, 414, 116, 76},
        {"param:L0_release", 1286, 414, 116, 76},
        {"param:L0_sustain", 1030, 518, 170, 42}, {"param:L0_lfoRate", 1220, 518, 175, 42},
        {"pick:DELAY LINE", 1030, 583, 120, 27}, {"button:MILLISECONDS", 1165, 580, 140, 30},
        {"param:L0_d0time", 1030, 638, 87, 76}, {"param:L0_d0level", 1125, 638, 87, 76},
        {"param:L0_d0pan", 1220, 638, 87, 76}, {"param:L0_d0feedback", 1315, 638, 87, 76},
        {"param:L0_cross", 1030, 743, 87, 76}, {"param:L0_tone", 1125, 743, 87, 76},
        {"param:L0_delayMod", 1220, 743, 87, 76}, {"param:L0_reverb", 1315, 743, 87, 76},
        {"param:L0_reverbDecay", 1030, 845, 170, 42}, {"param:master", 1220, 845, 175, 42},
        {"pick:Keyboard octave", 1030, 916, 190, 27}, {"button:OCT -", 1230, 916, 80, 30},
        {"button:OCT +", 1320, 916, 80, 30},
    };
    juce::StringArray ids;
    for (auto* widget : EditorInspector::controls(*editor)) {
        EXPECT_EQ(widget->getParentComponent(), &part("ui:surface"));
        if (dynamic_cast<juce::Label*>(widget) == nullptr) ids.add(widget->getComponentID());
    }
    // This has to be an ASSERT: the loop below indexes `panel` by the number of IDs found, so a
    // longer list would read past the end of the table.
    ASSERT_EQ(ids.size(), static_cast<int>(std::size(panel)));
    for (int i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i], panel[i].id) << "widget " << i;
        // The order is checked by index, but the bounds are looked up by ID, so a widget that is
        // merely out of order fails the line above and can still pass here.
        EXPECT_EQ(bounds(panel[i].id), juce::Rectangle<int>(panel[i].x, panel[i].y, panel[i].w, panel[i].h)) << panel[i].id;
    }
}

TEST_F(PanelFixture, WidgetsStayOnTheSurfaceAndClearOfEachOther)
{
    // In every state that changes which widgets exist: beats, lanes, layers.
    processor->factoryPerformance(20);
    for (int layer = 0; layer < 4; ++layer) {
        editor->layer = layer;
        editor->lane = layer;
        editor->step = 31;
        // The selection fields are plain values; the rebuild turns them into widgets. It also
        // replaces the panel's old widgets, which is why the pointers below are gathered anew for
        // each layer.
        editor->rebuild();
        const juce::Rectangle<int> design(0, 0, 1440, 1035);
        juce::Array<juce::Component*> widgets;
        for (auto* w : EditorInspector::controls(*editor)) widgets.add(w);
        // These parts are not in the list of rebuilt controls, so they are looked up by ID and
        // added to the same overlap check.
        for (auto* fixed : {"ui:search", "ui:source", "ui:category", "ui:bank", "ui:keyboard", "ui:curve", "ui:steps", "ui:envelope"})
            widgets.add(&part(fixed));
        for (int i = 0; i < widgets.size(); ++i) {
            const auto a = widgets[i]->getBounds();
            EXPECT_TRUE(design.contains(a)) << widgets[i]->getComponentID();
            // Starting at i + 1 compares each pair once and keeps a widget from being compared
            // with itself.
            for (int j = i + 1; j < widgets.size(); ++j) {
                // Labels may reach a pixel or three into the widget next to them; nothing more.
                const auto overlap = a.getIntersection(widgets[j]->getBounds());
                // The smaller side of the overlap is what counts. A strip 3 wide and 30 high
                // passes, while a 4 by 4 corner fails. Widgets that do not touch give an empty
                // rectangle, so the value is 0.
                EXPECT_LE(std::min(overlap.getWidth(), overlap.getHeight()), 3)
                    << widgets[i]->getComponentID() << " / " << widgets[j]->getComponentID() << " "
                    << overlap.toString();
            }
        }
    }
}

TEST_F(PanelFixture, KnobsMoveTheirParametersAndFollowAutomation)
{
    // The first value of each pair goes in through the knob, the second through the parameter.
    // They differ, so the second check cannot pass on what the first one left behind.
    const std::pair<const char*, std::pair<float, float>> knobs[] = {
        {"L0_cutoff", {5000.0f, 300.0f}}, {"L0_d0feedback", {1.05f, 0.2f}}, {"tempo", {90.0f, 181.0f}},
        {"master", {-20.0f, 3.5f}}, {"voices", {7.0f, 33.0f}}, {"morph", {0.1f, 0.9f}},
    };
    for (const auto& [id, values] : knobs) {
        move(juce::String("param:") + id, values.first);
        EXPECT_FLOAT_EQ(processor->param(id), values.first) << id;
        processor->setParam(id, values.second);
        // No pump is needed here: the parameter is set on the message thread, and the knob is
        // expected to have followed by the time the call returns.
        EXPECT_FLOAT_EQ(static_cast<float>(slider(juce::String("param:") + id).getValue()), values.second) << id;
    }
    // Host automation from another thread reaches the knob on the message thread.
    std::thread([this] { processor->parameters.getParameter("L0_resonance")->setValueNotifyingHost(0.75f); }).join();
    // The join guarantees that the parameter is set, not that the knob has moved. A change made on
    // another thread is handed to the message thread, which has to run before the knob is read.
    pump();
    // The host call takes a normalised position from 0 to 1. The knob is expected to show the same
    // 0.75, so the resonance range must map that position to itself.
    EXPECT_FLOAT_EQ(static_cast<float>(slider("param:L0_resonance").getValue()), 0.75f);
    // The knob's ranges are the parameter's.
    EXPECT_EQ(slider("param:L0_cutoff").getMinimum(), 20.0);
    EXPECT_EQ(slider("param:L0_cutoff").getMaximum(), 20000.0);
}

TEST_F(PanelFixture, ReadoutsShowUnitsAndReadTypedValuesBack)
{
    struct Case {
        const char* id;
        double value;
        const char* text;
    };
    // Several parameters appear more than once because the size of the value picks the unit and
    // the decimals: cutoff gives "99.5 Hz", "440 Hz" and "12.0 kHz", and the delay time changes
    // from "250 ms" to "1.50 s".
    const Case cases[] = {
        {"param:tempo", 124.4, "124 BPM"},       {"param:voices", 17.0, "17"},
        {"param:L0_cutoff", 12000.0, "12.0 kHz"}, {"param:L0_cutoff", 440.0, "440 Hz"},
        {"param:L0_cutoff", 99.5, "99.5 Hz"},     {"param:L0_lfoRate", 0.2, "0.20 Hz"},
        {"param:L0_pan", -0.5, "L50"},            {"param:L0_pan", 0.0, "C"},
        {"param:L0_d0pan", 1.0, "R100"},          {"param:master", -6.0, "-6.0 dB"},
        {"param:master", 0.0, "0.0 dB"},          {"param:L0_d0time", 250.0, "250 ms"},
        {"param:L0_d0time", 1500.0, "1.50 s"},    {"param:L0_attack", 0.02, "20.0 ms"},
        {"param:L0_release", 2.5, "2.50 s"},      {"param:L0_transpose", 7.0, "+7 st"},
        {"param:L0_transpose", -12.0, "-12 st"},  {"param:L0_volume", 0.7, "70%"},
        {"param:L0_envAmount", -0.25, "-25%"},    {"param:L0_envAmount", 0.5, "+50%"},
        {"param:L0_d0feedback", 1.08, "108%"},    {"param:brightness", 1.5, "+1.50"},
        {"edit:Length", 12.0, "12 steps"},        {"edit:Smooth", 0.3, "30%"},
        {"edit:Step 1 duration", 1.5, "1.50x"},
    };
    // Reading back allows 1% of the value plus 0.006, since the text is rounded. A tempo of 124.4
    // shows as "124 BPM" and comes back 0.4 off, within the allowed 1.25. The fixed part keeps a
    // tolerance for values at or near zero.
    for (const auto& c : cases) {
        auto& s = slider(c.id);
        EXPECT_EQ(s.getTextFromValue(c.value), c.text) << c.id << " " << c.value;
        // What is shown reads back as the same value, near enough for what it shows.
        EXPECT_NEAR(s.getValueFromText(c.text), c.value, std::abs(c.value) * 0.01 + 0.006) << c.text;
    }
    // Typed values in other units, and text that holds no number.
    const std::tuple<const char*, const char*, double> typed[] = {
        {"param:L0_cutoff", "2k", 2000.0},      {"param:L0_cutoff", "350", 350.0},
        {"param:L0_attack", "250 ms", 0.25},    {"param:L0_attack", "1.5", 1.5},
        {"param:L0_d0time", "2 s", 2000.0},     {"param:L0_pan", "R30", 0.3},
        {"param:L0_pan", "c", 0.0},             {"param:L0_volume", "35", 0.35},
        {"param:master", "-3 dB", -3.0},
    };
    // A bare number is taken in the unit the slider works in, or as a percentage for volume: "1.5"
    // on the attack is 1.5 seconds and "35" on the volume is 0.35. A typed unit is converted, so
    // "2 s" on the delay time, which is held in milliseconds, gives 2000.
    for (const auto& [id, text, value] : typed) EXPECT_NEAR(slider(id).getValueFromText(text), value, 1e-9) << id << " " << text;
    // The value is set first because text without a number falls back to the slider's current
    // value, and 0.4 makes that fallback recognisable.
    slider("param:L0_resonance").setValue(0.4);
    EXPECT_DOUBLE_EQ(slider("param:L0_resonance").getValueFromText("loud"), 0.4) << "no number: no change";
    // The read-out under a knob follows a drag as it happens.
    auto& level = slider("param:L0_volume");
    // Synchronous notification runs the listeners inside this call, so the text can be checked
    // straight away without pumping messages.
    level.setValue(0.25, juce::sendNotificationSync);
    // Relies on the read-out being the slider's first child. If that changes, the cast gives null
    // and the ASSERT stops the test before the pointer is used.
    auto* box = dynamic_cast<juce::Label*>(level.getChildComponent(0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getText(), "25%");
}

TEST_F(PanelFixture, LaneSettingsEditTheSelectedLaneWithoutARebuild)
{
    editor->lane = 4;
    editor->step = 6;
    editor->rebuild();
    // The reference is kept so that its address can be compared after the edits. A rebuild would
    // have replaced the slider.
    auto& length = slider("edit:Length");
    move("edit:Length", 13.0);
    // `choose` takes a zero-based list index, not a value: entry 5 is stored as 4 beats.
    choose("pick:Step rate", 5);
    choose("pick:Direction", 2);
    move("edit:Smooth", 0.8);
    // The name counts steps from 1 and the config from 0, so "Step 7" writes `durations[6]`.
    move("edit:Step 7 duration", 3.5);
    choose("pick:Clock", 1);
    EXPECT_EQ(&slider("edit:Length"), &length) << "the panel was not rebuilt";
    const auto lane = cfg().layers[0].lanes[4];
    EXPECT_EQ(lane.length, 13);
    EXPECT_FLOAT_EQ(lane.beats, 4.0f);
    EXPECT_EQ(lane.mode, 2);
    EXPECT_FLOAT_EQ(lane.smooth, 0.8f);
    EXPECT_FLOAT_EQ(lane.durations[6], 3.5f);
    EXPECT_EQ(cfg().sync, 1);

    // The duration slider edits the step touched last, even before the panel renames it.
    editor->step = 9;
    // No rebuild has run since the selection moved, so the slider still carries the ID of step 7.
    // Its edit must go by the current `step`, landing in `durations[9]` and leaving the 3.5 in
    // `durations[6]` alone.
    move("edit:Step 7 duration", 0.5);
    EXPECT_FLOAT_EQ(cfg().layers[0].lanes[4].durations[9], 0.5f);
    EXPECT_FLOAT_EQ(cfg().layers[0].lanes[4].durations[6], 3.5f);
}

TEST_F(PanelFixture, StepRateShowsTheNearestRate)
{
    // 0.03125 beats lies below the shortest rate and shows as "1/32". The last three lie midway
    // between two straight note values, and the longer one is expected: 0.75 is between 0.5 and 1
    // beat and shows as "1/4".
    const std::pair<float, const char*> cases[] = {
        {0.25f, "1/16"}, {0.03125f, "1/32"}, {0.125f, "1/32"}, {8.0f, "2 bars"}, {0.75f, "1/4"}, {1.5f, "1/2"}, {3.0f, "1 bar"},
    };
    for (const auto& [beats, text] : cases) {
        // The init capture `beats = beats` makes a real variable for the lambda, because C++17
        // does not let a lambda capture a structured binding by name.
        processor->edit([beats = beats](Config& c) { c.layers[0].lanes[0].beats = beats; });
        editor->rebuild();
        EXPECT_EQ(list("pick:Step rate").getText(), text) << beats;
    }
}

TEST_F(PanelFixture, LayerOctaveKeepsTheSemitonesWithinTheOctave)
{
    struct Case {
        float transpose;
        const char* shown;
        int choice;
        float result;
    };
    // The shown octave is the transposition divided by 12 and rounded, halves away from zero; the
    // rest is kept when another octave is chosen. From 7, "+1" leaves a rest of -5, so entry 4,
    // which is +2 octaves, gives 24 - 5 = 19. Entry 0 would give -24 - 5 = -29, which stops at
    // -24. From -6, the rest is +6, so octave 0 gives 6.
    const Case cases[] = {
        {7.0f, "+1", 4, 19.0f}, {7.0f, "+1", 0, -24.0f}, {-6.0f, "-1", 2, 6.0f},
        {0.0f, "0", 3, 12.0f},  {24.0f, "+2", 1, -12.0f}, {-13.0f, "-1", 4, 23.0f},
    };
    editor->layer = 2;
    for (const auto& c : cases) {
        processor->setParam(Processor::id(2, "transpose"), c.transpose);
        // The rebuild makes the list start from the transposition just set. The reference below is
        // taken after it, as the list from the previous case is gone.
        editor->rebuild();
        auto& octave = list("pick:Layer octave");
        EXPECT_EQ(octave.getText(), c.shown) << c.transpose;
        choose("pick:Layer octave", c.choice);
        EXPECT_FLOAT_EQ(processor->param(Processor::id(2, "transpose")), c.result) << c.transpose;
        EXPECT_EQ(&list("pick:Layer octave"), &octave) << "the list follows by the timer, without a rebuild";
    }
}

TEST_F(PanelFixture, WaveRoutingTypeAndSlopeListsEditTheTone)
{
    // A first wave the CZ does not offer leaves its list empty.
    processor->edit([](Config& c) {
        auto& p = c.layers[0].patch;
        // Replaces the top three bits with 3 and keeps the lower five, so only the first wave's
        // field changes.
        p.dco1_wave[0] = static_cast<uint8_t>((p.dco1_wave[0] & 0x1f) | (3 << 5));
        // Sets octave bits next to a routing of 1, so that the routing choice below has something
        // it could wrongly overwrite.
        p.line_octave = 0x0c | 1;
    });
    editor->rebuild();
    const Config odd = cfg();
    ASSERT_EQ(cz_wave_get(&odd.layers[0].patch, 0, 0), 8);
    EXPECT_EQ(list("pick:Line 1 wave 1").getSelectedItemIndex(), -1);

    choose("pick:Line 1 wave 1", 5);
    // Entry 8 is offered for a second wave, although the same number has no entry in the list for
    // a first wave.
    choose("pick:Line 2 wave 2", 8);
    choose("pick:CZ line routing", 3);
    choose("pick:Type", 3);
    choose("pick:Slope", 0);
    const auto shown = cfg().layers[0];
    EXPECT_EQ(cz_wave_get(&shown.patch, 0, 0), 5);
    EXPECT_EQ(cz_wave_get(&shown.patch, 1, 1), 8);
    // The byte goes from 0x0d to 0x0f: the routing in the low two bits changes from 1 to 3 and
    // 0x0c stays.
    EXPECT_EQ(shown.patch.line_octave, 0x0c | 3) << "the octave bits stay";
    EXPECT_EQ(shown.type, 3);
    EXPECT_EQ(shown.slope, 0);
}

TEST_F(PanelFixture, EndAndSustainStagesOfTheSelectedEnvelope)
{
    // Line 2, DCW: end byte at 20 + 57 + 17.
    editor->line = 1;
    editor->envelope = 1;
    editor->rebuild();
    const int end = 20 + 57 + 17;
    struct Case {
        int endStep;
        int sustainChoice;
        int markedStep;   // -1: none
    };
    // Choice k marks step k - 1 only when it lies before the end step.
    const Case cases[] = {{5, 3, 2}, {7, 8, -1}, {7, 7, 6}, {2, 3, -1}, {3, 3, 2}, {6, 1, 0}, {6, 0, -1}, {0, 1, -1}};
    // The cases share one patch, so each starts with the marks left by the one before. The end
    // stage is chosen first because the sustain choice is judged against it: with end 5, choice 3
    // marks step 2, but with end 2 the same choice marks nothing.
    for (const auto& c : cases) {
        choose("pick:End stage", c.endStep);
        choose("pick:Sustain stage", c.sustainChoice);
        auto patch = cfg().layers[0].patch;
        EXPECT_EQ(patchByte(patch, end), c.endStep);
        int marks = 0, marked = -1;
        // The byte for step s is at end + 2 + 2 * s, from 96 for step 0 to 110 for step 7, and its
        // top bit is the sustain mark. Counting the marks catches an old one that was not cleared.
        for (int s = 0; s < 8; ++s)
            if (patchByte(patch, end + 2 + 2 * s) & 0x80) {
                ++marks;
                marked = s;
            }
        EXPECT_LE(marks, 1);
        EXPECT_EQ(marked, c.markedStep) << "end " << c.endStep << " sustain choice " << c.sustainChoice;
        editor->rebuild();
        EXPECT_EQ(list("pick:End stage").getSelectedItemIndex(), c.endStep);
        // Entry 0 stands for no sustain, so the list index is the marked step plus one. A choice
        // that marked nothing (-1) must come back as entry 0, not as the entry that was chosen.
        EXPECT_EQ(list("pick:Sustain stage").getSelectedItemIndex(), c.markedStep + 1);
    }
}

TEST_F(PanelFixture, BeatSyncSwapsTheTimeKnobForABeatSlider)
{
    editor->delay = 1;
    editor->rebuild();
    const juce::String time = "L0_d1time";
    click("button:MILLISECONDS");
    EXPECT_TRUE(cfg().layers[0].delays[1].sync);
    // One parameter holds the time in both modes, in beats or in milliseconds, so switching must
    // also replace its value. Otherwise a number of milliseconds would be read as beats.
    EXPECT_FLOAT_EQ(processor->param(time), 0.5f);
    ASSERT_TRUE(has("edit:Time beats"));
    EXPECT_FALSE(has("param:" + time));
    // Note values from 1/32 to 2 bars; the slider snaps to them and shows their names.
    auto& beats = slider("edit:Time beats");
    EXPECT_EQ(beats.getMinimum(), 0.125);
    EXPECT_EQ(beats.getMaximum(), 8.0);
    EXPECT_DOUBLE_EQ(beats.getValue(), 0.5);
    EXPECT_EQ(beats.getTextFromValue(beats.getValue()), "1/8");
    // The hand-made link: the slider sets the parameter, the parameter moves the slider.
    move("edit:Time beats", 3.0);
    EXPECT_FLOAT_EQ(processor->param(time), 3.0f);
    processor->setParam(time, 1.5f);
    EXPECT_DOUBLE_EQ(slider("edit:Time beats").getValue(), 1.5);
    // 0.7 lies between 2/3 and 0.75. The distances are about 0.033 and 0.05, so it snaps to 2/3.
    move("edit:Time beats", 0.7);
    EXPECT_FLOAT_EQ(processor->param(time), 2.0f / 3.0f) << "a drag lands on the nearest note value, 1/4T";

    // The button's ID follows its caption, so the same switch is now found as "BEATS".
    click("button:BEATS");
    EXPECT_FALSE(cfg().layers[0].delays[1].sync);
    EXPECT_FLOAT_EQ(processor->param(time), 250.0f);
    EXPECT_TRUE(has("param:" + time));
    EXPECT_FALSE(has("edit:Time beats"));
}

// One version number, the build's, in the header (and told to hosts, see the host tests).
TEST_F(PanelFixture, TheHeaderShowsTheBuildsVersion)
{
    const juce::String header = Editor::headerText(3, 0.5f);
    // The version macro must be a string literal, since it is joined to its neighbours at compile
    // time. A peak of 0.5 is 20 * log10(0.5), about -6.02, shown as -6.0 dB.
    EXPECT_EQ(header, "TQ " ZANDRIMO_VERSION " | 3 active voices | Output -6.0 dB");
    EXPECT_EQ(Processor::version(), ZANDRIMO_VERSION);
}
