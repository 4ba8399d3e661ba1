/*
 * Builds a WAV file in memory, a 44-byte header followed by one 16-bit value per sample, through
 * little-endian byte helpers, and writes finished byte buffers to disk, reporting failure by the
 * result.
 */
#include "wav.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace audit {

namespace {

void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void tag(std::vector<uint8_t>& b, const char* t)
{
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(t[k]));
}

} // namespace

std::vector<uint8_t> encodeWav(const std::vector<float>& samples, double gain, uint32_t rate)
{
    const uint32_t data = uint32_t(samples.size() * 2);
    std::vector<uint8_t> b;
    b.reserve(44 + data);
    tag(b, "RIFF");
    // The RIFF size leaves out the tag and the size field themselves: 44 - 8 = 36 bytes of header,
    // plus the samples.
    put32(b, 36 + data);
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);          // PCM
    put16(b, 1);          // mono
    put32(b, rate);
    put32(b, rate * 2);   // bytes per second
    put16(b, 2);          // bytes per frame
    put16(b, 16);
    tag(b, "data");
    put32(b, data);
    for (float s : samples) {
        // Clamped before rounding, so the cast to 16 bits cannot wrap: 10000 at gain 4 becomes
        // 32767.
        const long v = std::lround(std::clamp(double(s) * gain, -32768.0, 32767.0));
        put16(b, uint32_t(uint16_t(int16_t(v))));
    }
    return b;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace audit
