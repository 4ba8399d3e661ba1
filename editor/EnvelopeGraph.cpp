/*
 * Draws an eight-stage envelope as a line of points and turns drags, arrow keys and typed numbers
 * into edits of the tone. Values are read from processor snapshots; writes go through setStage()
 * or step() into Processor::edit, and changed() then updates labels, picture and listener.
 * geometry() maps values to pixels for both painting and hit-testing, so a click lands on what is
 * drawn. The horizontal scale is shared state: heldScale keeps what a drag left and fitted the
 * envelope bytes it belongs to. When the bytes differ outside a drag, refreshValues() fits the
 * plot again.
 */
#include "editor/EnvelopeGraph.h"

#include <cmath>
#include <cstring>

#include "core/cz_edit.h"
#include "editor/Look.h"
#include "editor/Tooltips.h"

namespace orbek::nesko {

namespace {

const juce::Colour background{0xffc9e9ee};
const juce::Colour grid{0xffa6cfd8};
const juce::Colour accent{0xff067ca0};
const juce::Colour labelFill{0xffe7f2f2};
const juce::Colour labelOutline{0xff85b8c6};

constexpr float left = 30.0f;         // x of the plot's start
constexpr float right = 20.0f;        // margin right of the plot
constexpr float top = 14.0f;          // y of level 99
constexpr float below = 64.0f;        // height below the plot: stage numbers and the value row
constexpr float grabRadius = 16.0f;   // a click this close to a point starts a drag
// Cap in pixels on the strip for stages after the end. At 28 pixels each, six or seven of them
// would need 168 or 196 and get 160.
constexpr float maxStoredWidth = 160.0f;
constexpr float stageFont = 11.0f;

// Stage names as drawn under the points: the number, then " E" on the end
// stage or " S" on the sustain stage; index 3 x stage + kind.
juce::StringArray stageTexts()
{
    juce::StringArray texts;
    for (int i = 1; i <= 8; ++i) {
        texts.add(juce::String(i));
        texts.add(juce::String(i) + " E");
        texts.add(juce::String(i) + " S");
    }
    return texts;
}

int clampDisplay(int v) { return juce::jlimit(0, 99, v); }

// Digits only, read up to 99 (longer numbers are 99, however many digits).
int typedValue(const juce::String& digits)
{
    int v = 0;
    // Capping at 100 inside the loop keeps v from overflowing on long input: "12345" runs 1, 12,
    // 100, 100, 100 and ends as 99.
    for (const juce::juce_wchar c : digits) v = std::min(100, v * 10 + static_cast<int>(c - '0'));
    return clampDisplay(v);
}

void styleLabel(juce::Label& label, const char* id)
{
    label.setComponentID(id);
    label.setColour(juce::Label::backgroundColourId, labelFill);
    label.setColour(juce::Label::textColourId, ink);
    label.setColour(juce::Label::outlineColourId, labelOutline);
    label.setJustificationType(juce::Justification::centred);
    // A double click opens the text editor, a single click does not, and losing focus keeps the
    // typed text.
    label.setEditable(false, true, false);
    attachTooltip(label);
}

} // namespace

EnvelopeGraph::EnvelopeGraph(Processor& owner)
    : processor(owner),
      stageNames(stageTexts(), stageFont, {34.0f, 15.0f}, juce::Justification::centred)
{
    setComponentID("ui:envelope");
    setWantsKeyboardFocus(true);
    attachTooltip(*this);

    stageBox.setComponentID("env:stage");
    stageBox.setWantsKeyboardFocus(false);
    attachTooltip(stageBox);
    // Item ids run 1-8 because JUCE reserves id 0 for no selection; the id is therefore stage + 1.
    for (int i = 1; i <= 8; ++i) stageBox.addItem("Stage " + juce::String(i), i);
    stageBox.onChange = [this] {
        // The index is -1 when nothing is selected, which the limit turns into stage 0.
        stage = juce::jlimit(0, 7, stageBox.getSelectedItemIndex());
        refreshValues();
        repaint();
    };
    styleLabel(levelLabel, "env:level");
    styleLabel(rateLabel, "env:rate");
    levelLabel.onTextChange = [this] { commitValue(false, levelLabel.getText()); };
    rateLabel.onTextChange = [this] { commitValue(true, rateLabel.getText()); };
    addAndMakeVisible(stageBox);
    addAndMakeVisible(levelLabel);
    addAndMakeVisible(rateLabel);

    stageBox.setSelectedId(1, juce::dontSendNotification);
    refreshValues();
}

// --- Reading the tone -------------------------------------------------------

CzPatch EnvelopeGraph::tone() const { return processor.snapshot().layers[juce::jlimit(0, 3, layer)].patch; }

int EnvelopeGraph::endStep(const CzPatch& patch) const
{
    return cz_env_end(&patch, static_cast<unsigned>(line), static_cast<unsigned>(envelope));
}

int EnvelopeGraph::sustainStep(const CzPatch& patch) const
{
    // The result is -1 when no step is marked, so it must not be used as an index unchecked.
    return cz_env_sustain_step(&patch, static_cast<unsigned>(line), static_cast<unsigned>(envelope));
}

int EnvelopeGraph::value(const CzPatch& patch, int s, bool isRate) const
{
    return cz_env_value(&patch, static_cast<unsigned>(line), static_cast<unsigned>(envelope),
                        static_cast<unsigned>(s), isRate ? CZ_RATE : CZ_LEVEL);
}

EnvelopeGraph::Geometry EnvelopeGraph::geometry(const CzPatch& patch) const
{
    Geometry geo;
    const float width = static_cast<float>(getWidth());
    // The 64 pixels cover the 14 above the plot as well as the 50 beneath it. At a height of 300
    // the plot is 236 tall and its bottom edge lies at 250.
    const float plot = static_cast<float>(getHeight()) - below;
    geo.end = endStep(patch);

    // Each stage is as wide as its duration: slow rates make long stages.
    float units[8];
    // Duration units summed per group: 0 for stages up to the end, 1 for those after it.
    float sums[2] = {0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        // Rate 99 gives 24 units and rate 0 gives 93.3, so even the fastest stage keeps some width
        // and its point stays apart from the one before.
        units[i] = static_cast<float>(99 - clampDisplay(value(patch, i, true))) * 0.7f + 24.0f;
        sums[i <= geo.end ? 0 : 1] += units[i];
    }
    // Stored stages after the end get a narrow strip of their own.
    const float stored = std::min(static_cast<float>(7 - geo.end) * 28.0f, maxStoredWidth);
    // With end step 7 the second group is empty: its sum is raised to 1 to avoid dividing by zero,
    // and its scale becomes 0. For a width of 650 and all rates 99, the first scale is 600 / 192 =
    // 3.125, or 75 pixels a stage.
    const float fitted[2] = {(width - left - right - stored) / std::max(sums[0], 1.0f), stored / std::max(sums[1], 1.0f)};
    // A group keeps the scale a drag left it at, so nothing moves under the
    // mouse or when it lets go; it shrinks only as far as needed to keep every
    // stage, the stored ones too, on the plot.
    for (int g = 0; g < 2; ++g) geo.scale[g] = heldScale[g] > 0.0f ? std::min(heldScale[g], fitted[g]) : fitted[g];

    float x = left;
    for (int i = 0; i < 8; ++i) {
        x += units[i] * geo.scale[i <= geo.end ? 0 : 1];
        // The end stage is drawn at level 0 whatever its stored level byte says, matching the "0"
        // in its label.
        const int level = i == geo.end ? 0 : clampDisplay(value(patch, i, false));
        geo.points[static_cast<std::size_t>(i)] = {x, top + plot - static_cast<float>(level) * plot / 99.0f};
    }
    return geo;
}

std::array<juce::Point<float>, 8> EnvelopeGraph::points(const CzPatch& patch) const { return geometry(patch).points; }

// --- Values -----------------------------------------------------------------

void EnvelopeGraph::refit()
{
    // A held scale of 0 tells geometry() to use the fitted one.
    heldScale[0] = heldScale[1] = 0.0f;
    fitted = block(tone());
}

void EnvelopeGraph::refreshValues()
{
    const CzPatch patch = tone();
    // A refit during a drag would move the points under the mouse, so it waits until no drag is
    // on.
    if (!dragging && block(patch) != fitted) refit();
    const bool end = stage == endStep(patch);
    // A label being typed into is left alone, or a refresh would overwrite the user's text.
    if (!levelLabel.isBeingEdited())
        levelLabel.setText(end ? juce::String("0") : juce::String(value(patch, stage, false)), juce::dontSendNotification);
    if (!rateLabel.isBeingEdited())
        rateLabel.setText(juce::String(value(patch, stage, true)), juce::dontSendNotification);
    levelLabel.setEnabled(!end);
}

EnvelopeGraph::Block EnvelopeGraph::block(const CzPatch& patch) const
{
    // The envelope's end byte, then its eight {rate, level} pairs.
    const int offset = CZ_OFF_DCA_END + CZ_LINE_STRIDE * line + (CZ_OFF_DCW_END - CZ_OFF_DCA_END) * envelope;
    Block b;
    std::memcpy(b.data(), reinterpret_cast<const uint8_t*>(&patch) + offset, b.size());
    return b;
}

void EnvelopeGraph::follow()
{
    const Block now = block(tone());
    // The selection is compared as well as the bytes, since two envelopes can hold the same
    // values. The initial -1 makes the first call refresh in any case.
    if (now == seen && layer == seenLayer && line == seenLine && envelope == seenEnvelope) return;
    seen = now;
    seenLayer = layer;
    seenLine = line;
    seenEnvelope = envelope;
    refreshValues();
    repaint();
}

void EnvelopeGraph::asOneStep(const std::function<void()>& edit)
{
    if (edits != nullptr) edits->act(edit);
    else edit();
}

void EnvelopeGraph::setStage(int rate, int level)
{
    // With nothing to set, no edit of the performance is started.
    if (rate < 0 && level < 0) return;
    const int l = juce::jlimit(0, 3, layer);
    const auto ln = static_cast<unsigned>(line), env = static_cast<unsigned>(envelope), s = static_cast<unsigned>(stage);
    // The lambda works on copies of the selection and reads the current value from the
    // configuration being edited, not from an earlier snapshot. For a wanted rate of 60 over a
    // stored 55 it passes a difference of 5.
    processor.edit([=](Config& c) {
        CzPatch& p = c.layers[l].patch;
        // The tone functions edit by differences; a value already in place is left untouched.
        if (rate >= 0)
            if (const int d = rate - cz_env_value(&p, ln, env, s, CZ_RATE); d != 0) cz_env_edit(&p, ln, env, s, CZ_RATE, d);
        if (level >= 0)
            if (const int d = level - cz_env_value(&p, ln, env, s, CZ_LEVEL); d != 0) cz_env_edit(&p, ln, env, s, CZ_LEVEL, d);
    });
}

void EnvelopeGraph::step(int delta, bool isRate)
{
    const int l = juce::jlimit(0, 3, layer);
    const auto ln = static_cast<unsigned>(line), env = static_cast<unsigned>(envelope), s = static_cast<unsigned>(stage);
    processor.edit([=](Config& c) { cz_env_edit(&c.layers[l].patch, ln, env, s, isRate ? CZ_RATE : CZ_LEVEL, delta); });
}

void EnvelopeGraph::changed()
{
    // This must come before refreshValues(), which would otherwise see changed bytes and drop the
    // held scale.
    fitted = block(tone());   // this graph's own edit keeps the scale
    refreshValues();
    repaint();
    if (onChange) onChange();
}

void EnvelopeGraph::commitValue(bool isRate, const juce::String& text)
{
    const juce::String digits = text.trim();
    // The empty check is needed because containsOnly() accepts an empty string, which would be
    // read as 0. A level typed for the end stage is refused.
    if (digits.isNotEmpty() && digits.containsOnly("0123456789") && (isRate || stage != endStep(tone()))) {
        const int v = typedValue(digits);
        asOneStep([&] { setStage(isRate ? v : -1, isRate ? -1 : v); });
    }
    // Runs for refused text too, so the label goes back to the stored value.
    changed();
}

void EnvelopeGraph::selectStage(int s)
{
    stage = juce::jlimit(0, 7, s);
    // Set without notification, as onChange would only repeat the work below.
    stageBox.setSelectedId(stage + 1, juce::dontSendNotification);
    refreshValues();
    repaint();
}

// --- Mouse and keys ---------------------------------------------------------

void EnvelopeGraph::mouseDown(const juce::MouseEvent& e)
{
    // Cleared first so that selectStage() below may refit if the envelope was changed elsewhere.
    dragging = false;
    const CzPatch patch = tone();
    const Geometry geo = geometry(patch);

    int nearest = 0;
    float distance = std::numeric_limits<float>::max();
    for (int i = 0; i < 8; ++i) {
        const float d = e.position.getDistanceFrom(geo.points[static_cast<std::size_t>(i)]);
        // On equal distances the earlier stage wins.
        if (d < distance) {
            distance = d;
            nearest = i;
        }
    }
    // The nearest stage is selected however far away the click is; only a click within grabRadius
    // goes on to drag it.
    selectStage(nearest);
    dragging = distance <= grabRadius;
    // A drag is one undo step from press to release.
    if (dragging && edits != nullptr) edits->press();
    dragScale = geo.scale[stage <= geo.end ? 0 : 1];
    // Copied after selectStage(), which may have reset the held scales. This pins the scale the
    // click was tested against.
    if (dragging) std::copy(std::begin(geo.scale), std::end(geo.scale), std::begin(heldScale));
    dragStart = e.position;
    // Start values for the whole drag: mouseDrag() works from the press position each time, so
    // rounding does not add up.
    dragRate = value(patch, stage, true);
    dragLevel = value(patch, stage, false);
    // JUCE expects a component to be showing when it takes the focus; the arrow keys need that
    // focus.
    if (isShowing()) grabKeyboardFocus();
    repaint();
}

void EnvelopeGraph::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging) return;
    const float dx = e.position.x - dragStart.x;
    const float dy = e.position.y - dragStart.y;
    const float sensitivity = e.mods.isShiftDown() ? 0.2f : 1.0f;
    const float plot = static_cast<float>(getHeight()) - below;
    // Dragging right lengthens the stage, which is a lower rate.
    const int rate = clampDisplay(dragRate - static_cast<int>(std::round(sensitivity * dx / (dragScale * 0.7f))));
    // Screen y grows downwards, hence the minus. On a plot 198 pixels high, dragging up 20 raises
    // the level by 10.
    const int level = clampDisplay(dragLevel - static_cast<int>(std::round(dy * sensitivity * 99.0f / plot)));
    // One-pixel wobble of a vertical drag leaves the rate alone, and the other way round.
    const bool end = stage == endStep(tone());
    setStage(std::abs(dx) >= 2.0f ? rate : -1, !end && std::abs(dy) >= 2.0f ? level : -1);
    changed();
}

