// Packs tones into the factory bank's delta format: each entry is a base index
// and an operation stream against that base's tone (see core/bank_sysex/bank_decoder.h).
//
// The packer
// - picks for every tone, among its nearest earlier tones (or none), the base
//   that gives the smallest entry, keeping every chain at four entries or
//   fewer; a deep base is charged a few bytes per level, since a tone at the
//   end of a chain can be no other tone's base (the weight that packs the bank
//   smallest is kept);
// - writes each stream with the fewest bytes (an exact search over the 128
//   positions), never two literals in a row and never a skip at the end, and
//   splits runs longer than 32 into a skip of 32 and further skips;
// - chooses the dictionary's 2- and 4-byte sequences from what the literals
//   write, in a few rounds, and keeps the round with the smallest bank.
// Everything is deterministic: the same tones give the same bytes.
#pragma once

#include "bank_source.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace banktool {

struct PackedBank {
    std::vector<uint32_t> offsets{0};        // entry count + 1
    std::vector<uint8_t> packed;
    std::array<uint8_t, 640> dictionary{};
};

struct PackStats {
    size_t roots = 0;
    size_t chains[5] = {};                   // entries by chain length 1-4
    size_t smallest = 0, largest = 0;        // entry sizes in bytes
    size_t total = 0;
};

// Throws std::runtime_error when a tone cannot be written at all (only possible
// with a run of more than 32 changed bytes that no dictionary sequence breaks).
PackedBank packBank(const std::vector<ToneBytes>& tones);

PackStats packStats(const PackedBank& bank);

// The shortest operation stream that turns `base` into `target` with the given
// dictionary (the stream of one entry, without its base index), or nothing
// when the format's rules leave no way to write it.
std::optional<std::vector<uint8_t>> packStream(const ToneBytes& target, const ToneBytes& base,
                                               const std::array<uint8_t, 640>& dictionary);

} // namespace banktool
