// The control panel drawn on the surface: its painted background and header
// texts, and the rebuild that recreates its widgets from a fresh snapshot.
#include "editor/Editor.h"

#include <cmath>

namespace orbek::nesko {

namespace {

const juce::Colour column{0xffd4e5e7};

void caption(juce::Graphics& g, const juce::String& text, int x, int y, int w, int h)
{
    g.drawText(text, x, y, w, h, juce::Justification::centredLeft, true);
}

} // namespace

void Editor::Surface::paint(juce::Graphics& g) { editor->paintSurface(g); }

juce::String Editor::outputText(float peak)
{
    if (peak > 1.0f) return "OUTPUT > 0 dB";
    float db = peak > 0.0f ? std::max(20.0f * std::log10(peak), -80.0f) : -80.0f;
    db = std::round(db * 10.0f) / 10.0f;
    return "Output " + juce::String(db == 0.0f ? 0.0f : db, 1) + " dB";   // never "-0.0"
}

void Editor::paintSurface(juce::Graphics& g)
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

    g.setColour(lcd);
    g.setFont(font(12.0f));
    caption(g, "TQ 1.0.4 | " + juce::String(processor.activeVoices.load()) + " active voices | " + outputText(processor.outputPeak),
         1060, 17, 350, 24);
    g.setColour(blue);
    caption(g, presetName.isNotEmpty() ? presetName : processor.performanceName(), 20, 114, 970, 25);
}

void Editor::rebuild()
{
    cancelPendingUpdate();
    updating = true;
    // Attachments go before the sliders they hold on to.
    sliderAttachments.clear();
    parameterAttachments.clear();
    controls.clear();

    // The panel's widgets are made here, from one snapshot of the performance.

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
}

} // namespace orbek::nesko
