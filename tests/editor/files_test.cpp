// The panel's file dialogs: where each starts, and what its completion does
// with a chosen file or a cancelled dialog. The dialogs themselves cannot be
// driven headless; the tests hand the completion the file a user would pick.
#include "editor_fixture.h"

#include "core/cz_bank.h"
#include "tests/support/same_config.h"

using namespace zandrimo::test;

namespace {

// Handed to fileDialog and fileChosen as plain ints, so the order counts: save is 0, load 1,
// import 2 and exportSound 3.
enum { save, load, import, exportSound };

struct FilesFixture : EditorFixture {
    // The folders a dialog lets the user pick exist.
    void SetUp() override
    {
        open();
        outside().createDirectory();
        user().getChildFile("Presets").createDirectory();
    }
    juce::File user() const { return temp.documents().getChildFile("Orbek Nesko"); }
    juce::File outside() const { return temp.path().getChildFile("Elsewhere"); }
    juce::String shownName() { return EditorInspector::presetName(*editor); }
    juce::StringArray rows() { return EditorInspector::rows(*editor); }
    // The file name an export proposes for a layer: its tone's factory name.
    juce::String toneFile(int layer)
    {
        // The name comes from the layer's program number, not from its patch. createLegalFileName
        // drops the characters a file name cannot hold, and the extension is added afterwards.
        const int program = processor->snapshot().layers[layer].program;
        return juce::File::createLegalFileName(juce::String::fromUTF8(cz_bank_names[program])) + ".orbeksound";
    }
};

} // namespace

TEST_F(FilesFixture, EachDialogStartsInItsFolderOfTheUserFolder)
{
    using Browser = juce::FileBrowserComponent;
    // The colon and the question mark cannot stand in a file name, so the save case below expects
    // the proposal "Night Drive".
    processor->applyPerformance(processor->snapshot(), "Night: Drive?", 2);
    struct Case {
        int action;
        const char* title;
        juce::File start;
        const char* patterns;
        int flags;
    };
    const int open = Browser::openMode | Browser::canSelectFiles;
    const int saving = Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting;
    const Case cases[] = {
        {save, "Save complete performance", user().getChildFile("Presets/Night Drive.orbeknesko"), "*.orbeknesko", saving},
        {load, "Load performance", user().getChildFile("Presets"), "*.orbeknesko", open},
        {import, "Import CZ sound", user().getChildFile("Sounds"), "*.orbeksound;*.syx", open},
        {exportSound, "Export CZ sound", user().getChildFile("Sounds/INIT.orbeksound"), "*.orbeksound", saving},   // a new instance holds INIT
    };
    for (const auto& c : cases) {
        // SetUp made the Presets folder. Deleting the whole user folder before each case means
        // that any folder found after the call was made by fileDialog itself.
        user().deleteRecursively();
        const auto dialog = editor->fileDialog(c.action);
        EXPECT_EQ(dialog.title, c.title);
        EXPECT_EQ(dialog.start, c.start) << c.title;
        EXPECT_EQ(dialog.patterns, c.patterns) << c.title;
        EXPECT_EQ(dialog.flags, c.flags) << c.title;
        EXPECT_TRUE(c.start.getParentDirectory().isDirectory() || c.start.isDirectory()) << c.title << ": made";
    }
}

TEST_F(FilesFixture, ExportProposesTheSelectedLayersToneName)
{
    const juce::File sounds = user().getChildFile("Sounds");
    // A tone whose name holds characters a file name cannot.
    int odd = -1;
    // Finds the first factory name with such a character; the loop ends once odd is set. If there
    // is none, odd stays -1 and layer 3 is left as initPerformance made it.
    for (int i = 0; i < static_cast<int>(cz_bank_count) && odd < 0; ++i)
        if (juce::String::fromUTF8(cz_bank_names[i]).containsAnyOf("/:?*\\\"<>|")) odd = i;
    processor->initPerformance();
    processor->factory(2, 77);
    if (odd >= 0) processor->factory(3, odd);
    for (const int layer : {0, 2, 3}) {
        // The layer is set without a rebuild, so fileDialog has to read the selection at the
        // moment it is called.
        editor->layer = layer;
        const juce::File start = editor->fileDialog(exportSound).start;
        EXPECT_EQ(start.getParentDirectory(), sounds);
        // Layer 0 never gets a factory tone here, and layer 3 gets one only if an odd name was
        // found. Both then propose INIT; layer 2 always proposes the name of program 77.
        const bool init = layer == 0 || (layer == 3 && odd < 0);
        EXPECT_EQ(start.getFileName(), init ? "INIT.orbeksound" : toneFile(layer)) << layer;
        EXPECT_FALSE(start.getFileNameWithoutExtension().isEmpty());
    }
}

