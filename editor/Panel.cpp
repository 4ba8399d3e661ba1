// The control panel drawn on the surface: its painted background and header
// texts, and the rebuild that recreates its widgets from a fresh snapshot. The
// groups of widgets are made in the order of the panel, top to bottom and left
// to right; this file holds the header, the browser's buttons, the layer strip
// and the envelope selection.
#include "editor/Editor.h"

#include <cmath>
#include <cstring>

#include "core/cz_bank.h"
#include "core/cz_edit.h"
#include "model/Performances.h"

namespace orbek::nesko {

namespace {

const juce::Colour column{0xffd4e5e7};
const juce::Rectangle<int> headerArea{1060, 17, 350, 24};

void caption(juce::Graphics& g, const juce::String& text, int x, int y, int w, int h)
{
    g.drawText(text, x, y, w, h, juce::Justification::centredLeft, true);
}

// The name row: the arrows that step through the browser's list, the name
// between them and the undo buttons, and its "modified" tag.
const juce::Rectangle<int> nameArea{92, 114, 730, 25};
constexpr float tagGap = 10.0f, tagWidth = 62.0f, tagHeight = 17.0f;

juce::StringArray numbered(const juce::String& prefix, int count)
{
    juce::StringArray items;
    for (int i = 1; i <= count; ++i) items.add(prefix + juce::String(i));
    return items;
}

} // namespace

void Editor::Surface::paint(juce::Graphics& g) { editor->paintSurface(g); }

juce::String Editor::layerName(const Layer& layer)
{
    static const CzPatch initPatch = makeInitPerformance().layers[0].patch;
    if (std::memcmp(&layer.patch, &initPatch, sizeof(CzPatch)) == 0) return "INIT";
    const int program = juce::jlimit(0, static_cast<int>(cz_bank_count) - 1, layer.program);
    return juce::String::fromUTF8(cz_bank_names[program]);
}

// Marked " *" once the tone is neither INIT nor the factory tone it came from.
juce::String Editor::layerLabel(int index, const Layer& layer)
{
    const juce::String name = layerName(layer);
    CzPatch factoryTone;
    const int program = juce::jlimit(0, static_cast<int>(cz_bank_count) - 1, layer.program);
    const bool changed = name != "INIT"
                      && (cz_factory(static_cast<uint32_t>(program), &factoryTone) != 0
                          || std::memcmp(&layer.patch, &factoryTone, sizeof(CzPatch)) != 0);
    return juce::String::charToString(static_cast<juce::juce_wchar>('A' + index)) + "  " + name + (changed ? " *" : "");
}

int Editor::outputTenths(float peak)
{
    if (peak > 1.0f) return aboveFullScale;
    const float db = peak > 0.0f ? std::max(20.0f * std::log10(peak), -80.0f) : -80.0f;
    return static_cast<int>(std::round(db * 10.0f));
}

juce::String Editor::outputText(float peak)
{
    const int tenths = outputTenths(peak);
    if (tenths == aboveFullScale) return "OUTPUT > 0 dB";
    return "Output " + juce::String(static_cast<float>(tenths) / 10.0f, 1) + " dB";   // never "-0.0"
}

// Drawn once per pixel scale into an image: the background, the header band
// with the instrument's name, and the right column's panel.
void Editor::paintBackdrop(juce::Graphics& g)
{
    g.fillAll(paper);
    g.setColour(dark);
    g.fillRect(0, 0, designWidth, 65);

    g.setColour(juce::Colours::white);
    g.setFont(font(27.0f));
    caption(g, "Zandrimo TQ", 20, 10, 330, 40);
    g.setFont(font(13.0f));
    caption(g, "FOUR LAYERS / PHASE DISTORTION / MOTION", 370, 20, 500, 25);

    g.setColour(column);
    g.fillRoundedRectangle(1010.0f, 137.0f, 410.0f, 740.0f, 9.0f);
}

void Editor::paintSurface(juce::Graphics& g)
{
    const float pixels = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto size = juce::Rectangle<int>(designWidth, designHeight) * pixels;
    if (backdrop.isNull() || backdrop.getBounds() != size) {
        backdrop = juce::Image(juce::Image::RGB, std::max(1, size.getWidth()), std::max(1, size.getHeight()), false);
        juce::Graphics picture(backdrop);
        picture.addTransform(juce::AffineTransform::scale(pixels));
        paintBackdrop(picture);
    }
    g.drawImageTransformed(backdrop, juce::AffineTransform::scale(static_cast<float>(designWidth) / static_cast<float>(backdrop.getWidth()),
                                                                 static_cast<float>(designHeight) / static_cast<float>(backdrop.getHeight())));

    g.setColour(lcd);
    g.setFont(font(12.0f));
    caption(g, header, headerArea.getX(), headerArea.getY(), headerArea.getWidth(), headerArea.getHeight());

    // The name, and after it the tag once the performance has changed.
    g.setColour(blue);
    const auto area = nameArea.toFloat();
    juce::GlyphArrangement name;
    name.addCurtailedLineOfText(font(12.0f), title, area.getX(), 0.0f, area.getWidth() - (modified ? tagGap + tagWidth : 0.0f), true);
    name.justifyGlyphs(0, name.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centredLeft);
    name.draw(g);
    if (modified) {
        const float right = name.getNumGlyphs() > 0 ? name.getBoundingBox(0, -1, true).getRight() : area.getX();
        const auto tag = juce::Rectangle<float>(right + tagGap, area.getCentreY() - tagHeight / 2.0f, tagWidth, tagHeight);
        g.fillRoundedRectangle(tag, tagHeight / 2.0f);
        g.setColour(juce::Colours::white);
        g.setFont(font(11.0f));
        g.drawText("modified", tag, juce::Justification::centred);
    }
}

juce::String Editor::headerText(int voices, float peak)
{
    return "TQ " + Processor::version() + " | " + juce::String(voices) + " active voices | " + outputText(peak);
}

// The header numbers and the name row, each repainted when its text changed.
void Editor::followHeader()
{
    const int voices = processor.activeVoices.load();
    const float peak = processor.outputPeak.load();
    if (voices != shownVoices || outputTenths(peak) != shownTenths || header.isEmpty()) {
        shownVoices = voices;
        shownTenths = outputTenths(peak);
        header = headerText(voices, peak);
        surface.repaint(headerArea);
    }
}

void Editor::followName()
{
    const juce::String name = processor.loadedTitle();
    const bool changed = processor.modified();
    if (name != title || changed != modified) {
        title = name;
        modified = changed;
        surface.repaint(nameArea);
    }
}

void Editor::rebuild()
{
    cancelPendingUpdate();
    updating = true;
    edits.letGo();   // no widget that was pressed outlives this
    // Attachments go before the sliders they hold on to.
    sliderAttachments.clear();
    parameterAttachments.clear();
    controls.clear();   // last first

    const Config cfg = processor.snapshot();
    const Layer& shown = cfg.layers[layer];
    buildHeader(cfg);
    buildBrowserActions();
    buildLayerStrip(shown);
    buildEnvelopeSelection(shown);
    buildMotion(cfg);
    buildGlobals();
    buildFilter(shown);
    buildDelay(shown);
    buildKeyboardOctave();

    updating = false;
    graph->layer = layer;
    graph->line = line;
    graph->envelope = envelope;
    graph->dragging = false;
    graph->refreshValues();
    graph->repaint();
    stepEditor->repaint();
    curve->repaint();
    surface.repaint();
    followHeader();
    followState();
}

void Editor::editLayer(std::function<void(Layer&)> change)
{
    processor.edit([this, &change](Config& c) { change(c.layers[layer]); });
}

void Editor::buildHeader(const Config& cfg)
{
    for (int i = 0; i < 4; ++i) layerButtons[i] = &layerButton(i, cfg.layers[i]);
    button("SAVE", 1020, 79, 90, false, [this] { file(savePerformance); });
    button("LOAD", 1120, 79, 90, false, [this] { file(loadPerformance); });
    button("DEMO", 1220, 79, 90, false, [this] {
        processor.demo();
        triggerAsyncUpdate();
    });
    button("PANIC", 1320, 79, 100, false, [this] { processor.resetRequest = true; });

    // The name row: the browser's list a step at a time, and undo and redo.
    button("<", 20, 113, 30, false, [this] { stepPreset(-1); }).setSize(30, 26);
    button(">", 54, 113, 30, false, [this] { stepPreset(1); }).setSize(30, 26);
    undoButton = &button("UNDO", 832, 113, 76, false, [this] { undo(); });
    redoButton = &button("REDO", 914, 113, 76, false, [this] { redo(); });
    undoButton->setSize(76, 26);
    redoButton->setSize(76, 26);
}

// A layer's tone edited away from its factory tone, or back, marks its button.
void Editor::followLayerTitles()
{
    const Config cfg = processor.snapshot();
    for (int i = 0; i < 4; ++i) {
        auto* shown = layerButtons[i].getComponent();
        if (shown == nullptr) continue;
        const juce::String now = layerLabel(i, cfg.layers[i]);
        if (shown->getButtonText() == now) continue;
        shown->setButtonText(now);
        shown->setComponentID("button:" + now);
    }
}

void Editor::followUndoButtons()
{
    if (undoButton != nullptr) undoButton->setEnabled(processor.canUndo());
    if (redoButton != nullptr) redoButton->setEnabled(processor.canRedo());
}

void Editor::undo()
{
    edits.quietly([this] { processor.undo(); });
    triggerAsyncUpdate();
}

void Editor::redo()
{
    edits.quietly([this] { processor.redo(); });
    triggerAsyncUpdate();
}

void Editor::buildBrowserActions()
{
    button("SAVE PRESET", 20, 561, 145, false, [this] { askPresetName(); });
    button("INIT", 175, 561, 95, false, [this] {
        processor.initPerformance();
        bank.deselectAllRows();
        processor.markLoaded("INIT - empty preset");
        triggerAsyncUpdate();
    });
    button("RND WAVES", 20, 601, 120, false, [this] {
        processor.randomize(layer, true, false);
        triggerAsyncUpdate();
    });
    button("RND FX", 150, 601, 120, false, [this] {
        processor.randomize(layer, false, true);
        triggerAsyncUpdate();
    });
    button("UNDO RANDOM", 20, 633, 250, false, [this] {
        processor.undoRandom();
        triggerAsyncUpdate();
    }).setSize(250, 24);
}

void Editor::buildLayerStrip(const Layer& shown)
{
    text("CZ SOUND / LAYER " + juce::String::charToString(static_cast<juce::juce_wchar>('A' + layer)), 300, 141, 420, 20);
    button("ON", 730, 140, 65, shown.enabled != 0, [this] {
        editLayer([](Layer& l) { l.enabled = l.enabled ? 0 : 1; });
        triggerAsyncUpdate();
    });
    button("SOLO", 803, 140, 65, shown.solo != 0, [this] {
        editLayer([](Layer& l) { l.solo = l.solo ? 0 : 1; });
        triggerAsyncUpdate();
    });
    button("Import", 877, 140, 55, false, [this] { file(importLayerSound); });
    button("Export", 938, 140, 55, false, [this] { file(exportLayerSound); });

    // Cycle 1 offers "Single wave" too: the line then has no second wave.
    const juce::StringArray waves = numbered("CZ wave ", 8);
    juce::StringArray secondWaves = waves;
    secondWaves.add("Single wave");
    for (int wave = 0; wave < 4; ++wave) {
        const int l = wave / 2, cycle = wave % 2;
        pick("Line " + juce::String(l + 1) + " wave " + juce::String(cycle + 1), cycle == 0 ? waves : secondWaves,
             cz_wave_get(&shown.patch, static_cast<unsigned>(l), static_cast<unsigned>(cycle)), 300 + 174 * wave, 174, 163,
             [this, l, cycle](int index) {
                 editLayer([=](Layer& layer) {
                     cz_wave_set(&layer.patch, static_cast<unsigned>(l), static_cast<unsigned>(cycle), static_cast<unsigned>(index));
                 });
                 curve->repaint();
             });
    }

    knob("Level", Processor::id(layer, "volume"), 300, 290, 108, true);
    knob("Pan", Processor::id(layer, "pan"), 420, 290, 108, true);
    knob("Line balance", Processor::id(layer, "balance"), 540, 290, 108, true);
    knob("Transpose", Processor::id(layer, "transpose"), 660, 290, 108, true);
    const int octave = juce::jlimit(0, 4, static_cast<int>(std::round(shown.transpose / 12.0f)) + 2);
    layerOctave = &pick("Layer octave", {"-2", "-1", "0", "+1", "+2"}, octave, 797, 348, 190, [this](int index) { setLayerOctave(index); });
    transpose = processor.parameters.getRawParameterValue(Processor::id(layer, "transpose"));
    pick("CZ line routing", {"Line 1", "Line 2", "Line 1 + 1", "Line 1 + 2"}, shown.patch.line_octave & 3, 797, 295, 190,
         [this](int index) {
             editLayer([index](Layer& l) { l.patch.line_octave = static_cast<uint8_t>((l.patch.line_octave & ~3) | index); });
         });
}

// Whole octaves of the transposition; the semitones within the octave stay.
// The timer keeps the list in step with the parameter, so nothing rebuilds.
void Editor::setLayerOctave(int index)
{
    const juce::String id = Processor::id(layer, "transpose");
    const float t = processor.param(id);
    const float r = t - 12.0f * std::round(t / 12.0f);
    processor.setParam(id, juce::jlimit(-24.0f, 24.0f, static_cast<float>(index - 2) * 12.0f + r));
}

void Editor::buildEnvelopeSelection(const Layer& shown)
{
    // The stage lists edit the envelope they show.
    const unsigned l = static_cast<unsigned>(line), e = static_cast<unsigned>(envelope);
    pick("Envelope", {"DCA amplitude", "DCW timbre", "DCO pitch"}, envelope, 300, 399, 190, [this](int index) {
        envelope = index;
        triggerAsyncUpdate();
    });
    pick("Line", {"Line 1", "Line 2"}, line, 510, 399, 110, [this](int index) {
        line = index;
        triggerAsyncUpdate();
        curve->repaint();
    });
    pick("End stage", numbered("", 8), cz_env_end(&shown.patch, l, e), 640, 399, 100, [this, l, e](int index) {
        editLayer([=](Layer& layer) { cz_env_end_set(&layer.patch, l, e, static_cast<unsigned>(index)); });
        graph->refreshValues();
        graph->repaint();
    });
    juce::StringArray sustain{"None"};
    sustain.addArray(numbered("", 8));
    // "None", then the steps: the step's index is one below its item's.
    pick("Sustain stage", sustain, cz_env_sustain_step(&shown.patch, l, e) + 1, 760, 399, 110, [this, l, e](int index) {
        editLayer([=](Layer& layer) { cz_env_sustain_set(&layer.patch, l, e, index - 1); });
        graph->refreshValues();
        graph->repaint();
    });
}

} // namespace orbek::nesko
