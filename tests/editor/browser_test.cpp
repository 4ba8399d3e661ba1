// The preset browser: sources, categories and search over the factory tones,
// the factory performances and the user's files; loading by selection.
#include "editor_fixture.h"

#include "core/cz_bank.h"
#include "model/Categories.h"
#include "model/Performances.h"
#include "tests/support/same_config.h"

using namespace zandrimo::test;

namespace {

// The values double as item indices of the "ui:source" box, so their order must match the order in
// which the editor fills it.
enum { czSounds, fourLayers, myPresets, mySounds };

// Files go into these folders before open() in the tests below; the one test that changes the
// folder later closes the editor and opens it again.
struct BrowserFixture : EditorFixture {
    juce::File user() const { return temp.documents().getChildFile("Orbek Nesko"); }
    // Beside the documents folder rather than in it, so a file here can be reached only by a link
    // or an extra path; TempFolder still removes it.
    juce::File outside() const { return temp.path().getChildFile("Elsewhere"); }

    void source(int index)
    {
        // The synchronous notification runs the box's change callback before this returns, so a
        // test can read the rows at once without pumping.
        list("ui:source").setSelectedItemIndex(index, juce::sendNotificationSync);
    }
    void category(int index) { list("ui:category").setSelectedItemIndex(index, juce::sendNotificationSync); }
    // Typed into the search box, which reports the text a moment later.
    void type(const juce::String& text)
    {
        part<juce::TextEditor>("ui:search").setText(text, true);
        pump();
    }
    juce::StringArray rows() { return EditorInspector::rows(*editor); }
    juce::StringArray categories()
    {
        juce::StringArray items;
        auto& box = list("ui:category");
        for (int i = 0; i < box.getNumItems(); ++i) items.add(box.getItemText(i));
        return items;
    }
    void select(int row)
    {
        // Work still pending, such as a rebuild, runs before the list is looked up; the second
        // pump lets whatever the selection sets off finish before the test reads it.
        pump();
        part<juce::ListBox>("ui:bank").selectRow(row);
        pump();
    }
    juce::String shownName() { return EditorInspector::presetName(*editor); }

    // A performance file as the processor saves it, with its category
    // attribute set to `category`, or removed when that is empty.
    juce::File preset(const juce::String& path, const juce::String& category, int performance = 0)
    {
        // A processor of its own writes the file, so the fixture's processor keeps its state and a
        // later load visibly changes it.
        Processor p;
        p.factoryPerformance(performance);
        const juce::File file = user().getChildFile(path + ".orbeknesko");
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE(p.save(file));
        // Editing the saved XML keeps the rest of the file as the processor wrote it, so the
        // category attribute is the only thing a case varies.
        auto xml = juce::parseXML(file);
        if (category.isEmpty()) xml->removeAttribute("performanceCategory");
        else xml->setAttribute("performanceCategory", category);
        EXPECT_TRUE(xml->writeTo(file));
        return file;
    }
    // The tone passes through layer 0 of a throwaway processor, because exportSound() writes the
    // sound of one layer.
    juce::File sound(const juce::File& file, int tone)
    {
        Processor p;
        p.factory(0, tone);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE(p.exportSound(0, file));
        return file;
    }
    juce::File sound(const juce::String& name, int tone = 3) { return sound(user().getChildFile("Sounds/" + name + ".orbeksound"), tone); }
};

juce::String toneName(int i) { return juce::String::fromUTF8(cz_bank_names[i]); }

// The factory tones whose names contain `word`, optionally of one category, as the list shows them.
juce::StringArray tonesWith(const juce::String& word, int category = 0)
{
    juce::StringArray texts;
    // The number shown is the position in the whole bank plus one, so filtering leaves gaps
    // instead of renumbering: index 9 is always "10  ...". An empty `word` matches every name,
    // which leaves the category as the only filter.
    for (int i = 0; i < static_cast<int>(cz_bank_count); ++i)
        if (toneName(i).containsIgnoreCase(word) && (category == 0 || orbek::nesko::category_for_program[i] == category))
            texts.add(juce::String(i + 1) + "  " + toneName(i));
    return texts;
}

} // namespace

