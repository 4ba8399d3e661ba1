/*
 * Draws short labels into a palette image from a built-in table of 3 x 5 glyphs. drawText looks up
 * each character with glyphFor, paints its lit font pixels as squares and moves right by one
 * advance. Unlit pixels are left alone, so the background shows through.
 */
#include "pixel_font.h"

#include <cctype>
#include <cstring>

namespace audit {

namespace {

// Five rows per glyph, three bits per row, the top bit the left pixel.
struct Glyph {
    char c;
    uint8_t rows[5];
};

constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
    {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}},
    {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}},
    {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}},
    {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}}, {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}},
    {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}},
    {' ', {0, 0, 0, 0, 0}}, {'-', {0, 0, 7, 0, 0}}, {'.', {0, 0, 0, 0, 2}}, {',', {0, 0, 0, 2, 4}},
    {'\'', {2, 2, 0, 0, 0}}, {'/', {1, 1, 2, 4, 4}}, {'+', {0, 2, 7, 2, 0}}, {'#', {5, 7, 5, 7, 5}},
    {'(', {1, 2, 2, 2, 1}}, {')', {4, 2, 2, 2, 4}}, {'&', {2, 5, 2, 5, 3}}, {'!', {2, 2, 2, 0, 2}},
    {'?', {6, 1, 2, 0, 2}}, {':', {0, 2, 0, 2, 0}}, {'_', {0, 0, 0, 0, 7}}, {'*', {5, 2, 7, 2, 5}},
    {'=', {0, 7, 0, 7, 0}},
};

// A character without a glyph becomes '?', so it still takes up one advance. The first glyph is
// the last resort should '?' ever leave the table.
const Glyph& glyphFor(char c)
{
    const char upper = char(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kGlyphs)
        if (g.c == upper) return g;
    for (const Glyph& g : kGlyphs)
        if (g.c == '?') return g;
    return kGlyphs[0];
}

} // namespace

uint32_t drawText(Image& image, uint32_t x, uint32_t y, const std::string& text, uint8_t colour, uint32_t scale)
{
    for (char c : text) {
        const Glyph& g = glyphFor(c);
        for (uint32_t row = 0; row < kGlyphHeight * scale; ++row) {
            for (uint32_t col = 0; col < 3 * scale; ++col) {
                // The mask runs 4, 2, 1 from left to right, so a row value of 5 lights the two
                // outer columns. At scale 2, col 0 and 1 both test the 4.
                if (!(g.rows[row / scale] & (4u >> (col / scale)))) continue;
                const uint32_t px = x + col, py = y + row;
                // Image::at does no bounds check, so the clipping has to happen here.
                if (px < image.width && py < image.height) image.at(px, py) = colour;
            }
        }
        // Clipped letters advance too: two letters from x = 10 at scale 1 return 18.
        x += kGlyphAdvance * scale;
    }
    return x;
}

} // namespace audit
