// Browser category of every factory tone, generated with the bank from its
// source (tools/bank), so a tone and its category are written in one place.
#pragma once

#include <cstdint>

namespace orbek::nesko {

// 1 "Drums", 2 "Synths", 3 "Keys", 4 "Mallets", 5 "Strings", 6 "Bass",
// 7 "Winds", 8 "Effects"; one entry per factory tone.
extern const uint8_t category_for_program[2042];

} // namespace orbek::nesko