TEST_F(FilesFixture, CancellingADialogChangesNothing)
{
    processor->factoryPerformance(30);
    editor->rebuild();
    const Config before = processor->snapshot();
    const juce::String nameBefore = shownName();
    const auto settingsBefore = temp.settings().loadFileAsString();
    for (const int action : {save, load, import, exportSound}) {
        // An empty File is what a JUCE file chooser reports when the user cancels, so the
        // completion has to test for it before it touches the tone, the shown name or the lists.
        editor->fileChosen(action, 1, juce::File());
        pump();
        EXPECT_TRUE(sameConfig(processor->snapshot(), before)) << action;
        EXPECT_EQ(shownName(), nameBefore) << action;
        EXPECT_TRUE(EditorInspector::extraPresetPaths(*editor).isEmpty()) << action;
        EXPECT_EQ(list("ui:source").getText(), "CZ sounds") << action;
    }
    // Counts files only, at any depth, so the empty Presets folder from SetUp does not matter. A
    // cancelled save or export must not leave even an empty file behind.
    EXPECT_EQ(user().findChildFiles(juce::File::findFiles, true).size(), 0);
}

TEST_F(FilesFixture, SavingElsewhereRemembersTheFileAndListsIt)
{
    processor->factoryPerformance(4);
    // A search text that does not match "MyPad" is set first. Unless saving clears it, the new
    // file would be filtered out of the list it was just added to.
    part<juce::TextEditor>("ui:search").setText("velvet", true);
    pump();
    // The name is given without an extension; the completion adds .orbeknesko. The folder lies
    // outside the user folder, so the file can only be listed later if its full path is
    // remembered.
    editor->fileChosen(save, 0, outside().getChildFile("MyPad"));
    const juce::File saved = outside().getChildFile("MyPad.orbeknesko");
    ASSERT_TRUE(saved.existsAsFile());
    EXPECT_EQ(EditorInspector::extraPresetPaths(*editor), juce::StringArray(saved.getFullPathName()));
    EXPECT_EQ(list("ui:source").getText(), "My presets");
    EXPECT_EQ(list("ui:category").getText(), "All");
    EXPECT_EQ(part<juce::TextEditor>("ui:search").getText(), "");
    EXPECT_EQ(shownName(), "Done: MyPad.orbeknesko");
    EXPECT_EQ(rows(), juce::StringArray("MyPad"));
    EXPECT_EQ(processor->performanceName(), "MyPad");

    // Saved in the user folder, a file is found there and needs no extra path.
    editor->fileChosen(save, 0, user().getChildFile("Presets/Other.orbeknesko"));
    EXPECT_EQ(rows(), juce::StringArray({"MyPad", "Other"}));
    EXPECT_EQ(EditorInspector::extraPresetPaths(*editor).size(), 1);

    // The next editor still lists it: the path is in the settings file.
    close();
    open();
    // The synchronous notification runs the list's change handler before the call returns, so the
    // rows read next already belong to the newly chosen source.
    list("ui:source").setSelectedItemIndex(2, juce::sendNotificationSync);
    EXPECT_EQ(rows(), juce::StringArray({"MyPad", "Other"}));
}

