// CZ single-tone system-exclusive codec.
#include "core/cz_sysex.h"

#include <string.h>

namespace {

const uint8_t header[4] = {0xF0, 0x44, 0x00, 0x00};
const uint8_t send_data = 0x20;
const uint8_t end_of_exclusive = 0xF7;

} // namespace

extern "C" int cz_sysex_decode(CzPatch* out, const uint8_t* message, size_t length)
{
    if ((length != CZ_SYSEX_SIZE && length != CZ_SYSEX_SEND_SIZE) || !message || !out) return -1;
    if (memcmp(message, header, sizeof header) != 0) return -1;
    if ((message[4] >> 4) != 0x7 || message[5] >= 0x80 || message[length - 1] != end_of_exclusive)
        return -1;
    if (length == CZ_SYSEX_SEND_SIZE && message[5] != send_data) return -1;

    const uint8_t* data = message + (length == CZ_SYSEX_SEND_SIZE ? 7 : 6);
    uint8_t tone[CZ_PATCH_SIZE];
    for (int k = 0; k < CZ_PATCH_SIZE; ++k) {
        const uint8_t low = data[2 * k];
        const uint8_t high = data[2 * k + 1];
        if (low > 0x0F || high > 0x0F) return -1;
        tone[k] = (uint8_t)(low | (high << 4));
    }
    // The envelope end steps decide which steps the sound path walks.
    if (!cz_patch_valid((const CzPatch*)tone)) return -1;
    memcpy(out, tone, CZ_PATCH_SIZE);
    return 0;
}

extern "C" size_t cz_sysex_encode(const CzPatch* patch, unsigned channel, unsigned program, uint8_t* buffer)
{
    if (!patch || !cz_patch_valid(patch) || program > 127 || channel > 15 || !buffer) return 0;
    memcpy(buffer, header, sizeof header);
    buffer[4] = (uint8_t)(0x70 + channel);
    buffer[5] = (uint8_t)program;
    const uint8_t* tone = (const uint8_t*)patch;
    for (int k = 0; k < CZ_PATCH_SIZE; ++k) {
        buffer[6 + 2 * k] = tone[k] & 0x0F;
        buffer[7 + 2 * k] = tone[k] >> 4;
    }
    buffer[CZ_SYSEX_SIZE - 1] = end_of_exclusive;
    return CZ_SYSEX_SIZE;
}
