// CZ tone banks: ".syx" files that hold many tone dumps one after another
// (sometimes with handshakes or other devices' messages between them), read
// into folders of sound files and written back from them.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

#include "core/cz_sysex.h"

namespace orbek::nesko {

// The largest bank file read.
constexpr juce::int64 maxBankBytes = 4 * 1024 * 1024;

// One dump of a bank: where it starts, what the scan made of it, and its tone
// when it has one.
struct BankDump {
    size_t offset = 0;
    int status = CZ_DUMP_CUT_SHORT;
    CzPatch tone{};
};

// Every dump in `bytes`, in order.
std::vector<BankDump> scanBank(const juce::MemoryBlock& bytes);

// "tone", "cut short", "bad data" or "invalid tone".
juce::String dumpStatusText(int status);

// What reading a bank did. `error` is set when nothing was written.
struct BankImport {
    int imported = 0;
    juce::StringArray skipped;   // "dump 3 at byte 790: cut short"
    juce::File folder;
    juce::String error;

    // "N tones imported, M skipped", then one line per skipped dump.
    juce::String report() const;
};

// Reads `bank` and writes each of its tones as a sound file named after the
// bank and the tone's place ("Bank A 01", …) into `folder`, which must not
// exist yet: all of them, or none and the folder not made.
BankImport splitBank(const juce::File& bank, const juce::File& folder);

// splitBank into a new folder of `sounds` named after the bank file (made
// unique with a number when that name is taken).
BankImport importBank(const juce::File& bank, const juce::File& sounds);

// Writes the sound files directly in `folder`, in name order, as one bank of
// consecutive dumps; whole or not at all. Empty on success, else the reason.
juce::String joinBank(const juce::File& folder, const juce::File& bank);

} // namespace orbek::nesko
