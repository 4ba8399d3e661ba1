// The settings file: what a new editor reads, what it writes, and when the
// project's own window wins.
#include "editor_fixture.h"

#include <map>

using namespace zandrimo::test;

namespace {

// Reading and writing share these options, so both use the same format. No name or folder is set
// because the callers pass the file itself.
juce::PropertiesFile::Options xmlOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// Keys already in the file stay, as it is loaded before the new values are set. Saving here makes
// a failed write visible before an editor reads the file. A failed ASSERT leaves only this helper,
// not the calling test.
void writeSettings(const juce::File& file, const std::map<juce::String, juce::String>& values)
{
    juce::PropertiesFile settings(file, xmlOptions());
    for (const auto& [key, value] : values) settings.setValue(key, value);
    ASSERT_TRUE(settings.save());
}

// Opens the file anew on each call, so it sees what is on disk. The default text tells a key that
// is absent from one that is stored empty.
juce::String readSetting(const juce::File& file, const juce::String& key)
{
    juce::PropertiesFile settings(file, xmlOptions());
    return settings.getValue(key, "<missing>");
}

} // namespace

TEST_F(EditorFixture, ANewInstanceReadsTheWindowFromTheSettingsFile)
{
    struct Case {
        const char* name;
        std::map<juce::String, juce::String> file;   // empty: no file at all
        const char* corrupt;                          // written as the file instead, when set
        int width, height;                            // asked of the window rule
        float zoom;
        int octave;
    };
    // Keys are judged one by one: a zoom of 3 is dropped to 0, while the width and height beside
    // it still count. An octave out of range is instead moved to the nearest limit, so 12 becomes
    // 7 and -9 becomes -1.
    const Case cases[] = {
        {"missing file", {}, nullptr, 0, 0, 0.0f, 2},
        {"corrupt file", {}, "<PROPERTIES><VALUE name=\"width\" val=", 0, 0, 0.0f, 2},
        {"not a settings file", {}, "\x01\x02 binary junk", 0, 0, 0.0f, 2},
        {"all keys", {{"width", "1000"}, {"height", "700"}, {"zoom", "1.25"}, {"keyboardOctave", "4"}}, nullptr, 1000, 700, 1.25f, 4},
        {"zoom too large", {{"width", "1000"}, {"height", "700"}, {"zoom", "3"}}, nullptr, 1000, 700, 0.0f, 2},
        {"zoom too small", {{"zoom", "0.4"}}, nullptr, 0, 0, 0.0f, 2},
        {"zoom not a number", {{"zoom", "nan"}}, nullptr, 0, 0, 0.0f, 2},
        {"zoom infinite", {{"zoom", "inf"}}, nullptr, 0, 0, 0.0f, 2},
        {"smallest zoom", {{"zoom", "0.5"}}, nullptr, 0, 0, 0.5f, 2},
        {"octave above", {{"keyboardOctave", "12"}}, nullptr, 0, 0, 0.0f, 7},
        {"octave below", {{"keyboardOctave", "-9"}}, nullptr, 0, 0, 0.0f, -1},
        {"window too small", {{"width", "100"}, {"height", "50"}}, nullptr, 100, 50, 0.0f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleted first so that no keys from the previous case remain.
        temp.settings().deleteFile();
        if (c.corrupt != nullptr)
            temp.settings().replaceWithText(c.corrupt);
        else if (!c.file.empty())
            writeSettings(temp.settings(), c.file);
        // The window values live in the processor, so each case needs a new one to read the file
        // afresh. The old one can go because the editor was closed at the end of the previous
        // case.
        processor = std::make_unique<Processor>();
        open();
        EXPECT_FLOAT_EQ(processor->uiZoom, c.zoom);
        EXPECT_EQ(processor->uiKeyboardOctave, c.octave);
        EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()),
                  Editor::windowForDisplay(displayHere(), {c.width, c.height}));
        close();
    }
}

