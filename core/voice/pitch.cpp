// Pitch of a line (1/512 semitone), its phase increment, and the per-channel vibrato.
#include "internal.h"

// 113 semitones of 512 steps.
static const int32_t PITCH_MAX = 57856;
static const uint32_t VIBRATO_HALF = 0x8000;

void line_base_pitch(const CzState* state, const CzVoice* voice, CzLine* line, unsigned index)
{
    const CzPatch* patch = &voice->patch;
    const unsigned channel = voice->channel;
    int32_t p = (int32_t)voice->note * 512;
    // The three offsets are +5, -19 and -7 semitones, an octave apart; bit 4 wins if bit 8 is set
    // too.
    if (patch->line_octave & 4) p += 2560;
    else if (patch->line_octave & 8) p -= 9728;
    else p -= 3584;
    if (index == 1) {
        const int32_t detune = patch->detune_note * 512 + patch->detune_fine * 2;
        p += (patch->detune_sign & 1) ? -detune : detune;
    }
    p += state->bend[channel];
    if (state->vibrato[channel].enabled && (state->channels[channel].filter & 1))
        p += state->vibrato[channel].output;
    line->pitch = (uint16_t)(p < 0 ? 0 : p > PITCH_MAX ? PITCH_MAX : p);
}

extern "C" void cz_pitch_update(CzLine* line)
{
    const int32_t q = (int32_t)line->pitch + (int32_t)(line->dco.value >> 11) + line->mod_pitch + line->motion_pitch;
    // Out of range the increment is 0 and the phase stands still. The test also keeps the table
    // index q >> 9 within 0-127.
    if (q <= 0 || q > 65535) {
        line->increment = 0;
    } else {
        const uint32_t base = cz_pitch[q >> 9];
        const uint32_t fine = q & 511;
        line->increment = fine ? base + (base >> 12) * cz_fine[fine] : base;
    }
    // High notes get less DCW depth so the phase distortion does not fold over.
    const int32_t limit = 1024 - (int32_t)(line->increment >> 18);
    // An increment of 2^26 gives 1024 - 256 = 768; from 2^28 up no depth is left.
    line->dcw_limit = (uint16_t)(limit < 0 ? 0 : limit);
}

static uint16_t vibrato_advance(uint16_t phase, unsigned step)
{
    const uint32_t sum = (uint32_t)phase + step;
    // Each half ends exactly on its boundary, whatever the step: 0x7F00 + 0x200 stops at 0x8000,
    // and 0xFF00 + 0x200 stops at 0.
    if (phase < VIBRATO_HALF) return (uint16_t)(sum < VIBRATO_HALF ? sum : VIBRATO_HALF);
    return (uint16_t)((sum & VIBRATO_HALF) ? (sum & 0xFFFF) : 0);
}

// Shape magnitude 0-255 and sign for a phase; the phase always stops at 0x8000 and 0.
static int32_t vibrato_shape(unsigned wave, unsigned phase)
{
    const bool second = phase >= VIBRATO_HALF;
    const unsigned x = (phase >> 7) & 255;
    // This shape never goes negative: it switches between no offset and full offset.
    if (wave & 0x02) return second ? 255 : 0;
    int32_t u;
    if (wave & 0x04) u = second ? x : 255 - x;
    else if (wave & 0x20) u = second ? 255 - x : x;
    else {
        // y runs 0-511 over the half cycle and is folded at its middle, giving a triangle that
        // peaks at 255.
        const unsigned y = (phase >> 6) & 511;
        u = (phase & 0x4000) ? 511 - y : y;
    }
    return second ? -u : u;
}

// All channels move first, so that the lines below pick up this step's vibrato output. A pitch
// bend also reaches sounding voices here, through line_base_pitch.
void vibrato_step(CzState* state)
{
    for (unsigned c = 0; c < CZ_CHANNELS; ++c) {
        CzVibrato* vib = &state->vibrato[c];
        const CzPatch* patch = &state->channels[c].patch;
        if (vib->delay > 0) {
            // While the delay counts down the phase stands still, so the vibrato sets in from
            // where it was left.
            vib->delay -= 1;
            vib->output = 0;
            continue;
        }
        vib->phase = vibrato_advance(vib->phase, cz_u16le(patch->vibrato_rate_step));
        const int32_t u = vibrato_shape(patch->vibrato_wave, vib->phase);
        // Rounding the magnitude down to a multiple of 8 before applying the sign keeps both
        // swings equal: scale 100 at shape 255 gives 25500 / 32 = 796, then 792.
        const int32_t magnitude = (int32_t)((cz_u16le(patch->vibrato_depth_scale) * (uint32_t)(u < 0 ? -u : u)) / 32 & ~7u);
        vib->output = (int16_t)(u < 0 ? -magnitude : magnitude);
    }
    // No slot from the voice limit up can be sounding.
    for (unsigned i = 0; i < state->voice_limit; ++i) {
        CzVoice* voice = &state->voices[i];
        if (!voice->active) continue;
        for (unsigned l = 0; l < voice->line_count; ++l) {
            line_base_pitch(state, voice, &voice->lines[l], l);
            // Must follow line_base_pitch, whose pitch it turns into the increment and DCW limit.
            cz_pitch_update(&voice->lines[l]);
        }
    }
}
