// The bank librarian: .syx banks into folders of sound files and back, in the
// library and through the zandrimo-syx command.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstring>

#include "core/cz_bank.h"
#include "plugin/Librarian.h"
#include "plugin/SoundFile.h"

using namespace orbek::nesko;

namespace {

struct Folder {
    // The TemporaryFile picks an unused name but creates nothing on disk, so the constructor below
    // makes the directory before a test writes into it.
    juce::TemporaryFile temp{"", juce::TemporaryFile::OptionFlags::useHiddenFile};
    Folder() { temp.getFile().createDirectory(); }
    // The name may be a relative path with slashes, such as "Sounds/Bank A", and nothing has to
    // exist there yet.
    juce::File operator/(const char* name) const { return temp.getFile().getChildFile(name); }
};

CzPatch factoryTone(int index)
{
    CzPatch tone;
    EXPECT_EQ(cz_factory(static_cast<uint32_t>(index), &tone), 0);
    return tone;
}

// One complete tone dump as raw bytes. The MemoryBlock copies the local array, so returning it is
// fine.
juce::MemoryBlock dump(int factoryIndex)
{
    const CzPatch tone = factoryTone(factoryIndex);
    uint8_t bytes[CZ_SYSEX_SIZE];
    EXPECT_EQ(cz_sysex_encode(&tone, 0, 0, bytes), (size_t)CZ_SYSEX_SIZE);
    return {bytes, sizeof bytes};
}

// Joins the parts end to end without separators, so the offset of a dump in the file is the sum of
// the sizes before it. Returning the file lets a call sit directly inside importBank or splitBank.
juce::File bankFile(const juce::File& file, std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;
    for (const auto& p : parts) all.append(p.getData(), p.getSize());
    EXPECT_TRUE(file.replaceWithData(all.getData(), all.getSize()));
    return file;
}

juce::MemoryBlock junk(std::initializer_list<uint8_t> bytes) { return {std::data(bytes), bytes.size()}; }

// Keeps the first `size` bytes. The size must not exceed that of the whole block, since the copy
// reads that many bytes from it.
juce::MemoryBlock cut(const juce::MemoryBlock& whole, size_t size) { return {whole.getData(), size}; }

// The && matters: `read` has no contents until readSoundFile succeeds, so a failed read must stop
// the comparison. The byte compare demands that the tone came through dump and sound file
// unchanged.
bool holdsTone(const juce::File& file, int factoryIndex)
{
    CzPatch read, expected = factoryTone(factoryIndex);
    return readSoundFile(file, read) && std::memcmp(&read, &expected, sizeof read) == 0;
}

// The file system promises no order for a directory listing, so the names are sorted before tests
// compare them with a fixed list.
juce::StringArray names(const juce::File& folder)
{
    juce::StringArray found;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false)) found.add(f.getFileName());
    found.sort(false);
    return found;
}

} // namespace

TEST(Librarian, ImportsEveryToneOfABankWithJunkAndACutLastDump)
{
    Folder dir;
    // A dump is 263 bytes here. The dumps begin at 5, then 5 + 263 + 7 = 275, then 538, then 801,
    // where just 120 bytes remain.
    const juce::File bank = bankFile(dir / "Bank A.syx",
                                     {junk({0xF0, 0x43, 0x10, 0x7F, 0xF7}), dump(5), junk({0xF0, 0x44, 0x00, 0x00, 0x70, 0x30, 0xF7}),
                                      dump(640), dump(77), cut(dump(9), 120)});
    const BankImport result = importBank(bank, dir / "Sounds");
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    EXPECT_EQ(result.imported, 3);
    EXPECT_EQ(result.folder, dir / "Sounds/Bank A");
    // The dump number counts tone dumps and passes over the two junk messages, so the cut one is
    // number 4. The offset counts from the start of the file, junk included.
    EXPECT_EQ(result.skipped, juce::StringArray("dump 4 at byte 801: cut short"));
    EXPECT_EQ(result.report(), "3 tones imported, 1 skipped\ndump 4 at byte 801: cut short");
    EXPECT_EQ(names(result.folder), juce::StringArray({"Bank A 01.orbeksound", "Bank A 02.orbeksound", "Bank A 03.orbeksound"}));
    EXPECT_TRUE(holdsTone(result.folder.getChildFile("Bank A 01.orbeksound"), 5));
    EXPECT_TRUE(holdsTone(result.folder.getChildFile("Bank A 02.orbeksound"), 640));
    EXPECT_TRUE(holdsTone(result.folder.getChildFile("Bank A 03.orbeksound"), 77));
}

TEST(Librarian, ASecondImportOfTheSameNameGetsItsOwnFolder)
{
    Folder dir;
    const juce::File bank = bankFile(dir / "Bank A.syx", {dump(1), dump(2)});
    EXPECT_EQ(importBank(bank, dir / "Sounds").folder, dir / "Sounds/Bank A");
    const BankImport again = importBank(bank, dir / "Sounds");
    EXPECT_EQ(again.folder, dir / "Sounds/Bank A 2");
    EXPECT_EQ(again.imported, 2);
    // Equal listings show that the files keep the bank's name as their prefix even when the folder
    // gets the suffix " 2".
    EXPECT_EQ(names(dir / "Sounds/Bank A"), names(dir / "Sounds/Bank A 2"));
}

