// The browser column: the search box, the source and category lists and the
// list of entries, with the editor as the list's model. Selecting an entry
// loads it at once into the performance or the selected layer.
#include "editor/Editor.h"

#include "core/cz_bank.h"
#include "editor/PresetFiles.h"
#include "model/Categories.h"
#include "model/Performances.h"

namespace orbek::nesko {

namespace {

enum Source { czSounds, fourLayers, myPresets, mySounds };

const char* const initRowText = "INIT - empty preset";
constexpr int initRow = -1;        // the INIT row's entry under "4 layers"
constexpr int initCategory = 8;    // "INIT" under "4 layers"

// The categories after "All", by source: the factory tones' categories; the
// performances' seven and the INIT row's own; the user's presets' categories.
juce::StringArray categoriesOf(int source)
{
    juce::StringArray categories = presetCategoryNames();
    switch (source) {
    case czSounds: return {"Drums", "Synths", "Keys", "Mallets", "Strings", "Bass", "Winds", "Effects"};
    case fourLayers: categories.set(categories.size() - 1, "INIT"); return categories;
    case myPresets: return categories;
    default: return {};
    }
}

juce::String toneName(int index) { return juce::String::fromUTF8(cz_bank_names[index]); }

} // namespace

void Editor::wireBrowser()
{
    surface.addAndMakeVisible(search);
    surface.addAndMakeVisible(bank);
    surface.addAndMakeVisible(source);
    surface.addAndMakeVisible(category);
    source.addItemList({"CZ sounds", "4 layers", "My presets", "My sounds"}, 1);
    source.setSelectedId(1, juce::dontSendNotification);
    source.onChange = [this] { updateBrowserCategories(); };
    category.onChange = [this] { filter(); };
    updateBrowserCategories();
}

void Editor::styleBrowser()
{
    search.setTextToShowWhenEmpty("Search sounds or presets", blue);
    search.setColour(juce::TextEditor::backgroundColourId, lcd);
    search.setColour(juce::TextEditor::textColourId, ink);
    search.onTextChange = [this] { filter(); };
    for (auto* list : {&source, &category}) {
        list->setColour(juce::ComboBox::backgroundColourId, lcd);
        list->setColour(juce::ComboBox::textColourId, ink);
    }
    bank.setRowHeight(24);
    bank.setColour(juce::ListBox::backgroundColourId, lcd);
    bank.setColour(juce::ListBox::textColourId, ink);
}

int Editor::sourceIndex() const { return source.getSelectedItemIndex(); }

// A change of source starts again at "All" but keeps the search text.
void Editor::updateBrowserCategories()
{
    category.clear(juce::dontSendNotification);
    category.addItem("All", 1);
    category.addItemList(categoriesOf(sourceIndex()), 2);
    category.setSelectedId(1, juce::dontSendNotification);
    filter();
}

void Editor::filter()
{
    // Deselecting loads nothing while `updating` is set.
    const juce::ScopedValueSetter<bool> quiet(updating, true);
    bank.deselectAllRows();
    rows.clear();
    files.clear();

    const juce::String q = search.getText().trim();
    auto matches = [&q](const juce::String& name) { return q.isEmpty() || name.containsIgnoreCase(q); };
    const int c = category.getSelectedItemIndex();

    switch (sourceIndex()) {
    case czSounds:
        for (int i = 0; i < static_cast<int>(cz_bank_count); ++i)
            if ((c == 0 || c == category_for_program[i]) && matches(toneName(i))) rows.push_back(i);
        break;
    case fourLayers:
        if ((c == 0 || c == initCategory) && matches(initRowText)) rows.push_back(initRow);
        for (int i = 0; i < performanceCount; ++i)
            if ((c == 0 || c == performanceBank[i].category + 1) && matches(performanceBank[i].name)) rows.push_back(i);
        break;
    case myPresets:
    case mySounds: {
        const bool presets = sourceIndex() == myPresets;
        const juce::String extension = presets ? "orbeknesko" : "orbeksound";
        files = findUserFiles(userFolder(), "*." + extension);
        for (const auto& path : extraPresetPaths) {
            // Paths that are no longer files, or belong to the other source, stay listed in the settings.
            const juce::File extra(juce::File::isAbsolutePath(path) ? path : juce::String());
            if (extra.existsAsFile() && extra.hasFileExtension(extension) && !files.contains(extra)) files.add(extra);
        }
        sortNaturally(files);
        for (int i = 0; i < files.size(); ++i)
            if (matches(files[i].getFileNameWithoutExtension()) && (!presets || c <= 0 || presetCategory(files[i]) == c))
                rows.push_back(i);
        break;
    }
    default: break;
    }
    bank.updateContent();
    bank.repaint();
}

int Editor::getNumRows() { return static_cast<int>(rows.size()); }

juce::String Editor::rowText(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows.size())) return {};
    const int entry = rows[static_cast<std::size_t>(row)];
    switch (sourceIndex()) {
    case czSounds: return juce::String(entry + 1) + "  " + toneName(entry);
    case fourLayers: return entry == initRow ? juce::String(initRowText) : juce::String(entry + 1) + "  " + performanceBank[entry].name;
    default: return files[entry].getFileNameWithoutExtension();
    }
}

