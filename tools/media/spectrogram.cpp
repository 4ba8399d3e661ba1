/*
 * Turns takes into a labelled sheet of frequency over time. spectrogramTile reduces samples to one
 * colour index per pixel; spectrogramSheet maps those indices to colours through sheetColour and
 * draws them into one image, which writePng stores. Tile positions come from tileOrigin, which
 * shares columnsFor with the sheet, so a caller that passes the same tile count and layout gets
 * the positions actually drawn. Tiles must be made with the tile size of the sheet's layout.
 */
#include "spectrogram.h"

#include "loudness.h"
#include "spectrum.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {

constexpr size_t kFftSize = 2048;
constexpr int kMargin = 6;
constexpr int kLabelHeight = 14;
constexpr int kHeaderHeight = 46;
constexpr float kLabelFont = 11.0f;

// Hann-windowed frame centred on `centre`, zero outside the take.
std::vector<double> spectrumAt(const float* x, size_t count, long centre)
{
    std::vector<float> frame(kFftSize, 0.0f);
    // The start is negative for centres near the beginning of the take, hence the signed
    // arithmetic and the range check on each sample.
    const long start = centre - long(kFftSize / 2);
    for (size_t i = 0; i < kFftSize; ++i) {
        const long at = start + long(i);
        if (at >= 0 && at < long(count)) frame[i] = x[size_t(at)];
    }
    return powerSpectrum(frame.data(), kFftSize);
}

// A Hann window scales a sine of amplitude A to a peak bin of A N / 4.
double binDb(double power, double full_scale) { return decibels(4.0 * std::sqrt(power) / double(kFftSize) / full_scale); }

uint8_t heat(double db, double floor_db)
{
    // The floor must be below 0 dB. With a floor of -90, -45 dB gives t = 0.5 and index 120; a
    // silent bin is -inf and clamps to 0.
    const double t = std::clamp((db - floor_db) / -floor_db, 0.0, 1.0);
    return uint8_t(std::lround(t * (kHeatColours - 1)));
}

juce::Font font(float height, bool bold = false)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(height, bold ? juce::Font::bold : juce::Font::plain));
#else
    return juce::Font(height, bold ? juce::Font::bold : juce::Font::plain);
#endif
}

} // namespace

juce::Colour sheetColour(uint8_t index)
{
    switch (index) {
    case kBackground: return juce::Colour(28, 28, 32);
    case kText: return juce::Colour(225, 225, 225);
    case kMarker: return juce::Colour(110, 240, 140);
    case kBorder: return juce::Colour(80, 80, 90);
    default: break;
    }
    if (index >= kHeatColours) return juce::Colours::black;
    // Black through blue, magenta, red and yellow to white.
    static const juce::Colour stops[] = {{0, 0, 0},     {20, 20, 110}, {130, 30, 150},
                                         {220, 50, 60}, {250, 170, 30}, {255, 255, 220}};
    const int segments = 5;
    const double pos = double(index) / (kHeatColours - 1) * segments;
    // The cap keeps s + 1 within the stops: index 239 gives pos 5, so s is 4 with fraction 1, the
    // last stop itself. Index 100 gives pos 2.09, just past the third stop.
    const int s = std::min(int(pos), segments - 1);
    return stops[s].interpolatedWith(stops[s + 1], float(pos - s));
}

std::vector<uint8_t> spectrogramTile(const float* x, size_t count, double rate, double full_scale, double span_s,
                                     double mark_s, const SheetLayout& layout)
{
    const uint32_t w = layout.tile_width, h = layout.tile_height;
    std::vector<uint8_t> pixels(size_t(w) * h, 0);

    // The bins each pixel row covers: its band, or the nearest bin when the band is narrower.
    std::vector<size_t> first(h), last(h);
    const double ratio = layout.high_hz / layout.low_hz;
    const double bin = binHz(1, kFftSize, rate);
    for (uint32_t r = 0; r < h; ++r) {
        const double lo = layout.low_hz * std::pow(ratio, double(r) / h);
        const double hi = layout.low_hz * std::pow(ratio, double(r + 1) / h);
        // The spectrum holds kFftSize / 2 + 1 bins, so kFftSize / 2 is the last valid index; bands
        // above half the sample rate all fall on it.
        first[r] = std::min(size_t(std::ceil(lo / bin)), kFftSize / 2);
        last[r] = std::min(size_t(std::floor(hi / bin)), kFftSize / 2);
        // No bin centre lies inside the band, so the one nearest its geometric mean stands in. At
        // 48 kHz bins are 23.4 Hz apart: with the default layout row 0 spans 30 to about 32.4 Hz,
        // giving first 2 and last 1, and both become 1.
        if (first[r] > last[r]) first[r] = last[r] = std::min(size_t(std::lround(std::sqrt(lo * hi) / bin)), kFftSize / 2);
    }

    // A span of 4 s at 48 kHz over 192 columns gives 1000 samples per column, with column 0
    // centred on sample 500.
    const double frames_per_column = span_s * rate / double(w);
    for (uint32_t c = 0; c < w; ++c) {
        const long centre = long((double(c) + 0.5) * frames_per_column);
        // From here on the frames would start past the end of the take, so the remaining columns
        // keep index 0, black.
        if (centre - long(kFftSize / 2) >= long(count)) break;
        const std::vector<double> power = spectrumAt(x, count, centre);
        for (uint32_t r = 0; r < h; ++r) {
            // The strongest bin, not the mean, stands for the band, so a narrow tone stays visible
            // in the wide bands at the top. The + 1 makes last inclusive.
            const double p = *std::max_element(power.begin() + long(first[r]), power.begin() + long(last[r]) + 1);
            // Bands count upwards from low_hz while pixel rows count down from the top, so the row
            // is flipped.
            pixels[size_t(h - 1 - r) * w + c] = heat(binDb(p, full_scale), layout.floor_db);
        }
    }
    if (mark_s >= 0) {
        const long mark = std::lround(mark_s * rate / frames_per_column);
        if (mark < long(w))
            for (uint32_t r = 0; r < h; r += 2) pixels[size_t(r) * w + size_t(mark)] = kMarker;
    }
    return pixels;
}

