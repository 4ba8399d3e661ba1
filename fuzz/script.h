// The input of a sound-engine fuzz target read as a script: values taken from
// the front, one after the other, little-endian. Past the end every read gives
// 0 and done() turns true, so any byte string is a whole script, and a seed or
// a regression input can be written down step by step (fuzz/engine_seeds.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zandrimo::fuzz {

class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool done() const { return pos_ >= size_; }

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    uint16_t u16()
    {
        const unsigned low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }

    uint32_t u32()
    {
        const uint32_t low = u16();
        return low | static_cast<uint32_t>(u16()) << 16;
    }

    float f32()
    {
        const uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // Fills `out` with the next `count` bytes, zeros past the end.
    void bytes(void* out, size_t count)
    {
        auto* to = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < count; ++i) to[i] = byte();
    }

    // A selector of a call that takes values 0 .. valid - 1: mostly one of
    // those or the first one past them, sometimes one far beyond.
    unsigned selector(unsigned valid)
    {
        const unsigned b = byte();
        return b < 248 ? b % (valid + 1) : 0xFFFFFFF0u + (b & 7);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace zandrimo::fuzz
