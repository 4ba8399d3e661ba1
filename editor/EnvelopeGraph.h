// The envelope editor: one CZ eight-step envelope (DCA, DCW or DCO of one line
// of one layer's tone) drawn as a polyline and edited by mouse, keys or typed
// values, in the CZ's display units 0-99. The tone changes only through the
// tone core's envelope functions inside Processor::edit.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

#include "core/cz_patch.h"
#include "editor/Captions.h"
#include "editor/EditSteps.h"
#include "plugin/Processor.h"

namespace orbek::nesko {

class EnvelopeGraph : public juce::Component, public juce::SettableTooltipClient {
public:
    // Where the eight stages sit: the points, and the pixels per duration unit
    // of the stages up to the end step (group 0) and after it (group 1).
    struct Geometry {
        std::array<juce::Point<float>, 8> points;
        float scale[2] = {1.0f, 1.0f};
        int end = 0;   // end step, 0-7
    };

    explicit EnvelopeGraph(Processor& processor);

    // The eight stage points of the shown envelope of `patch`.
    std::array<juce::Point<float>, 8> points(const CzPatch& patch) const;
    Geometry geometry(const CzPatch& patch) const;

    // Shows the selected stage's values from a fresh snapshot. An envelope
    // changed elsewhere (a load, another envelope) is fitted to the plot afresh.
    void refreshValues();
    // Refreshes and repaints only when the shown envelope changed since the
    // last look (an undo, a load, another window's edit).
    void follow();
    // Fits the shown envelope to the plot's width again.
    void refit();
    // Sets the selected stage's rate or level from typed text; anything but
    // plain digits changes nothing.
    void commitValue(bool isRate, const juce::String& text);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    bool keyPressed(const juce::KeyPress& key) override;

    Processor& processor;
    std::function<void()> onChange;   // after every committed change
    EditSteps* edits = nullptr;       // the window's undo steps, when in one

    // What is shown; the control panel sets the first three.
    int layer = 0;      // 0-3
    int line = 0;       // 0-1
    int envelope = 0;   // 0 DCA, 1 DCW, 2 DCO
    int stage = 0;      // 0-7
    bool dragging = false;

private:
    CzPatch tone() const;
    int endStep(const CzPatch& patch) const;
    int sustainStep(const CzPatch& patch) const;   // -1 when no step is marked
    int value(const CzPatch& patch, int step, bool isRate) const;
    // Sets the selected stage's rate and/or level (display units; -1 leaves
    // one alone) in one edit of the performance.
    void setStage(int rate, int level);
    void step(int delta, bool isRate);
    void changed();
    void selectStage(int s);
    // An edit by keys or typed value as one undo step.
    void asOneStep(const std::function<void()>& edit);
    // The bytes of the shown envelope: its end step, then its eight rates and levels.
    using Block = std::array<uint8_t, 17>;
    Block block(const CzPatch& patch) const;

    juce::ComboBox stageBox;
    juce::Label levelLabel;
    juce::Label rateLabel;

    int dragRate = 0;
    int dragLevel = 0;
    float dragScale = 1.0f;
    juce::Point<float> dragStart;
    // Pixels per duration unit of each group, kept from the last drag so the
    // points stay where the mouse left them; 0 fits the group to its width.
    float heldScale[2] = {0.0f, 0.0f};
    Block fitted{};   // the envelope the scales were fitted to

    // What follow() saw last: the envelope and which one it was.
    Block seen{};
    int seenLayer = -1, seenLine = -1, seenEnvelope = -1;

    // Paint scratch, reused so a paint allocates nothing per stage.
    juce::Path trace;
    Captions stageNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EnvelopeGraph)
};

} // namespace orbek::nesko
