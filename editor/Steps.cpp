// The step editor: the selected lane's 32 steps as bars, drawn with the mouse.
#include "editor/Editor.h"

#include <cmath>
#include <cstring>

namespace orbek::nesko {

namespace {

const juce::Colour outsideLoop{0xff25414c};
const juce::Colour playing{0xff7cdee3};
const juce::Colour numberColour{0xffb1ccd2};

constexpr float barTop = 5.0f;      // the bars hang 5 pixels below the top
constexpr int numberRows = 23;      // below the bars: the step numbers
constexpr float numberFont = 10.0f;

// A lane value as a height 0-1, by lane: pitch -24..+24 semitones, level 0..1, the rest -1..+1.
float heightOf(int lane, float v)
{
    const float n = lane == lanePitch ? (v + 24.0f) / 48.0f : (lane == laneLevel ? v : (v + 1.0f) / 2.0f);
    return juce::jlimit(0.0f, 1.0f, n);
}

// The lane value at height 0-1; pitch steps drawn with the mouse are whole semitones.
float valueAt(int lane, float n)
{
    if (lane == lanePitch) return std::round(48.0f * n - 24.0f);
    return lane == laneLevel ? n : 2.0f * n - 1.0f;
}

juce::StringArray stepNumbers()
{
    juce::StringArray texts;
    for (int i = 1; i <= steps; ++i) texts.add(juce::String(i));
    return texts;
}

} // namespace

void Editor::Steps::resized()
{
    const float column = std::trunc(static_cast<float>(getWidth()) / steps);
    numbers = Captions(stepNumbers(), numberFont, {column, 16.0f}, juce::Justification::centred);
}

void Editor::Steps::paint(juce::Graphics& g)
{
    g.fillAll(dark);
    const int layer = juce::jlimit(0, 3, editor->layer);
    const int lane = juce::jlimit(0, laneCount - 1, editor->lane);
    const Config cfg = editor->processor.snapshot();
    const Lane& shown = cfg.layers[layer].lanes[lane];
    const int length = laneLength(shown.length);
    const int play = editor->processor.laneSteps[layer][lane].load();

    const float column = static_cast<float>(getWidth()) / steps;
    const float bars = static_cast<float>(getHeight() - numberRows);
    const float numbersTop = static_cast<float>(getHeight() - 18);
    // The captions' own font: drawing them then needs no saved graphics state.
    g.setFont(font(numberFont));
    for (int i = 0; i < steps; ++i) {
        const float x = static_cast<float>(i) * column;
        const float n = heightOf(lane, shown.values[i]);
        g.setColour(i >= length ? outsideLoop : (i == play ? playing : blue));
        g.fillRect(juce::Rectangle<float>(x + 1.0f, barTop + bars - n * bars, column - 2.0f, std::max(n * bars, 0.0f)));
        if (i == editor->step) {
            g.setColour(juce::Colours::white);
            g.drawRect(juce::Rectangle<float>(x + 1.0f, barTop, column - 2.0f, bars), 1.0f);
        }
        g.setColour(numberColour);
        numbers.draw(g, i, {std::trunc(x), numbersTop});
    }
}

void Editor::Steps::edit(const juce::MouseEvent& e)
{
    const int s = juce::jlimit(0, steps - 1, static_cast<int>(std::trunc(e.position.x / static_cast<float>(getWidth()) * steps)));
    editor->step = s;
    // The height is measured from the top edge, not from the bars' top 5 pixels lower.
    const float n = juce::jlimit(0.0f, 1.0f, 1.0f - e.position.y / static_cast<float>(getHeight() - numberRows));
    Editor* owner = editor;
    editor->processor.edit([owner, s, n](Config& c) {
        const int lane = juce::jlimit(0, laneCount - 1, owner->lane);
        c.layers[juce::jlimit(0, 3, owner->layer)].lanes[lane].values[s] = valueAt(lane, n);
    });
    repaint();
}

// A stroke from press to release is one undo step.
void Editor::Steps::mouseDown(const juce::MouseEvent& e)
{
    editor->edits.press();
    edit(e);
}

void Editor::Steps::mouseDrag(const juce::MouseEvent& e) { edit(e); }

// The panel's duration slider then edits the step last touched.
void Editor::Steps::mouseUp(const juce::MouseEvent&)
{
    editor->edits.release();
    editor->triggerAsyncUpdate();
}

juce::Rectangle<int> Editor::Steps::column(int s) const
{
    const float width = static_cast<float>(getWidth()) / steps;
    const int left = static_cast<int>(std::floor(static_cast<float>(s) * width));
    return {left, 0, static_cast<int>(std::ceil(static_cast<float>(s + 1) * width)) - left, getHeight()};
}

void Editor::Steps::follow()
{
    const int layer = juce::jlimit(0, 3, editor->layer);
    const int lane = juce::jlimit(0, laneCount - 1, editor->lane);
    const Lane now = editor->processor.snapshot().layers[layer].lanes[lane];
    if (layer == seenLayer && lane == seenLane && editor->step == seenStep && std::memcmp(&now, &seen, sizeof(Lane)) == 0)
        return;
    seen = now;
    seenLayer = layer;
    seenLane = lane;
    seenStep = editor->step;
    repaint();
}

void Editor::Steps::followPlaying()
{
    const int playing = editor->processor.laneSteps[juce::jlimit(0, 3, editor->layer)][juce::jlimit(0, laneCount - 1, editor->lane)].load();
    if (playing == seenPlaying) return;
    for (const int s : {seenPlaying, playing})
        if (s >= 0 && s < steps) repaint(column(s));
    seenPlaying = playing;
}

} // namespace orbek::nesko
