// The panel's four file dialogs (save and load a performance, import and
// export a layer's sound) and what happens with the file chosen.
#include "editor/Editor.h"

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
    case loadPerformance: done = processor.load(target); break;
    case importLayerSound: done = processor.importSound(forLayer, target); break;
    case exportLayerSound: done = processor.exportSound(forLayer, target); break;
    default: return;
    }

    if (done && (action == savePerformance || action == exportLayerSound)) {
        // The browser shows the new file at once, wherever it was saved.
        if (!target.isAChildOf(userFolder())) rememberPreset(target);
        search.setText({}, false);
        source.setSelectedItemIndex(action == savePerformance ? 2 : 3, juce::dontSendNotification);
        updateBrowserCategories();
    }
    presetName = done ? "Done: " + target.getFileName() : juce::String("Could not read or write this file.");
    triggerAsyncUpdate();
}

} // namespace orbek::nesko
