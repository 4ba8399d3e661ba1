/*
 * Encodes a palette image as a complete PNG in memory. encodePng writes signature, header,
 * palette, image data and end mark in that order, passing all but the signature through chunk,
 * which adds length and checksum. The pixel rows go through zlibStream first, which falls back to
 * stored blocks when it cannot compress.
 */
#include "png.h"

#include <algorithm>

#ifdef ZANDRIMO_AUDIT_ZLIB
#include <zlib.h>
#endif

namespace audit {

namespace {

// Most significant byte first, as PNG and the zlib checksum require: 258 becomes 0, 0, 1, 2.
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    put32(png, uint32_t(data.size()));
    // An index rather than a pointer, since the inserts may reallocate. The CRC covers type and
    // data but not the length.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, crc32(png.data() + start, png.size() - start));
}

uint32_t adler32(const std::vector<uint8_t>& data)
{
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

} // namespace

std::vector<uint8_t> storedZlibStream(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // A do-while, so that empty input still yields one final block. The length field has 16 bits:
    // 70000 bytes become a block of 65535 and a last one of 4465.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);   // final-block bit, block type 0
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(pos), raw.begin() + long(pos + n));
        pos += n;
    } while (pos < raw.size());
    put32(z, adler32(raw));
    return z;
}

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc)
{
    // Inverting on entry and exit lets a caller pass an earlier result as `crc` to carry on over
    // the next bytes.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::vector<uint8_t> zlibStream(const std::vector<uint8_t>& raw)
{
#ifdef ZANDRIMO_AUDIT_ZLIB
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(size);
    // `size` goes in as the buffer's capacity and comes back as the compressed length.
    if (compress2(z.data(), &size, raw.data(), uLong(raw.size()), 6) == Z_OK) {
        z.resize(size);
        return z;
    }
#endif
    return storedZlibStream(raw);
}

std::vector<uint8_t> encodePng(const Image& image)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, image.width);
    put32(header, image.height);
    header.insert(header.end(), {8, 3, 0, 0, 0});   // 8 bits, palette, deflate, no filter, no interlace
    chunk(png, "IHDR", header);

    std::vector<uint8_t> palette;
    for (const auto& rgb : image.palette) palette.insert(palette.end(), rgb.begin(), rgb.end());
    chunk(png, "PLTE", palette);

    std::vector<uint8_t> raw;
    raw.reserve(size_t(image.width + 1) * image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        raw.push_back(0);   // filter type: none
        const auto row = image.pixels.begin() + long(size_t(y) * image.width);
        raw.insert(raw.end(), row, row + image.width);
    }
    chunk(png, "IDAT", zlibStream(raw));
    chunk(png, "IEND", {});
    return png;
}

} // namespace audit
