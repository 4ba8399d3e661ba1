// A layer's tone through sound files and CZ system-exclusive files.
#include "processor_fixture.h"

#include "core/cz_bank.h"
#include "core/cz_sysex.h"

using namespace zandrimo::test;
using orbek::nesko::Config;

namespace {

// Each test owns one of these, so the files it writes never meet those of another test.
struct Folder {
    juce::TemporaryFile temp{"", juce::TemporaryFile::OptionFlags::useHiddenFile};
    // TemporaryFile only picks an unused path and creates nothing, so the directory is made here
    // before a test writes into it.
    Folder() { temp.getFile().createDirectory(); }
    juce::File operator/(const char* name) const { return temp.getFile().getChildFile(name); }
};

// Checked with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
CzPatch factoryTone(int index)
{
    CzPatch tone;
    EXPECT_EQ(cz_factory(static_cast<uint32_t>(index), &tone), 0);
    return tone;
}

// Compares raw bytes, so a difference anywhere in the tone counts.
bool sameTone(const CzPatch& a, const CzPatch& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Writes a sound file holding the patch attribute alone. The size is free, so a caller can store a
// tone of the wrong length in a file that is otherwise well formed. The file is returned so the
// call can stand in an initialiser or an argument.
juce::File soundWith(const juce::File& file, const void* bytes, size_t size)
{
    juce::XmlElement root("ORBEK_SOUND");
    root.setAttribute("patch", juce::Base64::toBase64(bytes, size));
    file.replaceWithText(root.toString());
    return file;
}

} // namespace

TEST(SoundFiles, ExportThenImportMovesOnlyTheTone)
{
    Folder dir;
    Processor p;
    // The tone leaves from layer 2 and arrives in layer 1 below, which shows that a sound file is
    // not tied to the layer it came from.
    p.factory(2, 640);
    const juce::File bell = dir / "Bell.orbeksound";
    ASSERT_TRUE(p.exportSound(2, bell));
    auto xml = juce::parseXML(bell);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "ORBEK_SOUND");
    EXPECT_EQ(xml->getIntAttribute("format"), 1);
    EXPECT_EQ(xml->getStringAttribute("name"), "Bell");
    EXPECT_EQ(xml->getIntAttribute("cutoff"), 127);
    EXPECT_EQ(xml->getNumChildElements(), 0);
    EXPECT_TRUE(bell.loadFileAsString().contains("\r\n"));

    Processor q;
    // Settings of the target layer that are not part of its tone. The import has to leave them
    // alone.
    q.edit([](Config& c) { c.layers[1].program = 33; c.layers[1].filter = 1; c.layers[1].lanes[3].length = 5; });
    q.setParam("L1_cutoff", 800.0f);
    const Config before = q.snapshot();
    ASSERT_TRUE(q.importSound(1, bell));
    const Config after = q.snapshot();
    EXPECT_TRUE(sameTone(after.layers[1].patch, factoryTone(640)));
    EXPECT_EQ(after.layers[1].program, 33);
    EXPECT_EQ(after.layers[1].filter, 1);
    EXPECT_EQ(after.layers[1].lanes[3].length, 5);
    EXPECT_NEAR(after.layers[1].cutoff, 800.0f, 0.01f);
    for (int l : {0, 2, 3}) EXPECT_TRUE(sameTone(after.layers[l].patch, before.layers[l].patch));
}

TEST(SoundFiles, SystemExclusiveDumpsInAnyCaseOfExtension)
{
    Folder dir;
    const CzPatch tone = factoryTone(77);
    uint8_t dump[264];
    const size_t size = cz_sysex_encode(&tone, 0, 0x60, dump);
    ASSERT_GT(size, 0u);
    // Each name gets a fresh Processor, so a tone left by an earlier import cannot make a later
    // one pass.
    for (const char* name : {"tone.syx", "TONE.SYX", "Tone.Syx"}) {
        const juce::File f = dir / name;
        f.replaceWithData(dump, size);
        Processor p;
        ASSERT_TRUE(p.importSound(3, f)) << name;
        EXPECT_TRUE(sameTone(p.snapshot().layers[3].patch, tone)) << name;
    }
}

TEST(SoundFiles, BadFilesAreRefusedAndChangeNothing)
{
    Folder dir;
    const CzPatch tone = factoryTone(5);
    uint8_t dump[264];
    const size_t size = cz_sysex_encode(&tone, 0, 0x60, dump);

    CzPatch badEnd = tone;
    // The size stays right and only the content is invalid, so the refusal has to come from
    // checking the tone itself.
    badEnd.dca1_end = 8;
    // A complete valid tone with zero after it, so the length is the only thing wrong.
    uint8_t bytes129[129] = {};
    std::memcpy(bytes129, &tone, sizeof tone);

    std::vector<uint8_t> padded(dump, dump + size);
    padded.insert(padded.begin(), 0xF8);   // a dump with anything around it
    std::vector<uint8_t> twice(dump, dump + size);
    twice.insert(twice.end(), dump, dump + size);

    // The lambdas run at once and in order, so each file is on disk before the first import.
    const juce::File files[] = {
        soundWith(dir / "short.orbeksound", &tone, 127),
        soundWith(dir / "long.orbeksound", bytes129, 129),
        soundWith(dir / "end8.orbeksound", &badEnd, sizeof badEnd),
        [&] { auto f = dir / "wrongroot.orbeksound"; f.replaceWithText("<ORBEK_NESKO patch=\"\"/>"); return f; }(),
        [&] { auto f = dir / "notxml.orbeksound"; f.replaceWithText("hello"); return f; }(),
        [&] { auto f = dir / "padded.syx"; f.replaceWithData(padded.data(), padded.size()); return f; }(),
        [&] { auto f = dir / "twice.syx"; f.replaceWithData(twice.data(), twice.size()); return f; }(),
        [&] { auto f = dir / "cut.syx"; f.replaceWithData(dump, size - 1); return f; }(),
        [&] {
            // A sound file over 1 MiB is refused unread, though its tone is fine.
            auto f = soundWith(dir / "huge.orbeksound", &tone, sizeof tone);
            juce::FileOutputStream out(f);
            // Appends 1 MiB of spaces behind the document. White space after the root is legal
            // XML, which leaves the size as the reason to refuse. The stream closes when the
            // lambda returns, before the import.
            out.setPosition(f.getSize());
            out.writeRepeatedByte(' ', 1024 * 1024);
            return f;
        }(),
        dir / "absent.orbeksound",
    };

    Processor p;
    const Config before = p.snapshot();
    for (const auto& f : files) EXPECT_FALSE(p.importSound(0, f)) << f.getFileName();
    // Layers run from 0 to 3. This line also writes good.orbeksound, which the checks below read
    // again, so it has to come first.
    EXPECT_FALSE(p.importSound(4, soundWith(dir / "good.orbeksound", &tone, sizeof tone)));
    EXPECT_FALSE(p.importSound(-1, dir / "good.orbeksound"));
    EXPECT_TRUE(sameTone(p.snapshot().layers[0].patch, before.layers[0].patch));

    // The same good file imports, without format, name or cutoff.
    EXPECT_TRUE(p.importSound(0, dir / "good.orbeksound"));
    EXPECT_FALSE(p.exportSound(4, dir / "x.orbeksound"));
    EXPECT_FALSE(p.exportSound(0, dir / "missing/folder/x.orbeksound"));
}
