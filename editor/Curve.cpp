// The wave curve: one cycle of the selected line's first wave, as the tone
// core previews it.
#include "editor/Editor.h"

#include "core/cz_edit.h"

namespace orbek::nesko {

void Editor::Curve::paint(juce::Graphics& g)
{
    g.fillAll(lcd);
    const CzPatch tone = editor->processor.snapshot().layers[juce::jlimit(0, 3, editor->layer)].patch;
    const int w = getWidth();
    if (w <= 0) return;
    const float h = static_cast<float>(getHeight());
    const auto line = static_cast<unsigned>(editor->line);

    // One preview sample per pixel column; a full-scale sample of +-4096 reaches 43 % of the height.
    trace.clear();
    trace.preallocateSpace(3 * w + 3);
    for (int i = 0; i < w; ++i) {
        const int sample = cz_wave_preview(&tone, line, 0, static_cast<unsigned>((2048 * i) / w));
        const float y = h / 2.0f - 0.43f * h * static_cast<float>(sample) / 4096.0f;
        if (i == 0)
            trace.startNewSubPath(0.0f, y);
        else
            trace.lineTo(static_cast<float>(i), y);
    }
    g.setColour(blue);
    g.strokePath(trace, juce::PathStrokeType(1.8f));
}

} // namespace orbek::nesko