TEST_F(BrowserFixture, EachSourceHasItsCategoriesAndStartsAtAll)
{
    open();
    // The editor opens on the CZ sounds, so that source comes last: selecting the item already
    // selected would notify nobody, and its categories would not be filled afresh.
    const std::pair<int, juce::StringArray> cases[] = {
        {fourLayers, {"All", "Pads", "Evolving", "Arps", "Keys & Mallets", "Bass & Pulses", "Strings & Voices", "Atmospheres", "INIT"}},
        {myPresets, {"All", "Pads", "Evolving", "Arps", "Keys & Mallets", "Bass & Pulses", "Strings & Voices", "Atmospheres", "User"}},
        {mySounds, {"All"}},
        {czSounds, {"All", "Drums", "Synths", "Keys", "Mallets", "Strings", "Bass", "Winds", "Effects"}},
    };
    EXPECT_EQ(list("ui:source").getText(), "CZ sounds");
    EXPECT_EQ(part<juce::TextEditor>("ui:search").getTextToShowWhenEmpty(), "Search sounds or presets");
    EXPECT_EQ(rows().size(), static_cast<int>(cz_bank_count));
    // Typed once, before the loop, so the last check shows that the text survives each of the four
    // changes of source.
    type("bass");
    for (const auto& [index, items] : cases) {
        // Moves the category off "All" first; otherwise finding index 0 after the change of source
        // would prove nothing.
        category(1);
        source(index);
        EXPECT_EQ(categories(), items) << index;
        EXPECT_EQ(list("ui:category").getSelectedItemIndex(), 0) << "a new source starts at All";
        EXPECT_EQ(part<juce::TextEditor>("ui:search").getText(), "bass") << "and keeps the search";
    }
}

TEST_F(BrowserFixture, SearchUnderEachFactorySourceAndCategory)
{
    open();
    struct Case {
        int source, category;
        const char* query;
        juce::StringArray expected;
    };
    // Category numbers are list positions: 6 is "Bass" for the CZ sounds, 8 is "INIT" for the
    // four-layer performances. Queries match whatever their case or outer spaces, and a filtered
    // performance keeps its own number, as in "29  Velvet Machine".
    const Case cases[] = {
        {czSounds, 0, "bass", tonesWith("bass")},
        {czSounds, 0, "  BaSs ", tonesWith("bass")},
        {czSounds, 6, "bass", tonesWith("bass", 6)},
        {czSounds, 1, "", tonesWith("", 1)},
        {czSounds, 0, "no such tone at all", {}},
        {fourLayers, 8, "", {"INIT - empty preset"}},
        {fourLayers, 0, "velvet", {"1  Blue Velvet", "29  Velvet Machine", "50  Velvet Pressure", "59  Velvet Quartet"}},
        {fourLayers, 0, "init", {"INIT - empty preset"}},
        {fourLayers, 1, "init", {}},
        {fourLayers, 3, "glass", {"21  Glass Carousel"}},
        {fourLayers, 8, "glass", {}},
        {fourLayers, 7, " SATELLITE", {"69  Sleeping Satellite"}},
    };
    for (const auto& c : cases) {
        // The source goes first because changing it puts the category back to "All", which would
        // undo a category chosen earlier.
        source(c.source);
        category(c.category);
        type(c.query);
        EXPECT_EQ(rows(), c.expected) << c.source << " / " << c.category << " / '" << c.query << "'";
    }
    // The whole lists: every tone by number, the INIT row before the 70 performances.
    ASSERT_GT(tonesWith("bass", 6).size(), 0);
    // The expected rows come from tonesWith() itself, so these two checks make sure that the
    // category case is neither empty nor the same as the plain search.
    EXPECT_LT(tonesWith("bass", 6).size(), tonesWith("bass").size());
    // The last case left category 7 and " SATELLITE" in place, and both would still narrow the
    // list.
    category(0);
    type("");
    const auto all = rows();
    ASSERT_EQ(all.size(), 71);
    EXPECT_EQ(all[0], "INIT - empty preset");
    EXPECT_EQ(all[1], "1  Blue Velvet");
    EXPECT_EQ(all[70], "70  Afterglow");
    category(1);
    // Ten pads and no INIT row, which appears only under "All" and its own category.
    EXPECT_EQ(rows().size(), 10);
    EXPECT_EQ(rows()[0], "1  Blue Velvet");
}

