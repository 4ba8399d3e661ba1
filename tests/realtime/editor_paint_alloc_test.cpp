// The editor's timer repaints the step editor 20 times a second and the curve
// draws one point per pixel column: neither allocates per step or per column.
#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "editor/Editor.h"

using orbek::nesko::Editor;
using orbek::nesko::Processor;
using zandrimo::test::AllocationWatch;

namespace {

juce::Component& part(juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren()) {
        if (child->getComponentID() == id) return *child;
        for (auto* grandchild : child->getChildren())
            if (grandchild->getComponentID() == id) return *grandchild;
        if (child->getComponentID() == "ui:viewport") return part(*child, id);
    }
    for (auto* child : root.getChildren())
        if (child->getNumChildComponents() > 0) return part(*child, id);
    throw std::runtime_error(("no component " + id).toStdString());
}

// The software renderer, except that it does not rasterise glyphs: JUCE's
// rasteriser allocates for every glyph it fills, whoever asks for the text.
class RendererWithoutGlyphs : public juce::LowLevelGraphicsSoftwareRenderer {
public:
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
#if JUCE_MAJOR_VERSION >= 8
    void drawGlyphs(juce::Span<const uint16_t>, juce::Span<const juce::Point<float>>, const juce::AffineTransform&) override {}
#else
    void drawGlyph(int, const juce::AffineTransform&) override {}
#endif
};

// Allocations of one paint of `c` at its size, after a first paint has filled the caches.
std::size_t paintAllocations(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    RendererWithoutGlyphs renderer(image);
    juce::Graphics g(renderer);
    c.paint(g);
    AllocationWatch watch;
    c.paint(g);
    return watch.count();
}

} // namespace

TEST(EditorPaint, StepsAndColumnsAllocateNothingEach)
{
    const juce::File scratch = juce::File::createTempFile("paint");
    scratch.createDirectory();
    {
        Processor processor;
        Editor editor(processor, scratch.getChildFile("Window.settings"), scratch.getChildFile("Documents"));
        auto& steps = part(editor, "ui:steps");
        auto& curve = part(editor, "ui:curve");

        // A handful, not one or more for each of the 32 steps.
        EXPECT_LT(paintAllocations(steps), 8u);

        // The curve at four times the width takes no more allocations per column.
        const std::size_t narrow = paintAllocations(curve);
        curve.setSize(curve.getWidth() * 4, curve.getHeight());
        const std::size_t wide = paintAllocations(curve);
        EXPECT_LT(wide, narrow + 8) << narrow << " at 690 columns";
    }
    scratch.deleteRecursively();
}