void EnvelopeGraph::mouseUp(const juce::MouseEvent&)
{
    if (dragging && edits != nullptr) edits->release();
    if (dragging) {
        // The drag may have shrunk a scale to keep all stages on the plot, so the scale in use at
        // release is stored, not the one from the press.
        const Geometry geo = geometry(tone());
        std::copy(std::begin(geo.scale), std::end(geo.scale), std::begin(heldScale));
    }
    dragging = false;
    repaint();
}

bool EnvelopeGraph::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey) {
        // Up and down change the level, or the rate with Alt held.
        const bool isRate = key.getModifiers().isAltDown();
        if (isRate || stage != endStep(tone())) asOneStep([&] { step(code == juce::KeyPress::upKey ? 1 : -1, isRate); });
        changed();
        // The key counts as handled even where the end stage's level cannot change.
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey) {
        selectStage(stage + (code == juce::KeyPress::rightKey ? 1 : -1));
        return true;
    }
    return false;
}

// --- Layout and painting ----------------------------------------------------

void EnvelopeGraph::resized()
{
    const int h = getHeight();
    // These boxes share a row with the "Level" and "Rate" captions that paint() places at fixed x
    // positions, so move both together.
    stageBox.setBounds(12, h - 30, 108, 25);
    levelLabel.setBounds(172, h - 30, 54, 25);
    rateLabel.setBounds(272, h - 30, 54, 25);
}

