// The browser column's widgets on the surface and the list model behind them.
// The sources, categories and loading are filled in by the browser itself;
// until then the list shows no rows.
#include "editor/Editor.h"

namespace orbek::nesko {

void Editor::wireBrowser()
{
    surface.addAndMakeVisible(search);
    surface.addAndMakeVisible(bank);
    surface.addAndMakeVisible(source);
    surface.addAndMakeVisible(category);
    updateBrowserCategories();
}

void Editor::styleBrowser()
{
    search.setColour(juce::TextEditor::backgroundColourId, lcd);
    search.setColour(juce::TextEditor::textColourId, ink);
    bank.setRowHeight(24);
    bank.setColour(juce::ListBox::backgroundColourId, lcd);
    bank.setColour(juce::ListBox::textColourId, ink);
}

void Editor::updateBrowserCategories() { filter(); }

void Editor::filter()
{
    const juce::ScopedValueSetter<bool> quiet(updating, true);
    bank.deselectAllRows();
    rows.clear();
    files.clear();
    bank.updateContent();
    bank.repaint();
}

int Editor::getNumRows() { return static_cast<int>(rows.size()); }

void Editor::paintListBoxItem(int, juce::Graphics&, int, int, bool) {}

} // namespace orbek::nesko
