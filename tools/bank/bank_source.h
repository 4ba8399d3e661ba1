// The factory bank's source: tones written in CZ display units (see
// tools/bank/README.md), read into 128-byte tone records.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace banktool {

using ToneBytes = std::array<uint8_t, 128>;

// Browser categories of the factory tones, 1-8.
enum Category { Drums = 1, Synths, Keys, Mallets, Strings, Bass, Winds, Effects };
extern const char* const categoryNames[9];     // index 1-8; entry 0 is empty

struct SourceTone {
    std::string name;
    int category = 0;
    ToneBytes bytes{};
    std::string where;       // "file:line" of the tone or of the rule that made it
};

// One source text; files are read in the order given.
struct SourceFile {
    std::string name;
    std::string text;
};

struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the tones of all files in order; throws SourceError naming file and line.
std::vector<SourceTone> readSource(const std::vector<SourceFile>& files);
// All "*.txt" files of a folder, sorted by file name.
std::vector<SourceFile> loadSourceFolder(const std::string& folder);

// Checks that concern the bank as a whole (names, uniqueness, audibility); with
// `complete` also the full bank's tone count, category counts and first sixteen
// tones. Returns one message per fault.
std::vector<std::string> checkBank(const std::vector<SourceTone>& tones, bool complete);

// The vibrato words stored with the display values (rate, delay and depth 0-99).
uint16_t vibratoRateStep(int rate);
uint16_t vibratoDelayTime(int delay);
uint16_t vibratoDepthScale(int depth);
// Fine detune 0-60 in 1/256 semitone.
uint8_t detuneFine(int fine);

} // namespace banktool