TEST_F(BrowserFixture, PerformanceFilesSortIntoCategoriesByWhatTheySay)
{
    // The attribute counts from 0 without "All", so list index is attribute plus one: "0" lands
    // under Pads (1) and "5" under Strings & Voices (6). A number too high falls into the last
    // real category, so "9" joins "6" under Atmospheres (7); a negative or absent one goes to User
    // (8).
    preset("Presets/No category", "");
    preset("Presets/Zero", "0");
    preset("Presets/Nine", "9");
    preset("Presets/Five", "5");
    preset("Presets/Six", "6");
    preset("Presets/Minus", "-1");
    user().getChildFile("Presets/Corrupt.orbeknesko").replaceWithText("<ORBEK_NESKO format=\"1\" performanceCategory=\"0\"><Layer>");
    user().getChildFile("Presets/Foreign.orbeknesko").replaceWithText("<ORBEK_SOUND performanceCategory=\"0\"/>");
    // Larger than 4 MiB, though its root and category would match "Pads".
    juce::String padding = juce::String::repeatedString("x", 4 * 1024 * 1024);
    user().getChildFile("Presets/Huge.orbeknesko").replaceWithText("<ORBEK_NESKO format=\"1\" performanceCategory=\"0\"><!--" + padding + "--></ORBEK_NESKO>");
    open();
    source(myPresets);
    const std::pair<int, juce::StringArray> cases[] = {
        {0, {"Corrupt", "Five", "Foreign", "Huge", "Minus", "Nine", "No category", "Six", "Zero"}},
        {1, {"Zero"}},
        {2, {}},
        {6, {"Five"}},
        {7, {"Nine", "Six"}},
        {8, {"Minus", "No category"}},
    };
    for (const auto& [index, names] : cases) {
        category(index);
        EXPECT_EQ(rows(), names) << categories()[index];
    }

    // Listed under "All", and reported when chosen; the performance stays.
    processor->factoryPerformance(3);
    // The reference for the failing loads below: a load that applied part of a file before giving
    // up would differ from it.
    const Config before = processor->snapshot();
    category(0);
    // Under "All" these rows are Corrupt, Foreign and Huge; row 1 is Five, which is a valid file.
    for (const int row : {0, 2, 3}) {
        select(row);
        EXPECT_EQ(shownName(), "Could not load this preset.") << rows()[row];
        EXPECT_TRUE(sameConfig(processor->snapshot(), before)) << rows()[row];
    }
    // An odd category affects only the sorting: the file with "-1" still loads.
    select(4);
    EXPECT_EQ(shownName(), "Minus");
    EXPECT_EQ(processor->performanceName(), "Minus");
}

TEST_F(BrowserFixture, UserFilesInNaturalOrder)
{
    for (const char* name : {"Pad 10", "pad 9", "Zeta", "alpha", "Pad 2", "pad 1", "Pad 02b", "Pad 010 b", "pad 0"}) sound(name);
    open();
    source(mySounds);
    // Case is ignored and runs of digits compare as numbers: 9 comes before 10, and "Pad 02b"
    // follows "Pad 2" because 02 equals 2 and the "b" then decides.
    EXPECT_EQ(rows(), juce::StringArray({"alpha", "pad 0", "pad 1", "Pad 2", "Pad 02b", "pad 9", "Pad 10", "Pad 010 b", "Zeta"}));
    // Search compares plain text, not numbers, so "Pad 010 b" is left out although its number is
    // 10.
    type("PAD 1");
    EXPECT_EQ(rows(), juce::StringArray({"pad 1", "Pad 10"}));
}

TEST_F(BrowserFixture, UserFilesComeFromTheWholeTreeAndTheExtraPaths)
{
    sound("In sounds");
    sound(user().getChildFile("Loose.orbeksound"), 4);
    sound(user().getChildFile("Deep/Down/Below.orbeksound"), 5);
    const juce::File shared = sound(outside().getChildFile("Shared/Linked.orbeksound"), 6);
    const juce::File extra = sound(outside().getChildFile("Exported.orbeksound"), 7);
    const juce::File presetOutside = outside().getChildFile("Saved.orbeknesko");
    // The folder exists already, because the sounds exported above created it.
    ASSERT_TRUE(Processor().save(presetOutside));
    // A cycle of links, and two links to one folder outside the tree.
    ASSERT_TRUE(user().createSymbolicLink(user().getChildFile("Deep/Down/Up"), true));
    // Linked.orbeksound can now be reached by two routes, yet the list must show it once.
    ASSERT_TRUE(shared.getParentDirectory().createSymbolicLink(user().getChildFile("Deep/Shared"), true));
    ASSERT_TRUE(shared.getParentDirectory().createSymbolicLink(user().getChildFile("Sounds/Shared too"), true));

    // One new sound, one performance, one missing file, one file the folder scan finds anyway and
    // one entry that is no path. Only the first two add a row, each under its own source.
    const juce::StringArray paths{extra.getFullPathName(), presetOutside.getFullPathName(),
                                  outside().getChildFile("Gone.orbeksound").getFullPathName(),
                                  user().getChildFile("Sounds/In sounds.orbeksound").getFullPathName(), "not a path"};
    {
        // Written before open(), in the form the editor reads back: XML storage, one path per
        // line.
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings(temp.settings(), options);
        settings.setValue("extraPresetPaths", paths.joinIntoString("\n"));
        ASSERT_TRUE(settings.save());
    }
    open();
    source(mySounds);
    EXPECT_EQ(rows(), juce::StringArray({"Below", "Exported", "In sounds", "Linked", "Loose"}));
    source(myPresets);
    EXPECT_EQ(rows(), juce::StringArray({"Saved"}));
    EXPECT_EQ(EditorInspector::extraPresetPaths(*editor), paths) << "entries that are skipped stay";

    // Without the user folder, only the extra paths.
    close();
    // Deleting does not follow the links, so the files outside survive. Linked still drops out of
    // the list, since only the links led to it.
    user().deleteRecursively();
    open();
    source(mySounds);
    EXPECT_EQ(rows(), juce::StringArray({"Exported"}));
}