void EnvelopeGraph::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const int h = getHeight();
    const float plot = static_cast<float>(h) - below;
    const float bottom = top + plot;
    const CzPatch patch = tone();
    const Geometry geo = geometry(patch);
    const auto& p = geo.points;
    const int end = geo.end;

    g.fillAll(background);
    g.setColour(grid);
    for (int k = 0; k <= 4; ++k) g.drawHorizontalLine(static_cast<int>(top + static_cast<float>(k) * plot / 4.0f), left, w - right);
    g.setColour(ink);
    g.setFont(font(11.0f));
    g.drawText("99", juce::Rectangle<float>(2.0f, 12.0f, 25.0f, 18.0f), juce::Justification::centred);
    g.drawText("0", juce::Rectangle<float>(2.0f, bottom - 9.0f, 25.0f, 18.0f), juce::Justification::centred);

    const float endX = p[static_cast<std::size_t>(end)].x;
    // Shades the area of the stored stages; with end step 7 there is none.
    if (end < 7) {
        g.setColour(ink.withAlpha(0.06f));
        g.fillRect(juce::Rectangle<float>(endX, top, w - right - endX, plot));
    }

    trace.clear();
    trace.startNewSubPath(left, bottom);
    for (int i = 0; i <= end; ++i) trace.lineTo(p[static_cast<std::size_t>(i)]);
    trace.lineTo(endX, bottom);
    trace.closeSubPath();
    g.setColour(accent.withAlpha(0.12f));
    g.fillPath(trace);
    // The outline is built again as an open path, so the stroke leaves out the baseline that
    // closed the filled shape.
    trace.clear();
    trace.startNewSubPath(left, bottom);
    for (int i = 0; i <= end; ++i) trace.lineTo(p[static_cast<std::size_t>(i)]);
    g.setColour(accent);
    g.strokePath(trace, juce::PathStrokeType(2.0f));

    const int sustain = sustainStep(patch);
    g.setFont(font(stageFont));   // the captions' own font: drawing them needs no saved state
    for (int i = 0; i < 8; ++i) {
        const auto point = p[static_cast<std::size_t>(i)];
        const bool after = i > end;
        if (after) {
            g.setColour(ink.withAlpha(0.24f));
            // Here i is past the end step and so at least 1, which keeps i - 1 in range.
            g.drawLine(juce::Line<float>(p[static_cast<std::size_t>(i - 1)], point), 1.0f);
        }
        // A sustain mark on or after the end step gets no line, and -1 matches no stage.
        if (i == sustain && i < end) {
            g.setColour(accent.withAlpha(0.4f));
            g.drawLine(point.x, top, point.x, bottom, 1.0f);
        }
        const auto disc = juce::Rectangle<float>(12.0f, 12.0f).withCentre(point);
        g.setColour(after ? ink.withAlpha(0.35f) : (i == stage ? ink : accent));
        g.fillEllipse(disc);
        g.setColour(juce::Colours::white);
        g.drawEllipse(disc, i == stage ? 2.2f : 1.0f);
        g.setColour(ink.withAlpha(after ? 0.4f : 1.0f));
        // The end mark takes precedence over the sustain mark. Sustain on the third stage gives 3
        // x 2 + 2 = 8, "3 S". Half the caption's width of 34 is taken off to centre it under the
        // point.
        stageNames.draw(g, 3 * i + (i == end ? 1 : (i == sustain ? 2 : 0)), {point.x - 17.0f, bottom + 4.0f});
    }

    const float row = static_cast<float>(h - 30);
    g.setColour(ink);
    g.setFont(font(12.0f));
    g.drawText("Level", juce::Rectangle<float>(127.0f, row, 43.0f, 25.0f), juce::Justification::centredRight);
    g.drawText("Rate", juce::Rectangle<float>(232.0f, row, 38.0f, 25.0f), juce::Justification::centredRight);
    g.setFont(font(11.0f));
    const char* hint = stage == end ? "END: drag sideways for release"
                     : stage > end  ? "After End: stored stage"
                                    : "Drag point: level / length";
    g.drawText(hint, juce::Rectangle<float>(338.0f, row, w - 348.0f, 12.0f), juce::Justification::centredLeft);
    g.drawText("CZ rate scale  |  double-click values to type", juce::Rectangle<float>(338.0f, row + 12.0f, w - 348.0f, 12.0f),
               juce::Justification::centredLeft);
}

} // namespace orbek::nesko
