// A layer's tone in and out of files.
#include "core/cz_sysex.h"
#include "plugin/Documents.h"
#include "plugin/Processor.h"
#include "plugin/SoundFile.h"

namespace orbek::nesko {

namespace {

bool readDump(const juce::MemoryBlock& bytes, CzPatch& tone)
{
    return cz_sysex_decode(&tone, static_cast<const uint8_t*>(bytes.getData()), bytes.getSize()) == 0;
}

bool readSoundDocument(const juce::MemoryBlock& text, CzPatch& tone)
{
    const auto root = parseDocument(text.getData(), text.getSize());
    if (root == nullptr || !root->hasTagName("ORBEK_SOUND")) return false;
    juce::MemoryOutputStream bytes;
    if (!juce::Base64::convertFromBase64(bytes, root->getStringAttribute("patch"))) return false;
    // The size must match exactly, since the copy below takes sizeof read bytes from the buffer.
    if (bytes.getDataSize() != sizeof tone) return false;
    CzPatch read;
    // The bytes are the struct's memory as it is, so a change to the layout of CzPatch changes the
    // file format. Filling a local first keeps the caller's tone untouched when the check below
    // fails.
    std::memcpy(&read, bytes.getData(), sizeof read);
    if (!cz_patch_valid(&read)) return false;
    tone = read;
    return true;
}

} // namespace

bool readSoundFile(const juce::File& file, CzPatch& tone)
{
    juce::MemoryBlock bytes;
    // The size is checked before loading, so an oversized file is not read into memory.
    if (!file.existsAsFile() || file.getSize() > maxSoundBytes || !file.loadFileAsData(bytes)) return false;
    return file.hasFileExtension("syx") ? readDump(bytes, tone) : readSoundDocument(bytes, tone);
}

bool writeSoundFile(const juce::File& file, const CzPatch& tone)
{
    juce::XmlElement root("ORBEK_SOUND");
    root.setAttribute("format", 1);
    root.setAttribute("name", file.getFileNameWithoutExtension());
    root.setAttribute("cutoff", 127);
    root.setAttribute("patch", juce::Base64::toBase64(&tone, sizeof(CzPatch)));
    const juce::String text = root.toString();

    // The text goes to a temporary file that then replaces the target, so a failed write leaves an
    // existing file as it was.
    juce::TemporaryFile temp(file);
    return temp.getFile().replaceWithData(text.toRawUTF8(), text.getNumBytesAsUTF8())
        && temp.overwriteTargetFileWithTemporary();
}

bool Processor::importSound(int layer, const juce::File& file)
{
    CzPatch tone{};
    if (layer < 0 || layer > 3 || !readSoundFile(file, tone)) return false;
    // Only the patch is replaced; the layer's effects, lanes and flags stay.
    edit([&](Config& c) { c.layers[layer].patch = tone; });
    return true;
}

bool Processor::exportSound(int layer, const juce::File& file)
{
    if (layer < 0 || layer > 3) return false;
    return writeSoundFile(file, snapshot().layers[layer].patch);
}

} // namespace orbek::nesko
