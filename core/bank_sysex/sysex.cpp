// CZ single-tone system-exclusive codec, and the scan for tone dumps in a
// stream of several (a bank file, perhaps with other messages between them).
#include "core/cz_sysex.h"

#include <string.h>

namespace {

const uint8_t header[4] = {0xF0, 0x44, 0x00, 0x00};
const uint8_t send_data = 0x20;
const uint8_t end_of_exclusive = 0xF7;

bool dump_header(const uint8_t* at) { return memcmp(at, header, sizeof header) == 0 && (at[4] >> 4) == 0x7; }

// The tone bytes of a well-framed message, before the end-step test.
bool unpack(const uint8_t* message, size_t length, uint8_t* tone)
{
    if ((length != CZ_SYSEX_SIZE && length != CZ_SYSEX_SEND_SIZE) || !message) return false;
    if (!dump_header(message) || message[5] >= 0x80 || message[length - 1] != end_of_exclusive) return false;
    if (length == CZ_SYSEX_SEND_SIZE && message[5] != send_data) return false;

    const uint8_t* data = message + (length == CZ_SYSEX_SEND_SIZE ? 7 : 6);
    for (int k = 0; k < CZ_PATCH_SIZE; ++k) {
        const uint8_t low = data[2 * k];
        const uint8_t high = data[2 * k + 1];
        if (low > 0x0F || high > 0x0F) return false;
        tone[k] = (uint8_t)(low | (high << 4));
    }
    return true;
}

// The message starting at `at` runs to the first status byte after its header:
// an F7 closes it, anything else (or the stream's end) cuts it short. A closed
// message shorter than a dump is some other message of the CZ's (a handshake
// or a request): no dump, and `length` says how far to skip.
bool measure(const uint8_t* data, size_t size, size_t at, CzDump* dump)
{
    *dump = CzDump{at, size - at, CZ_DUMP_CUT_SHORT};
    for (size_t k = at + 5; k < size; ++k) {
        if (data[k] < 0x80) continue;
        if (data[k] != end_of_exclusive) {
            dump->length = k - at;
            return true;
        }
        dump->length = k + 1 - at;
        if (dump->length < CZ_SYSEX_SIZE) return false;
        uint8_t tone[CZ_PATCH_SIZE];
        if (!unpack(data + at, dump->length, tone))
            dump->status = CZ_DUMP_BAD_DATA;
        else
            dump->status = cz_patch_valid((const CzPatch*)tone) ? CZ_DUMP_TONE : CZ_DUMP_INVALID_TONE;
        return true;
    }
    return true;
}

} // namespace

extern "C" int cz_sysex_decode(CzPatch* out, const uint8_t* message, size_t length)
{
    uint8_t tone[CZ_PATCH_SIZE];
    if (!out || !unpack(message, length, tone)) return -1;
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

extern "C" int cz_sysex_find(const uint8_t* data, size_t size, size_t from, CzDump* found)
{
    if (!data || !found) return 0;
    for (size_t at = from; at + 5 <= size; ++at) {
        if (data[at] != 0xF0 || !dump_header(data + at)) continue;
        if (measure(data, size, at, found)) return 1;
        at += found->length - 1;
    }
    return 0;
}