void Editor::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    if (selected) g.fillAll(blue);
    g.setColour(selected ? juce::Colours::white : ink);
    g.setFont(font(12.0f));
    g.drawFittedText(rowText(row), 5, 0, width - 10, height, juce::Justification::centredLeft, 1);
}

void Editor::selectedRowsChanged(int row)
{
    if (row < 0 || updating || row >= static_cast<int>(rows.size())) return;
    edits.act([this, row] { loadEntry(rows[static_cast<std::size_t>(row)]); });
    triggerAsyncUpdate();
}

// The list selects a row once; a click on the row that is selected already
// loads it again, without a question, once the name row shows it changed or
// shows something else.
void Editor::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    if (row < 0 || updating || row >= static_cast<int>(rows.size()) || !bank.isRowSelected(row)) return;
    const int entry = rows[static_cast<std::size_t>(row)];
    if (!processor.modified() && processor.loadedTitle() == entryTitle(entry)) return;
    edits.act([this, entry] { loadEntry(entry); });
    triggerAsyncUpdate();
}

// The next or previous row of the list as it is filtered now, round at the ends.
void Editor::stepPreset(int direction)
{
    const int count = getNumRows();
    if (count == 0) return;
    const int selected = bank.getSelectedRow();
    const int next = selected < 0 ? (direction > 0 ? 0 : count - 1) : (selected + direction + count) % count;
    bank.selectRow(next);
}

juce::String Editor::entryTitle(int entry) const
{
    switch (sourceIndex()) {
    case czSounds: return "CZ sound: " + toneName(entry);
    case fourLayers: return performanceName(entry);
    default: return files[entry].getFileNameWithoutExtension();
    }
}

// Loads one entry of the current source into the performance or, for single
// tones, into the layer selected now.
void Editor::loadEntry(int entry)
{
    switch (sourceIndex()) {
    case czSounds:
        processor.factory(layer, entry);
        processor.markLoaded(entryTitle(entry), layer);
        break;
    case fourLayers:
        if (entry == initRow) processor.initPerformance();
        else processor.factoryPerformance(entry);
        break;
    default: {
        const juce::File& chosen = files.getReference(entry);
        const bool presets = sourceIndex() == myPresets;
        if (!(presets ? processor.load(chosen) : processor.importSound(layer, chosen)))
            processor.markLoaded("Could not load this preset.", Processor::nothingToCompare);
        else if (!presets)
            processor.markLoaded(entryTitle(entry), layer);
        break;
    }
    }
}

} // namespace orbek::nesko