TEST(Librarian, RefusesWithoutWritingAnything)
{
    Folder dir;
    juce::MemoryBlock large;
    // One byte over the limit, filled with zeros. The valid dump copied to the front leaves the
    // size as the sole ground for refusal.
    large.setSize((size_t)maxBankBytes + 1, true);
    std::memcpy(large.getData(), dump(3).getData(), CZ_SYSEX_SIZE);
    juce::MemoryBlock invalid = dump(3);
    // The dump keeps its full length, so it is recognised as a dump and then rejected for its
    // contents, unlike the cut one below.
    static_cast<uint8_t*>(invalid.getData())[6 + 40] = 0x08;   // an end step of 8

    // A null `error` marks the case where just the beginning of the message is checked.
    struct Case {
        const char* what;
        juce::File bank;
        const char* error;
    } cases[] = {
        {"too large", bankFile(dir / "large.syx", {large}), "larger than 4 MiB: large.syx"},
        {"no dump", bankFile(dir / "text.syx", {junk({'h', 'i'})}), "no CZ tone dump in text.syx"},
        {"no valid tone", bankFile(dir / "broken.syx", {invalid, cut(dump(4), 100)}), "no valid CZ tone in broken.syx"},
        {"missing", dir / "missing.syx", nullptr},
    };
    for (const Case& c : cases) {
        const BankImport result = importBank(c.bank, dir / "Sounds");
        EXPECT_EQ(result.imported, 0) << c.what;
        if (c.error != nullptr) EXPECT_EQ(result.error, c.error) << c.what;
        else EXPECT_TRUE(result.error.startsWith("no such file")) << c.what;
        // The search is recursive and takes in directories, so even an empty bank folder left
        // behind by a refused import would fail the test. A library folder that was never created
        // passes as empty.
        EXPECT_TRUE((dir / "Sounds").findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).isEmpty())
            << c.what;
    }
    // An existing folder is never written into.
    (dir / "Kept").createDirectory();
    // splitBank takes the target folder itself, whereas importBank picks a free name below the
    // library folder.
    EXPECT_TRUE(splitBank(bankFile(dir / "ok.syx", {dump(1)}), dir / "Kept").error.startsWith("already exists"));
    EXPECT_TRUE(names(dir / "Kept").isEmpty());
}

TEST(Librarian, ExportedBankImportsBackToTheSameTones)
{
    Folder dir;
    const BankImport first = importBank(bankFile(dir / "Mine.syx", {dump(10), dump(11), dump(12)}), dir / "Sounds");
    ASSERT_EQ(first.imported, 3);
    // An empty string from joinBank means success.
    ASSERT_EQ(joinBank(first.folder, dir / "Back.syx"), "");
    EXPECT_EQ((dir / "Back.syx").getSize(), 3 * CZ_SYSEX_SIZE);

    const BankImport back = importBank(dir / "Back.syx", dir / "Sounds");
    ASSERT_EQ(back.imported, 3);
    // Tone 10 + k must come back in file k + 1, so joining has to keep the order of the numbered
    // files as well as their contents.
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(holdsTone(back.folder.getChildFile("Back 0" + juce::String(k + 1) + ".orbeksound"), 10 + k)) << k;

    EXPECT_TRUE(joinBank(dir / "nothing here", dir / "x.syx").startsWith("no such folder"));
    (dir / "Empty").createDirectory();
    EXPECT_TRUE(joinBank(dir / "Empty", dir / "x.syx").startsWith("no sound files"));
    // Neither failed join may leave an output file behind.
    EXPECT_FALSE((dir / "x.syx").exists());
}

TEST(Librarian, CommandLineListsSplitsAndJoins)
{
    Folder dir;
    bankFile(dir / "Bank.syx", {dump(1), junk({0x00}), dump(2), cut(dump(3), 50)});
    // Runs the command and returns its exit code, or -1 if it could not start. The arguments come
    // by value, so putting the program first leaves the caller's list alone.
    auto run = [&](juce::StringArray args, juce::String* out = nullptr) {
        args.insert(0, ZANDRIMO_SYX_PROGRAM);
        juce::ChildProcess child;
        if (!child.start(args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)) return -1;
        // Reading goes on until the child closes its output, so it comes before the wait: a child
        // blocked on a full pipe would not exit.
        const juce::String text = child.readAllProcessOutput();
        if (out != nullptr) *out = text;
        child.waitForProcessToFinish(20000);
        return (int)child.getExitCode();
    };
    const juce::String bank = (dir / "Bank.syx").getFullPathName();
    juce::String out;
    EXPECT_EQ(run({"list", bank}, &out), 0);
    // The stray byte after the first dump moves the second to 263 + 1 = 264, and the third starts
    // at 264 + 263 = 527. A cut dump is listed without making the command fail.
    EXPECT_EQ(out, "1 0 tone\n2 264 tone\n3 527 cut short\n");
    EXPECT_EQ(run({"split", bank, (dir / "Split").getFullPathName()}, &out), 0);
    EXPECT_EQ(out.upToFirstOccurrenceOf("\n", false, false), "2 tones imported, 1 skipped");
    EXPECT_EQ(names(dir / "Split").size(), 2);
    EXPECT_EQ(run({"join", (dir / "Split").getFullPathName(), (dir / "Joined.syx").getFullPathName()}), 0);
    EXPECT_EQ((dir / "Joined.syx").getSize(), 2 * CZ_SYSEX_SIZE);

    // Exit code 1 means the operation failed, here because the folder from the first split is
    // still there. Code 2 below stands for a wrong command line: a missing argument or an unknown
    // verb.
    EXPECT_EQ(run({"split", bank, (dir / "Split").getFullPathName()}, &out), 1);
    EXPECT_TRUE(out.startsWith("zandrimo-syx: already exists")) << out;
    EXPECT_EQ(run({"list", (dir / "none.syx").getFullPathName()}), 1);
    EXPECT_EQ(run({"list"}), 2);
    EXPECT_EQ(run({"copy", bank, bank}), 2);
}