TEST_F(FilesFixture, ExportAndImportUseTheLayerSelectedWhenTheDialogOpened)
{
    // Layers 1 and 2 start with different programs, so the patch comparison at the end holds only
    // if both the export and the import reached the right layer.
    processor->factory(2, 11);
    processor->factory(1, 0);
    // The selected layer differs from the one passed in: 0 against 2 here, and 3 against 1 for the
    // import. If the completion used the current selection, the wrong tone would be written or
    // replaced.
    editor->layer = 0;
    editor->fileChosen(exportSound, 2, outside().getChildFile("Bell.txt"));
    const juce::File bell = outside().getChildFile("Bell.orbeksound");
    ASSERT_TRUE(bell.existsAsFile()) << "the extension is replaced";
    // The name stored in the file follows the chosen file name, not the factory name of program
    // 11.
    EXPECT_EQ(juce::parseXML(bell)->getStringAttribute("name"), "Bell");
    EXPECT_EQ(shownName(), "Done: Bell.orbeksound");
    EXPECT_EQ(list("ui:source").getText(), "My sounds");
    EXPECT_EQ(rows(), juce::StringArray("Bell"));

    editor->layer = 3;
    editor->fileChosen(import, 1, bell);
    const Config now = processor->snapshot();
    EXPECT_EQ(std::memcmp(&now.layers[1].patch, &now.layers[2].patch, sizeof(CzPatch)), 0);
    EXPECT_EQ(now.layers[1].program, 0) << "the layer keeps its program";
    EXPECT_EQ(shownName(), "Done: Bell.orbeksound");
}

TEST_F(FilesFixture, AFileThatCannotBeReadOrWrittenIsReported)
{
    const juce::File junk = outside().getChildFile("Junk.orbeknesko");
    junk.replaceWithText("not a performance");
    processor->factoryPerformance(8);
    const Config before = processor->snapshot();
    struct Case {
        int action;
        juce::File file;
    };
    // The first two cases fail on content and the third on a file that does not exist. The last
    // two name a folder that is never created, and saving must report that rather than create it.
    const Case cases[] = {
        {load, junk},
        {import, junk},
        {import, outside().getChildFile("Missing.syx")},
        {save, outside().getChildFile("No such folder/Pad")},
        {exportSound, outside().getChildFile("No such folder/Bell")},
    };
    for (const auto& c : cases) {
        editor->fileChosen(c.action, 0, c.file);
        EXPECT_EQ(shownName(), "Could not read or write this file.") << c.file.getFullPathName();
        // A failed load or import must leave the whole configuration as it was, with nothing half
        // applied. Since all cases share one snapshot, damage done by one would also show in those
        // after it.
        EXPECT_TRUE(sameConfig(processor->snapshot(), before)) << c.file.getFullPathName();
        EXPECT_EQ(list("ui:source").getText(), "CZ sounds");
    }
    EXPECT_TRUE(EditorInspector::extraPresetPaths(*editor).isEmpty());
}

TEST_F(FilesFixture, APerformanceSavedFromThePanelLoadsBackTheSame)
{
    processor->factoryPerformance(33);
    // Two parameters are set by id and three fields directly in the configuration, at the top
    // level, in a lane and in a delay, so the round trip covers more than the factory
    // performance's own values.
    processor->setParam("L1_cutoff", 1234.5f);
    processor->setParam("L2_d1time", 2.0f);
    processor->edit([](Config& c) {
        c.sync = 1;
        c.layers[3].lanes[4].values[17] = -0.75f;
        c.layers[2].delays[1].sync = 1;
    });
    editor->rebuild();
    const Config saved = processor->snapshot();
    editor->fileChosen(save, 0, user().getChildFile("Presets/Keeper"));
    // Saving has switched the list to the user's presets. The test stops here if Keeper is not the
    // only row, because row 0 is selected below and has to be this file.
    ASSERT_EQ(rows(), juce::StringArray("Keeper"));

    // Away, then back through the browser, then through the dialog.
    click("button:INIT");
    // INIT must really have changed something; otherwise the comparison after selecting the row
    // would hold even if nothing had been loaded.
    ASSERT_FALSE(sameConfig(processor->snapshot(), saved));
    part<juce::ListBox>("ui:bank").selectRow(0);
    EXPECT_TRUE(sameConfig(processor->snapshot(), saved));
    // Loading through the browser shows the plain name, while the dialog's completion further down
    // shows "Done:" and the file name.
    EXPECT_EQ(EditorInspector::presetName(*editor), "Keeper");
    click("button:DEMO");
    editor->fileChosen(load, 0, user().getChildFile("Presets/Keeper.orbeknesko"));
    EXPECT_TRUE(sameConfig(processor->snapshot(), saved));
    EXPECT_EQ(shownName(), "Done: Keeper.orbeknesko");
    pump();
    // The STOP button has to be there exactly when the loaded performance has run set, so the
    // panel must follow the file and not the state DEMO left.
    EXPECT_TRUE(has("button:STOP") == (saved.run != 0));
}
