#include "spectrogram.h"

#include "fft.h"
#include "pixel_font.h"

#include <algorithm>
#include <cmath>

namespace audit {

namespace {

constexpr size_t kFftSize = 2048;
constexpr int kHeatColours = 240;
constexpr uint32_t kMargin = 6;
constexpr uint32_t kLabelHeight = kGlyphHeight + 3;
constexpr uint32_t kHeaderHeight = 36;

// Hann-windowed frame centred on `centre`, zero outside the take.
std::vector<double> spectrumAt(const std::vector<float>& x, long centre)
{
    std::vector<float> frame(kFftSize, 0.0f);
    const long start = centre - long(kFftSize / 2);
    for (size_t i = 0; i < kFftSize; ++i) {
        const long at = start + long(i);
        if (at >= 0 && at < long(x.size())) frame[i] = x[size_t(at)];
    }
    return powerSpectrum(frame.data(), kFftSize);
}

// A Hann window scales a sine of amplitude A to a peak bin of A N / 4.
double binDb(double power)
{
    const double amplitude = 4.0 * std::sqrt(power) / double(kFftSize);
    return toDb(amplitude);
}

uint8_t heat(double db, double floor_db)
{
    const double t = std::clamp((db - floor_db) / -floor_db, 0.0, 1.0);
    return uint8_t(std::lround(t * (kHeatColours - 1)));
}

} // namespace

std::vector<std::array<uint8_t, 3>> sheetPalette()
{
    // Black through blue, magenta, red and yellow to white.
    static const double stops[][3] = {{0, 0, 0},       {20, 20, 110},  {130, 30, 150},
                                      {220, 50, 60},   {250, 170, 30}, {255, 255, 220}};
    const int segments = 5;
    std::vector<std::array<uint8_t, 3>> palette(256, {0, 0, 0});
    for (int i = 0; i < kHeatColours; ++i) {
        const double pos = double(i) / (kHeatColours - 1) * segments;
        const int s = std::min(int(pos), segments - 1);
        const double f = pos - s;
        for (int c = 0; c < 3; ++c)
            palette[size_t(i)][size_t(c)] = uint8_t(std::lround(stops[s][c] + f * (stops[s + 1][c] - stops[s][c])));
    }
    palette[kBackground] = {28, 28, 32};
    palette[kText] = {225, 225, 225};
    palette[kMarker] = {110, 240, 140};
    palette[kBorder] = {80, 80, 90};
    return palette;
}

std::vector<uint8_t> spectrogramTile(const Take& take, double span_s, const SheetLayout& layout)
{
    const uint32_t w = layout.tile_width, h = layout.tile_height;
    std::vector<uint8_t> pixels(size_t(w) * h, 0);

    // The bins each pixel row covers: its band, or the nearest bin when the band is narrower.
    std::vector<size_t> first(h), last(h);
    const double ratio = layout.high_hz / layout.low_hz;
    const double bin = binHz(1, kFftSize);
    for (uint32_t r = 0; r < h; ++r) {
        const double lo = layout.low_hz * std::pow(ratio, double(r) / h);
        const double hi = layout.low_hz * std::pow(ratio, double(r + 1) / h);
        first[r] = size_t(std::ceil(lo / bin));
        last[r] = std::min(size_t(std::floor(hi / bin)), kFftSize / 2);
        if (first[r] > last[r]) first[r] = last[r] = std::min(size_t(std::lround(std::sqrt(lo * hi) / bin)), kFftSize / 2);
    }

    const double frames_per_column = span_s * kRate / double(w);
    for (uint32_t c = 0; c < w; ++c) {
        const long centre = long((double(c) + 0.5) * frames_per_column);
        if (centre - long(kFftSize / 2) >= long(take.samples.size())) break;
        const std::vector<double> power = spectrumAt(take.samples, centre);
        for (uint32_t r = 0; r < h; ++r) {
            const double p = *std::max_element(power.begin() + long(first[r]), power.begin() + long(last[r]) + 1);
            pixels[size_t(h - 1 - r) * w + c] = heat(binDb(p), layout.floor_db);
        }
    }
    const long off = std::lround(double(take.note_off) / frames_per_column);
    if (off >= 0 && off < long(w))
        for (uint32_t r = 0; r < h; r += 2) pixels[size_t(r) * w + size_t(off)] = kMarker;
    return pixels;
}

Image spectrogramSheet(const std::string& title, const std::string& notes, const std::vector<SheetTile>& tiles,
                       const SheetLayout& layout)
{
    const uint32_t cols = std::max<uint32_t>(1, std::min<uint32_t>(layout.columns, uint32_t(tiles.size())));
    const uint32_t rows = uint32_t((tiles.size() + cols - 1) / cols);
    const uint32_t cell_w = layout.tile_width + 2 + kMargin;
    const uint32_t cell_h = kLabelHeight + layout.tile_height + 2 + kMargin;
    Image image(kMargin + cols * cell_w, kHeaderHeight + rows * cell_h, kBackground);
    image.palette = sheetPalette();
    drawText(image, kMargin, 6, title, kText, 2);
    drawText(image, kMargin, 6 + 2 * kGlyphHeight + 6, notes, kText);

    for (size_t k = 0; k < tiles.size(); ++k) {
        const uint32_t x0 = kMargin + uint32_t(k % cols) * cell_w;
        const uint32_t y0 = kHeaderHeight + uint32_t(k / cols) * cell_h;
        drawText(image, x0 + 1, y0, tiles[k].label, kText);
        const uint32_t ty = y0 + kLabelHeight;
        for (uint32_t x = 0; x < layout.tile_width + 2; ++x) {
            image.at(x0 + x, ty) = kBorder;
            image.at(x0 + x, ty + layout.tile_height + 1) = kBorder;
        }
        for (uint32_t y = 0; y < layout.tile_height + 2; ++y) {
            image.at(x0, ty + y) = kBorder;
            image.at(x0 + layout.tile_width + 1, ty + y) = kBorder;
        }
        if (tiles[k].pixels.size() != size_t(layout.tile_width) * layout.tile_height) continue;
        for (uint32_t y = 0; y < layout.tile_height; ++y)
            for (uint32_t x = 0; x < layout.tile_width; ++x)
                image.at(x0 + 1 + x, ty + 1 + y) = tiles[k].pixels[size_t(y) * layout.tile_width + x];
    }
    return image;
}

} // namespace audit
