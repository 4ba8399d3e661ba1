// A minimal PNG encoder for palette images (8 bits per pixel).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace audit {

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;                    // palette index per pixel, row by row
    std::vector<std::array<uint8_t, 3>> palette;    // at most 256 colours

    Image() = default;
    Image(uint32_t w, uint32_t h, uint8_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint8_t& at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
};

std::vector<uint8_t> encodePng(const Image& image);

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0);

// The image data stream: zlib-compressed where zlib is at hand, else in
// stored (uncompressed) deflate blocks, which any PNG reader accepts.
std::vector<uint8_t> zlibStream(const std::vector<uint8_t>& raw);
std::vector<uint8_t> storedZlibStream(const std::vector<uint8_t>& raw);

} // namespace audit
