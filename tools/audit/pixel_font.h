// A 3 x 5 pixel font (digits, capitals, common punctuation) for labels in the
// audit's pictures; lower case is drawn as capitals.
#pragma once

#include "png.h"

#include <string>

namespace audit {

// Draws `text` with its top-left corner at (x, y), each font pixel `scale`
// pixels square, one blank column between letters; clipped to the image.
// Returns the x just after the text.
uint32_t drawText(Image& image, uint32_t x, uint32_t y, const std::string& text, uint8_t colour, uint32_t scale = 1);

constexpr uint32_t kGlyphAdvance = 4;   // pixels per letter at scale 1
constexpr uint32_t kGlyphHeight = 5;

} // namespace audit
