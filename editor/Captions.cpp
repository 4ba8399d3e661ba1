/*
 * Glyphs are positioned once around the origin in the constructor, and draw only shifts them to
 * the requested corner.
 */
#include "editor/Captions.h"

#include "editor/Look.h"

namespace orbek::nesko {

Captions::Captions(const juce::StringArray& texts, float fontHeight, juce::Rectangle<float> box,
                   juce::Justification justification)
{
    layouts.resize(static_cast<std::size_t>(texts.size()));
    for (int i = 0; i < texts.size(); ++i) {
        auto& layout = layouts[static_cast<std::size_t>(i)];
        // The same layout Graphics::drawText makes, kept instead of rebuilt.
        layout.addCurtailedLineOfText(font(fontHeight), texts[i], 0.0f, 0.0f, box.getWidth(), true);
        // The count comes from the layout, not the text, since curtailing to the box width can
        // drop characters.
        layout.justifyGlyphs(0, layout.getNumGlyphs(), 0.0f, 0.0f, box.getWidth(), box.getHeight(), justification);
    }
}

void Captions::draw(juce::Graphics& g, int index, juce::Point<float> corner) const
{
    // A default-constructed object has size 0, so every index returns here.
    if (index < 0 || index >= size()) return;
    layouts[static_cast<std::size_t>(index)].draw(g, juce::AffineTransform::translation(corner));
}

} // namespace orbek::nesko