TEST_F(BrowserFixture, ChoosingARowLoadsItOnce)
{
    const juce::File good = preset("Presets/Good one", "2", 25);
    sound("Bell", 9);
    open();
    // Layers count from 0, so 2 is the one the panel's button calls C.
    editor->layer = 2;

    type("bass");
    // Cuts the number and the two spaces off the row text, leaving the bare tone name.
    const juce::String firstBass = tonesWith("bass")[0].fromFirstOccurrenceOf("  ", false, false);
    select(0);
    EXPECT_EQ(shownName(), "CZ sound: " + firstBass);
    EXPECT_EQ(toneName(processor->snapshot().layers[2].program), firstBass);
    EXPECT_TRUE(has("button:C  " + firstBass)) << "the panel follows";

    // The same row again loads nothing; neither does a click that deselects the list.
    processor->factory(2, 0);
    // The layer was changed behind the list's back, so a repeated load would show by replacing
    // program 0.
    select(0);
    EXPECT_EQ(processor->snapshot().layers[2].program, 0);
    click("button:B  INIT");
    EXPECT_EQ(part<juce::ListBox>("ui:bank").getSelectedRow(), -1);
    EXPECT_EQ(processor->snapshot().layers[2].program, 0);
    editor->layer = 2;

    source(fourLayers);
    // "bass" outlives the change of source and would hide the rows chosen next.
    type("");
    select(2);
    EXPECT_EQ(processor->performanceName(), "Silver Horizon");
    EXPECT_EQ(shownName(), "Silver Horizon");
    select(0);
    EXPECT_EQ(processor->performanceName(), "INIT");
    EXPECT_EQ(shownName(), "INIT");

    source(myPresets);
    select(0);
    EXPECT_EQ(shownName(), "Good one");
    EXPECT_EQ(processor->performanceName(), "Good one");
    // The attribute's own value, not the list index, which would be 3.
    EXPECT_EQ(processor->performanceCategory(), 2);

    source(mySounds);
    // Set after the list was filled, to show that the target layer is read when the row is chosen.
    editor->layer = 3;
    select(0);
    EXPECT_EQ(shownName(), "Bell");
    CzPatch bell;
    ASSERT_EQ(cz_factory(9, &bell), 0);
    const Config loaded = processor->snapshot();
    EXPECT_EQ(std::memcmp(&loaded.layers[3].patch, &bell, sizeof bell), 0) << "into the layer selected now";
    EXPECT_TRUE(good.existsAsFile());
}

TEST_F(BrowserFixture, ListRowsPaintTheirTextOnBlueWhenSelected)
{
    open();
    // Pixels of one painted row: the corner beyond the text, and how many are light or ink.
    struct Painted {
        juce::Colour corner;
        int light = 0, dark = 0;
    };
    // The image starts fully transparent, so any pixel that the row leaves alone keeps alpha 0.
    auto paint = [this](int row, bool selected) {
        juce::Image image(juce::Image::ARGB, 250, 24, true);
        {
            // The inner scope ends the Graphics, and with it the drawing, before pixels are read.
            juce::Graphics g(image);
            editor->paintListBoxItem(row, g, 250, 24, selected);
        }
        Painted p;
        p.corner = image.getPixelAt(245, 2);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 250; ++x) {
                const auto c = image.getPixelAt(x, y);
                if (c.getAlpha() == 255 && c.getBrightness() > 0.95f) ++p.light;
                // The alpha test matters here: an untouched pixel has brightness 0 and would
                // otherwise count as ink.
                if (c.getAlpha() > 128 && c.getBrightness() < 0.4f) ++p.dark;
            }
        return p;
    };
    const auto selected = paint(0, true);
    EXPECT_EQ(selected.corner, orbek::nesko::blue);
    EXPECT_GT(selected.light, 20) << "white text";
    const auto plain = paint(1, false);
    EXPECT_EQ(plain.corner.getAlpha(), 0) << "on the list's own background";
    EXPECT_GT(plain.dark, 20) << "ink text";
    // Rows run from 0 to the count minus one, so this is the first index past the end; asking for
    // it as selected shows that not even the highlight is drawn.
    const auto outside = paint(static_cast<int>(cz_bank_count), true);
    EXPECT_EQ(outside.corner.getAlpha(), 0);
    EXPECT_EQ(outside.light + outside.dark, 0) << "a row beyond the list paints nothing";
}
