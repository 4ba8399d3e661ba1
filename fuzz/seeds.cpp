// Writes the seed corpora of the fuzz targets: `fuzz_seeds DIR` fills
// DIR/<target>/ with small valid inputs (tone dumps, state documents,
// performance and sound files, MIDI scripts) for the fuzzers to start from.
#include <random>

#include "core/cz_bank.h"
#include "core/cz_sysex.h"
#include "plugin/Processor.h"

namespace {

void write(const juce::File& dir, const char* target, const char* name, const void* data, size_t size)
{
    const juce::File folder = dir.getChildFile(target);
    folder.createDirectory();
    folder.getChildFile(name).replaceWithData(data, size);
}

void write(const juce::File& dir, const char* target, const char* name, const juce::MemoryBlock& block)
{
    write(dir, target, name, block.getData(), block.getSize());
}

// The sound_file target picks the layer and the file extension from its first byte and imports
// only what follows, so its seeds need that byte in front.
juce::MemoryBlock withPrefix(uint8_t prefix, const juce::MemoryBlock& body)
{
    juce::MemoryBlock out(&prefix, 1);
    out.append(body.getData(), body.getSize());
    return out;
}

juce::MemoryBlock dump(int tone, bool sendForm)
{
    CzPatch patch;
    cz_factory(static_cast<uint32_t>(tone), &patch);
    uint8_t bytes[CZ_SYSEX_SEND_SIZE];
    // The tone number wraps at 64 here: 640 passes 0, 5 passes 5.
    cz_sysex_encode(&patch, 0, static_cast<unsigned>(tone % 64), bytes);
    juce::MemoryBlock block(bytes, CZ_SYSEX_SIZE);
    // Inserting at offset 5 moves the rest back, so this form is one byte longer than
    // CZ_SYSEX_SIZE.
    if (sendForm) block.insert("\x20", 1, 5);
    return block;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    // Declared before the processor so that it is destroyed after it; JUCE has to be up for the
    // processor's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);

    write(dir, "sysex", "tone0", dump(0, false));
    write(dir, "sysex", "tone640-send", dump(640, true));

    orbek::nesko::Processor p;
    juce::MemoryBlock state;
    p.getStateInformation(state);
    write(dir, "state", "default", state);
    // The second state, the performance file and the exported sound below all come from this
    // performance, so it must be loaded before them.
    p.factoryPerformance(20);
    p.getStateInformation(state);
    write(dir, "state", "glass-carousel", state);

    const juce::TemporaryFile temp(".orbeknesko");
    p.save(temp.getFile());
    juce::MemoryBlock file;
    temp.getFile().loadFileAsData(file);
    write(dir, "performance_file", "glass-carousel", file);

    const juce::TemporaryFile sound(".orbeksound");
    p.exportSound(1, sound.getFile());
    juce::MemoryBlock soundFile;
    sound.getFile().loadFileAsData(soundFile);
    // 0x21 is 33: 33 % 5 gives layer 3, and the high nibble 2 selects .orbeksound. The 0x03 below
    // gives layer 3 too, with high nibble 0 for .syx.
    write(dir, "sound_file", "layer-b-sound", withPrefix(0x21, soundFile));
    write(dir, "sound_file", "tone5-syx", withPrefix(0x03, dump(5, false)));

    // A fixed seed, and mt19937's sequence is set by the standard, so each run writes the same
    // four scripts, of 64, 128, 192 and 256 bytes.
    std::mt19937 random(20261217);
    for (int k = 0; k < 4; ++k) {
        std::vector<uint8_t> script(64 + 64 * k);
        for (auto& b : script) b = static_cast<uint8_t>(random());
        // Every seventh byte starts a note on, with notes from 40 to 79 (i = 35 gives 75, i = 42
        // gives 42) and a velocity byte left random; the bound keeps room for it. The target takes
        // message bytes from the front of the input and its integers from the back.
        for (size_t i = 0; i + 2 < script.size(); i += 7) {
            script[i] = 0x90;
            script[i + 1] = static_cast<uint8_t>(40 + i % 40);
        }
        write(dir, "processor_midi", ("script" + std::to_string(k)).c_str(), script.data(), script.size());
    }
    return 0;
}
