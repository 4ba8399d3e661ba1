// The rules the tone core's constant tables are generated from. Used by the
// generator (make_tables) and by the tests that check the shipped tables.
#pragma once

#include <cmath>
#include <cstdint>

namespace tables {

// One cycle of a raised cosine, 2047 (1 - cos(2 pi k / 2048)) rounded, held at 0
// within ten positions of either end and at its 4094 peak within ten of the
// middle, as the chip's table is; eight rows measured from the chip replace the
// rounded ideal (they lie within a few steps of it).
inline int16_t cosine(int k)
{
    struct Row { int k, value; };
    static const Row measured[] = {{128, 156}, {256, 600}, {512, 2049}, {768, 3496},
                                   {1280, 3492}, {1536, 2042}, {1792, 595}, {1920, 153}};
    for (const Row& r : measured)
        if (r.k == k) return (int16_t)r.value;
    if (k <= 10 || k >= 2037) return 0;
    if (k >= 1014 && k <= 1033) return 4094;
    const long double pi = 3.141592653589793238462643383279502884L;
    return (int16_t)std::lround(2047.0L * (1.0L - std::cos(2.0L * pi * k / 2048.0L)));
}

inline uint16_t volume(int i)
{
    return i == 0 ? 0 : (uint16_t)std::floor(std::pow(2.0L, 13.0L * i / 511.0L) + 1e-12L);
}

// Index 62 (MIDI note 69) sounds at 442 Hz; one cycle is 2^31 of phase.
inline uint32_t pitch(int i)
{
    return (uint32_t)std::floor(2147483648.0L / 40000.0L * 442.0L * std::pow(2.0L, (i - 62) / 12.0L));
}

inline uint16_t fine(int k)
{
    return (uint16_t)std::floor(4096.0L * (std::pow(2.0L, k / 6144.0L) - 1.0L) + 1e-12L);
}

// Highest DCO level byte for base pitches from 36 semitones up: one step lower
// every two semitones, then falling fast over the top eight semitones.
inline uint8_t pitch_limit(int i)
{
    return (uint8_t)(i < 70 ? 102 - i / 2 : 56 - 8 * (i - 70));
}

inline uint32_t divisor(int n)
{
    return n < 2 ? 0 : (uint32_t)(4294967296ULL / (uint64_t)n);
}

// Listed values: the key-follow curve over base pitch and the stored key-follow amounts.
constexpr uint8_t key_curve[64] = {
    0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 9, 10,
    11, 11, 12, 13, 14, 15, 17, 18, 19, 20, 22, 23, 25, 27, 29, 31, 33, 35, 37, 40,
    42, 45, 48, 51, 54, 58, 61, 65, 69, 74, 78, 83, 89, 94, 100, 106, 113, 120, 127, 0,
    0, 0};
constexpr uint8_t key_amp[10] = {0, 8, 17, 26, 36, 47, 58, 69, 82, 95};
constexpr uint8_t key_wave[10] = {0, 31, 44, 57, 70, 83, 96, 110, 146, 255};

} // namespace tables
