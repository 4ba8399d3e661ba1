// The step editor: the selected lane's 32 steps as bars, drawn with the mouse.
#include "editor/Editor.h"

#include <cmath>
#include <cstring>

#include "model/Ranges.h"

#include "editor/Readout.h"

namespace orbek::nesko {

namespace {

const juce::Colour outsideLoop{0xff25414c};
const juce::Colour playing{0xff7cdee3};
const juce::Colour numberColour{0xffb1ccd2};

constexpr float barTop = 5.0f;      // the bars hang 5 pixels below the top
constexpr int numberRows = 23;      // below the bars: the step numbers
constexpr float numberFont = 10.0f;
constexpr float readoutFont = 13.0f;
const juce::Colour centreLine = numberColour.withAlpha(0.35f);

// Pitch and the lanes that move around a setting go both ways from a centre line.
bool bipolar(int lane) { return lane != laneLevel; }

// A lane value as the step editor names it while drawing.
juce::String valueText(int lane, float v)
{
    switch (lane) {
    case lanePitch: return Readout{Unit::semitones}.text(v);
    case laneLevel: return Readout{Unit::percent}.text(v);
    case lanePan: return Readout{Unit::pan}.text(v);
    default: return Readout{Unit::signedPercent}.text(v);
    }
}

// A lane value as a height 0-1 within the lane's step values.
float heightOf(int lane, float v)
{
    const Span span = stepValues[lane];
    return juce::jlimit(0.0f, 1.0f, (v - span.min) / (span.max - span.min));
}

// The lane value at height 0-1; pitch steps drawn with the mouse are whole semitones.
float valueAt(int lane, float n)
{
    const Span span = stepValues[lane];
    const float v = span.min + n * (span.max - span.min);
    return lane == lanePitch ? std::round(v) : v;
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
    // Bars stand on the bottom line, or on the centre line of a two-way lane.
    const float base = bipolar(lane) ? 0.5f : 0.0f;
    if (bipolar(lane)) {
        g.setColour(centreLine);
        g.fillRect(juce::Rectangle<float>(0.0f, barTop + bars * 0.5f - 0.5f, static_cast<float>(getWidth()), 1.0f));
    }
    // The captions' own font: drawing them then needs no saved graphics state.
    g.setFont(font(numberFont));
    for (int i = 0; i < steps; ++i) {
        const float x = static_cast<float>(i) * column;
        const float n = heightOf(lane, shown.values[i]);
        g.setColour(i >= length ? outsideLoop : (i == play ? playing : blue));
        const float high = std::max(n, base), low = std::min(n, base);
        g.fillRect(juce::Rectangle<float>(x + 1.0f, barTop + bars - high * bars, column - 2.0f, (high - low) * bars));
        if (i == editor->step) {
            g.setColour(juce::Colours::white);
            g.drawRect(juce::Rectangle<float>(x + 1.0f, barTop, column - 2.0f, bars), 1.0f);
        }
        g.setColour(numberColour);
        numbers.draw(g, i, {std::trunc(x), numbersTop});
    }
    if (drawn.isNotEmpty()) {
        // On a plate of its own, so tall bars do not hide it.
        const auto plate = getLocalBounds().removeFromTop(24).removeFromRight(130).reduced(4, 3).toFloat();
        g.setColour(dark.withAlpha(0.85f));
        g.fillRoundedRectangle(plate, 3.0f);
        g.setColour(juce::Colours::white);
        g.setFont(font(readoutFont));
        g.drawText(drawn, plate.reduced(6.0f, 0.0f), juce::Justification::centredRight, false);
    }
}

int Editor::Steps::stepAt(float x) const
{
    return juce::jlimit(0, steps - 1, static_cast<int>(std::trunc(x / static_cast<float>(getWidth()) * steps)));
}

void Editor::Steps::edit(const juce::MouseEvent& e)
{
    const int s = stepAt(e.position.x);
    editor->step = s;
    // The height is measured from the top edge, not from the bars' top 5 pixels lower.
    const float n = juce::jlimit(0.0f, 1.0f, 1.0f - e.position.y / static_cast<float>(getHeight() - numberRows));
    Editor* owner = editor;
    editor->processor.edit([owner, s, n](Config& c) {
        const int lane = juce::jlimit(0, laneCount - 1, owner->lane);
        c.layers[juce::jlimit(0, 3, owner->layer)].lanes[lane].values[s] = valueAt(lane, n);
    });
    const int lane = juce::jlimit(0, laneCount - 1, editor->lane);
    drawn = "Step " + juce::String(s + 1) + "  " + valueText(lane, valueAt(lane, n));
    repaint();
}

// A stroke from press to release is one undo step; a right-click opens the menu and draws nothing.
void Editor::Steps::mouseDown(const juce::MouseEvent& e)
{
    menuClick = e.mods.isPopupMenu();
    if (!menuClick) {
        editor->edits.press();
        edit(e);
        return;
    }
    const int s = stepAt(e.position.x);
    editor->showMenu(editor->stepMenu(s), *this);
}

void Editor::Steps::mouseDrag(const juce::MouseEvent& e)
{
    if (!menuClick) edit(e);
}

// The panel's duration slider then edits the step last touched.
void Editor::Steps::mouseUp(const juce::MouseEvent&)
{
    const bool drew = !menuClick;
    menuClick = false;
    drawn.clear();
    repaint();
    if (!drew) return;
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
