// The panel's four file dialogs (save and load a performance, import and
// export a layer's sound) and what happens with the file chosen.
#include "editor/Editor.h"

#include "editor/PresetFiles.h"

namespace orbek::nesko {

namespace {

const char* const presetExtension = ".orbeknesko";
const char* const soundExtension = ".orbeksound";

} // namespace

juce::File Editor::userFolder() const { return documents.getChildFile("Orbek Nesko"); }

Editor::FileDialog Editor::fileDialog(int action)
{
    const bool performance = action == savePerformance || action == loadPerformance;
    const juce::File folder = userFolder().getChildFile(performance ? "Presets" : "Sounds");
    folder.createDirectory();   // a folder that cannot be made shows up as an empty dialog
    const int open = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    const int save = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;
    switch (action) {
    case savePerformance:
        return {"Save complete performance",
                folder.getChildFile(juce::File::createLegalFileName(processor.performanceName()) + presetExtension),
                "*.orbeknesko", save};
    case loadPerformance: return {"Load performance", folder, "*.orbeknesko", open};
    case importLayerSound: return {"Import CZ sound", folder, "*.orbeksound;*.syx", open};
    default: {
        // The tone's own name, as its layer button shows it.
        const juce::String tone = layerName(processor.snapshot().layers[juce::jlimit(0, 3, layer)]);
        return {"Export CZ sound", folder.getChildFile(juce::File::createLegalFileName(tone) + soundExtension), "*.orbeksound", save};
    }
    }
}

void Editor::file(int action)
{
    if (action < savePerformance || action > exportLayerSound) return;
    const FileDialog dialog = fileDialog(action);
    // Where JUCE draws the dialog itself, it opens inside the window and in its look.
    chooser = std::make_unique<juce::FileChooser>(dialog.title, dialog.start, dialog.patterns, true, false, this);
    // An import or export goes to the layer selected when the dialog opened.
    chooser->launchAsync(dialog.flags, [editor = juce::Component::SafePointer<Editor>(this), action,
                                        shownLayer = layer](const juce::FileChooser& done) {
        if (editor != nullptr) editor->fileChosen(action, shownLayer, done.getResult());
    });
    // The dialog box takes its background before it joins the window; it gets the panel's.
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*>(child)) box->setBackgroundColour(paper);
}

void Editor::fileChosen(int action, int forLayer, const juce::File& chosen)
{
    if (chosen == juce::File()) return;
    juce::File target = chosen;
    if (action == savePerformance && !target.hasFileExtension(presetExtension)) target = target.withFileExtension(presetExtension);
    if (action == exportLayerSound && !target.hasFileExtension(soundExtension)) target = target.withFileExtension(soundExtension);

    bool done = false;
    switch (action) {
    case savePerformance: done = processor.save(target); break;
    case loadPerformance: edits.act([&] { done = processor.load(target); }); break;
    case importLayerSound: edits.act([&] { done = processor.importSound(forLayer, target); }); break;
    case exportLayerSound: done = processor.exportSound(forLayer, target); break;
    default: return;
    }

    if (done && (action == savePerformance || action == exportLayerSound)) showSaved(target, action == savePerformance ? 2 : 3);
    const bool single = action == importLayerSound || action == exportLayerSound;
    if (done) processor.markLoaded("Done: " + target.getFileName(), single ? forLayer : Processor::wholePerformance);
    else processor.markLoaded("Could not read or write this file.", Processor::nothingToCompare);
    triggerAsyncUpdate();
}

// The browser shows a file just saved at once, wherever it was saved.
void Editor::showSaved(const juce::File& saved, int inSource)
{
    if (!saved.isAChildOf(userFolder())) rememberPreset(saved);
    search.setText({}, false);
    source.setSelectedItemIndex(inSource, juce::dontSendNotification);
    updateBrowserCategories();
}

// --- "SAVE PRESET" ----------------------------------------------------------

void Editor::askPresetName()
{
    const juce::StringArray categories = presetCategoryNames();
    const int current = processor.performanceCategory();
    asking = std::make_unique<juce::AlertWindow>("Save preset", "Name and category of the preset in your presets folder.",
                                                 juce::MessageBoxIconType::NoIcon, this);
    asking->addTextEditor("name", processor.performanceName(), "Name");
    asking->addComboBox("category", categories, "Category");
    // Categories 0-6 are the list's first seven entries; none is the last, "User".
    asking->getComboBoxComponent("category")->setSelectedItemIndex(current >= 0 && current < 7 ? current : 7,
                                                                   juce::dontSendNotification);
    asking->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    asking->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    asking->setComponentID("ui:save preset");
    asking->enterModalState(true, juce::ModalCallbackFunction::create([editor = juce::Component::SafePointer<Editor>(this)](int result) {
                                if (editor == nullptr || editor->asking == nullptr) return;
                                const juce::String name = editor->asking->getTextEditorContents("name").trim();
                                const int index = editor->asking->getComboBoxComponent("category")->getSelectedItemIndex();
                                editor->asking.reset();
                                if (result == 1) editor->savePreset(name, index < 7 ? index : -1);
                            }),
                            false);
}

void Editor::savePreset(const juce::String& name, int newCategory)
{
    const juce::String legal = juce::File::createLegalFileName(name);
    if (legal.isEmpty()) return;
    const juce::File target = userFolder().getChildFile("Presets").getChildFile(legal + presetExtension);
    // Saving the preset shown under its own name replaces it; any other one of that name is asked about.
    if (!target.existsAsFile() || legal == juce::File::createLegalFileName(processor.performanceName())) {
        writePreset(target, newCategory);
        return;
    }
    asking = std::make_unique<juce::AlertWindow>("Replace preset", "A preset named \"" + legal + "\" exists. Replace it?",
                                                 juce::MessageBoxIconType::QuestionIcon, this);
    asking->addButton("Replace", 1, juce::KeyPress(juce::KeyPress::returnKey));
    asking->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    asking->setComponentID("ui:replace preset");
    asking->enterModalState(true, juce::ModalCallbackFunction::create([editor = juce::Component::SafePointer<Editor>(this), target, newCategory](int result) {
                                if (editor == nullptr) return;
                                editor->asking.reset();
                                if (result == 1) editor->writePreset(target, newCategory);
                            }),
                            false);
}

void Editor::writePreset(const juce::File& file, int newCategory)
{
    file.getParentDirectory().createDirectory();
    if (!processor.save(file, newCategory)) {
        processor.markLoaded("Could not read or write this file.", Processor::nothingToCompare);
    } else {
        showSaved(file, 2);
        // The list shows the new preset selected, as if it had been loaded from there.
        const juce::ScopedValueSetter<bool> quiet(updating, true);
        for (int row = 0; row < getNumRows(); ++row)
            if (files[rows[static_cast<std::size_t>(row)]] == file) bank.selectRow(row);
    }
    triggerAsyncUpdate();
}

} // namespace orbek::nesko