namespace {

int columnsFor(size_t count, const SheetLayout& layout)
{
    // At least one column even without tiles, since callers divide by the result.
    return std::max(1, std::min(int(layout.columns), int(count)));
}

} // namespace

juce::Point<int> tileOrigin(size_t k, size_t count, const SheetLayout& layout)
{
    const size_t cols = size_t(columnsFor(count, layout));
    // The 2 is a one-pixel border on either side of the tile.
    const int cell_w = int(layout.tile_width) + 2 + kMargin;
    const int cell_h = kLabelHeight + int(layout.tile_height) + 2 + kMargin;
    // With the default layout and 12 tiles, tile 11 is in column 1 of row 1: cells are 200 by 102,
    // so its pixels start at x = 7 + 200 = 207 and y = 61 + 102 = 163.
    return {kMargin + 1 + int(k % cols) * cell_w, kHeaderHeight + kLabelHeight + 1 + int(k / cols) * cell_h};
}

juce::Image spectrogramSheet(const std::string& title, const std::string& notes, const std::vector<SheetTile>& tiles,
                             const SheetLayout& layout)
{
    const int tw = int(layout.tile_width), th = int(layout.tile_height);
    const int cols = columnsFor(tiles.size(), layout);
    // Rounds up, so a partly filled last row counts: 12 tiles in 10 columns need 2 rows.
    const int rows = int((tiles.size() + size_t(cols) - 1) / size_t(cols));
    const int width = std::max(kMargin + cols * (tw + 2 + kMargin), 640);
    const int height = kHeaderHeight + rows * (kLabelHeight + th + 2 + kMargin);
    // The image is created without clearing, so the fill below has to come before any drawing.
    juce::Image image(juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(sheetColour(kBackground));
    g.setColour(sheetColour(kText));
    g.setFont(font(17.0f, true));
    g.drawText(title, kMargin, 4, width - 2 * kMargin, 20, juce::Justification::centredLeft, true);
    g.setFont(font(kLabelFont));
    g.drawText(notes, kMargin, 24, width - 2 * kMargin, 16, juce::Justification::centredLeft, true);

    for (size_t k = 0; k < tiles.size(); ++k) {
        const juce::Point<int> at = tileOrigin(k, tiles.size(), layout);
        g.setColour(sheetColour(kText));
        g.drawText(tiles[k].label, at.x, at.y - 1 - kLabelHeight, tw, kLabelHeight - 1, juce::Justification::bottomLeft, true);
        g.setColour(sheetColour(kBorder));
        g.drawRect(at.x - 1, at.y - 1, tw + 2, th + 2, 1);
        // Pixels of another size would be indexed wrongly or out of range; such a tile keeps its
        // label and border but stays empty.
        if (tiles[k].pixels.size() != size_t(tw) * size_t(th)) continue;
        juce::Image::BitmapData pixels(image, at.x, at.y, tw, th, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) pixels.setPixelColour(x, y, sheetColour(tiles[k].pixels[size_t(y * tw + x)]));
    }
    return image;
}

bool writePng(const juce::Image& image, const juce::File& target)
{
    juce::TemporaryFile temp(target);
    {
        // The stream lives in an inner block so that the file is closed before it replaces the
        // target. A failure in here returns before that step and leaves an existing target as it
        // was.
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr) return false;
        juce::PNGImageFormat png;
        if (!png.writeImageToStream(image, *stream)) return false;
        stream->flush();
        if (stream->getStatus().failed()) return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

} // namespace media
