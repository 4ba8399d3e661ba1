// Spectrogram pictures: one small tile per take, the tiles laid out on one
// sheet under a title, each labelled; drawn and written as PNG with JUCE.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct SheetLayout {
    uint32_t tile_width = 192;     // time across: 0 to the tile's span
    uint32_t tile_height = 80;     // log frequency up: low_hz to high_hz
    uint32_t columns = 10;         // tiles per row
    double low_hz = 30.0;
    double high_hz = 16000.0;
    double floor_db = -90.0;       // darkest; 0 dB is a sine at the take's full scale
};

// Colour indices of tile pixels: the heat map 0-239 (black, blue, magenta,
// red, yellow, white) and the sheet's own colours.
enum SheetColour : uint8_t { kBackground = 240, kText, kMarker, kBorder };
constexpr int kHeatColours = 240;
juce::Colour sheetColour(uint8_t index);

// Colour indices of a tile, row by row, top row highest: the take (`count`
// samples at `rate`, full scale `full_scale`) over its first `span_s` seconds,
// with a dotted line at `mark_s` (none when negative or beyond the span).
std::vector<uint8_t> spectrogramTile(const float* samples, size_t count, double rate, double full_scale,
                                     double span_s, double mark_s, const SheetLayout& layout);

struct SheetTile {
    std::string label;             // e.g. "1234 Glass Pad"
    std::vector<uint8_t> pixels;   // from spectrogramTile
};

// Where tile k of `count` lies on its sheet: the top-left of its pixels.
juce::Point<int> tileOrigin(size_t k, size_t count, const SheetLayout& layout);

// The tiles in rows under a title line and a line of notes, each labelled
// above its top-left corner.
juce::Image spectrogramSheet(const std::string& title, const std::string& notes, const std::vector<SheetTile>& tiles,
                             const SheetLayout& layout);

// The picture as a PNG file, moved into place when complete.
bool writePng(const juce::Image& image, const juce::File& target);

} // namespace media
