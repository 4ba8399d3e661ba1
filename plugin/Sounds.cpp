// A layer's tone in and out of files: the sound file (XML with the tone in
// Base64) and, for import, a CZ system-exclusive tone dump.
#include "core/cz_sysex.h"
#include "plugin/Documents.h"
#include "plugin/Processor.h"

namespace orbek::nesko {

namespace {

bool readSysex(const juce::File& file, CzPatch& tone)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes)) return false;
    return cz_sysex_decode(&tone, static_cast<const uint8_t*>(bytes.getData()), bytes.getSize()) == 0;
}

bool readSoundFile(const juce::File& file, CzPatch& tone)
{
    juce::MemoryBlock text;
    if (!file.loadFileAsData(text)) return false;
    const auto root = parseDocument(text.getData(), text.getSize());
    if (root == nullptr || !root->hasTagName("ORBEK_SOUND")) return false;
    juce::MemoryOutputStream bytes;
    if (!juce::Base64::convertFromBase64(bytes, root->getStringAttribute("patch"))) return false;
    if (bytes.getDataSize() != sizeof tone) return false;
    std::memcpy(&tone, bytes.getData(), sizeof tone);
    return true;
}

} // namespace

bool Processor::importSound(int layer, const juce::File& file)
{
    if (layer < 0 || layer > 3 || !file.existsAsFile() || file.getSize() > maxSoundBytes) return false;
    CzPatch tone{};
    const bool read = file.hasFileExtension("syx") ? readSysex(file, tone) : readSoundFile(file, tone);
    if (!read || !cz_patch_valid(&tone)) return false;
    edit([&](Config& c) { c.layers[layer].patch = tone; });
    return true;
}

bool Processor::exportSound(int layer, const juce::File& file)
{
    if (layer < 0 || layer > 3) return false;
    const Config c = snapshot();
    juce::XmlElement root("ORBEK_SOUND");
    root.setAttribute("format", 1);
    root.setAttribute("name", file.getFileNameWithoutExtension());
    root.setAttribute("cutoff", 127);
    root.setAttribute("patch", juce::Base64::toBase64(&c.layers[layer].patch, sizeof(CzPatch)));
    const juce::String text = root.toString();

    juce::TemporaryFile temp(file);
    return temp.getFile().replaceWithData(text.toRawUTF8(), text.getNumBytesAsUTF8())
        && temp.overwriteTargetFileWithTemporary();
}

} // namespace orbek::nesko
