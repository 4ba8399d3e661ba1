// Placeholder until the packed factory bank is generated: an empty bank.
#include "cz_bank.h"

extern "C" {
const uint32_t cz_bank_count = 0;
const uint32_t cz_bank_offsets[1] = {0};
const uint8_t cz_bank_packed[1] = {0};
const uint8_t cz_bank_dictionary[640] = {0};
const char* const cz_bank_names[1] = {nullptr};
}
