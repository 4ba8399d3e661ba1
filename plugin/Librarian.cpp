/*
 * Converts between bank files and folders of sound files. On the way in, importBank picks a free
 * folder name and calls splitBank, which loads the file, has scanBank list its dumps, and writes
 * the valid tones to a hidden folder that is renamed at the end. On the way out, joinBank encodes
 * the sorted sound files in memory and then replaces the bank through a temporary file. Failures
 * come back as text, and an empty string means success.
 */
#include "plugin/Librarian.h"

#include "plugin/SoundFile.h"

namespace orbek::nesko {

namespace {

const juce::String soundPattern = "*.orbeksound";

// Success is judged by `error` alone, so it must be empty on entry. The size is checked before
// loading, which keeps an oversized file out of memory.
bool readBank(const juce::File& file, juce::MemoryBlock& bytes, juce::String& error)
{
    if (!file.existsAsFile()) error = "no such file: " + file.getFullPathName();
    else if (file.getSize() > maxBankBytes) error = "larger than 4 MiB: " + file.getFileName();
    else if (!file.loadFileAsData(bytes)) error = "cannot read " + file.getFullPathName();
    return error.isEmpty();
}

// "Bank A 07": the tone's place counted from 1, with as many digits as the
// bank's last place needs (at least two), so the names sort in bank order.
juce::String toneName(const juce::String& bank, int place, int places)
{
    // With 40 places, tone 7 becomes "07"; with 128 it becomes "007".
    const int digits = juce::jmax(2, juce::String(places).length());
    return bank + " " + juce::String(place).paddedLeft('0', digits);
}

juce::File uniqueFolder(const juce::File& parent, const juce::String& name)
{
    juce::File folder = parent.getChildFile(name);
    // If "Bank A" exists, the next names tried are "Bank A 2", "Bank A 3" and so on.
    for (int n = 2; folder.exists(); ++n) folder = parent.getChildFile(name + " " + juce::String(n));
    return folder;
}

} // namespace

std::vector<BankDump> scanBank(const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const uint8_t*>(bytes.getData());
    std::vector<BankDump> dumps;
    CzDump found;
    // Each search resumes where the last dump ended. Dumps with a bad status are listed too, so
    // that splitBank can report them.
    for (size_t from = 0; cz_sysex_find(data, bytes.getSize(), from, &found); from = found.offset + found.length) {
        BankDump dump;
        dump.offset = found.offset;
        dump.status = found.status;
        // For any other status the tone stays zero-initialised, so check `status` before using it.
        if (found.status == CZ_DUMP_TONE) cz_sysex_decode(&dump.tone, data + found.offset, found.length);
        dumps.push_back(dump);
    }
    return dumps;
}

juce::String dumpStatusText(int status)
{
    switch (status) {
    case CZ_DUMP_TONE: return "tone";
    case CZ_DUMP_CUT_SHORT: return "cut short";
    case CZ_DUMP_BAD_DATA: return "bad data";
    default: return "invalid tone";
    }
}

juce::String BankImport::report() const
{
    juce::String text = juce::String(imported) + (imported == 1 ? " tone" : " tones") + " imported, "
                        + juce::String(skipped.size()) + " skipped";
    for (const juce::String& s : skipped) text << "\n" << s;
    return text;
}

// Everything that can refuse the bank, including an existing folder or a lack of valid tones, is
// checked before anything is written to disk.
BankImport splitBank(const juce::File& bank, const juce::File& folder)
{
    BankImport result;
    result.folder = folder;
    juce::MemoryBlock bytes;
    if (!readBank(bank, bytes, result.error)) return result;
    if (folder.exists()) {
        result.error = "already exists: " + folder.getFullPathName();
        return result;
    }

    const std::vector<BankDump> dumps = scanBank(bytes);
    int tones = 0;
    // The valid tones are counted ahead of writing because the total sets the number of digits in
    // every file name.
    for (const BankDump& d : dumps) tones += d.status == CZ_DUMP_TONE;
    if (tones == 0) {
        result.error = dumps.empty() ? "no CZ tone dump in " + bank.getFileName()
                                     : "no valid CZ tone in " + bank.getFileName();
        return result;
    }

    // Written beside the folder under a hidden name and renamed when complete.
    const juce::File partial = folder.getSiblingFile("." + folder.getFileName() + ".partial");
    // Clears what an interrupted earlier import may have left under the same hidden name.
    partial.deleteRecursively();
    if (!partial.createDirectory()) {
        result.error = "cannot write in " + folder.getParentDirectory().getFullPathName();
        return result;
    }
    const juce::String name = bank.getFileNameWithoutExtension();
    int place = 0;
    for (size_t k = 0; k < dumps.size(); ++k) {
        const BankDump& d = dumps[k];
        if (d.status != CZ_DUMP_TONE) {
            // Dumps are numbered over the whole bank but places count valid tones. For tone, cut
            // short, tone, the files are 01 and 02 and the report names dump 2.
            result.skipped.add("dump " + juce::String(k + 1) + " at byte " + juce::String((juce::int64)d.offset)
                               + ": " + dumpStatusText(d.status));
            continue;
        }
        const juce::String file = toneName(name, ++place, tones) + ".orbeksound";
        if (!writeSoundFile(partial.getChildFile(file), d.tone)) {
            partial.deleteRecursively();
            // The message gives the path in the final folder, as the hidden one has just been
            // deleted.
            result.error = "cannot write " + folder.getChildFile(file).getFullPathName();
            return result;
        }
    }
    if (!partial.moveFileTo(folder)) {
        partial.deleteRecursively();
        result.error = "cannot write " + folder.getFullPathName();
        return result;
    }
    // Set last, so a failed import reports 0 tones.
    result.imported = place;
    return result;
}

BankImport importBank(const juce::File& bank, const juce::File& sounds)
{
    if (!sounds.isDirectory() && !sounds.createDirectory()) {
        BankImport result;
        result.error = "cannot write in " + sounds.getFullPathName();
        return result;
    }
    return splitBank(bank, uniqueFolder(sounds, bank.getFileNameWithoutExtension()));
}

juce::String joinBank(const juce::File& folder, const juce::File& bank)
{
    if (!folder.isDirectory()) return "no such folder: " + folder.getFullPathName();
    juce::Array<juce::File> files = folder.findChildFiles(juce::File::findFiles, false, soundPattern);
    if (files.isEmpty()) return "no sound files in " + folder.getFullPathName();
    // findChildFiles promises no order. Sorting by name restores the bank order, thanks to the
    // zero-padded places.
    files.sort();

    juce::MemoryOutputStream dumps;
    for (int k = 0; k < files.size(); ++k) {
        CzPatch tone;
        // One unreadable file ends the whole join, before the bank on disk has been touched.
        if (!readSoundFile(files[k], tone)) return "not a sound file: " + files[k].getFileName();
        uint8_t dump[CZ_SYSEX_SIZE];
        // The number passed starts over after 127, so the 129th file (k = 128) gets 0 again.
        cz_sysex_encode(&tone, 0, (unsigned)(k % 128), dump);
        dumps.write(dump, sizeof dump);
    }
    // The old bank stays as it was until the new bytes are completely written.
    juce::TemporaryFile temp(bank);
    if (!temp.getFile().replaceWithData(dumps.getData(), dumps.getDataSize()) || !temp.overwriteTargetFileWithTemporary())
        return "cannot write " + bank.getFullPathName();
    return {};
}

} // namespace orbek::nesko