TEST_F(EditorFixture, ClosingWritesTheWindowKeysForTheNextInstance)
{
    // Starts from an unreadable file, so closing has to replace it with a valid one.
    temp.settings().replaceWithText("corrupt");
    open();
    editor->setSize(1100, 800);
    editor->setInterfaceScale(1.25f);
    editor->setKeyboardOctave(3);
    close();
    EXPECT_EQ(readSetting(temp.settings(), "width"), "1100");
    EXPECT_EQ(readSetting(temp.settings(), "height"), "800");
    // Compared as a number, so the test does not depend on how the zoom is written as text.
    EXPECT_EQ(readSetting(temp.settings(), "zoom").getDoubleValue(), 1.25);
    EXPECT_EQ(readSetting(temp.settings(), "keyboardOctave"), "3");

    // A new processor holds none of the values set above, so what the second editor shows must
    // come from the file.
    processor = std::make_unique<Processor>();
    open();
    EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()), juce::Point<int>(1100, 800));
    EXPECT_FLOAT_EQ(processor->uiZoom, 1.25f);
    EXPECT_EQ(processor->uiKeyboardOctave, 3);
    EXPECT_EQ(part<juce::ComboBox>("ui:zoom").getSelectedId(), 125);
    EXPECT_TRUE(status().startsWith("125%"));
}

TEST_F(EditorFixture, AProjectsStoredWindowWinsOverTheSettingsFile)
{
    writeSettings(temp.settings(), {{"width", "1500"}, {"height", "900"}, {"zoom", "0.75"}, {"keyboardOctave", "6"}});
    // Set before the editor opens, as that is when the project's window and the file are weighed
    // against each other. All four values differ from the file's.
    processor->uiWidth = 1000;
    processor->uiHeight = 720;
    processor->uiZoom = 1.5f;
    processor->uiKeyboardOctave = 1;
    open();
    EXPECT_EQ(juce::Point<int>(editor->getWidth(), editor->getHeight()), juce::Point<int>(1000, 720));
    EXPECT_FLOAT_EQ(processor->uiZoom, 1.5f);
    EXPECT_EQ(processor->uiKeyboardOctave, 1);
    auto& keyboard = part<juce::MidiKeyboardComponent>("ui:keyboard");
    // The keyboard starts at 12 * (octave + 1), so octave 1 gives note 24.
    EXPECT_EQ(keyboard.getRangeStart(), 24);
    close();
    // The file now holds the window the user last had: the project's.
    EXPECT_EQ(readSetting(temp.settings(), "width"), "1000");
    EXPECT_EQ(readSetting(temp.settings(), "keyboardOctave"), "1");
}

TEST_F(EditorFixture, ExtraPresetPathsAreReadAlwaysAndStoredOneAPerLine)
{
    writeSettings(temp.settings(), {{"extraPresetPaths", "/a/One.orbeknesko\n/b/Two.orbeksound"}});
    processor->uiWidth = 1000;   // a project window: the window keys are not read, the paths still are
    processor->uiHeight = 720;
    open();
    editor->rememberPreset(juce::File("/c/Three.orbeknesko"));
    // This path is already in the list, so it must neither be added again nor move behind the new
    // one.
    editor->rememberPreset(juce::File("/a/One.orbeknesko"));
    close();
    EXPECT_EQ(readSetting(temp.settings(), "extraPresetPaths"), "/a/One.orbeknesko\n/b/Two.orbeksound\n/c/Three.orbeknesko");
}

TEST_F(EditorFixture, TheHostsEditorUsesTheDefaultSettingsFile)
{
    // Home is a temporary folder for this binary (home_guard.cpp).
    juce::PropertiesFile::Options options;
    // These names must match the ones the editor uses, or the test would look at a different file.
    options.applicationName = "Zandrimo TQ Window";
    options.filenameSuffix = "settings";
    options.folderName = "Tovra Instruments";
    options.osxLibrarySubFolder = "Application Support";
    const juce::File expected = options.getDefaultFile();
    // Both checks must be ASSERTs and come before the delete: if home is not the temporary folder,
    // the test ends here and no real settings file is removed.
    ASSERT_TRUE(expected.isAChildOf(juce::File::getSpecialLocation(juce::File::userHomeDirectory)));
    ASSERT_TRUE(juce::File::getSpecialLocation(juce::File::userHomeDirectory).getFileName().startsWith("zandrimo-home"));
    expected.deleteFile();

    std::unique_ptr<juce::AudioProcessorEditor> hosted(processor->createEditor());
    ASSERT_NE(dynamic_cast<Editor*>(hosted.get()), nullptr);
    hosted->setSize(1111, 777);
    // Destroying the editor is what writes the file, so this must come before the read.
    hosted.reset();
    EXPECT_EQ(readSetting(expected, "width"), "1111");
}
