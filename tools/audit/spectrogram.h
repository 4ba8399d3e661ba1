// Spectrogram pictures of audit takes: one small tile per tone, the tiles of a
// category laid out on one sheet with the tones' numbers and names.
#pragma once

#include "png.h"
#include "tone_audit.h"

#include <string>
#include <vector>

namespace audit {

struct SheetLayout {
    uint32_t tile_width = 192;     // time across: 0 to span_s
    uint32_t tile_height = 80;     // log frequency up: low_hz to high_hz
    uint32_t columns = 10;         // tiles per row
    double low_hz = 30.0;
    double high_hz = 16000.0;
    double floor_db = -90.0;       // darkest; 0 dB is a sine at one line's full scale
};

// Palette entries besides the heat map 0-239.
enum SheetColour : uint8_t { kBackground = 240, kText, kMarker, kBorder };

// Tile pixels (palette indices, row by row, top row highest frequency) of a
// take over its first span_s seconds, with the note-off marked.
std::vector<uint8_t> spectrogramTile(const Take& take, double span_s, const SheetLayout& layout);

struct SheetTile {
    std::string label;             // e.g. "1234 GLASS PAD"
    std::vector<uint8_t> pixels;   // from spectrogramTile
};

// The tiles in rows under a title line and a line of notes.
Image spectrogramSheet(const std::string& title, const std::string& notes, const std::vector<SheetTile>& tiles,
                       const SheetLayout& layout);

std::vector<std::array<uint8_t, 3>> sheetPalette();

} // namespace audit
