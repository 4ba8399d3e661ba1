// Any effect settings (every byte value, any tempo) and any input frames
// through the effects stage: until the first send the output is exactly 128 x
// the dry signal, and so it is whenever both returns are switched off; the
// returns never add more than the tank and the delay line can hold; the ring
// positions stay inside their rings.
//
// Script (fuzz/script.h): steps until the input ends, each a byte whose value
// modulo 4 chooses:
//   0 settings: tempo (u16), reverb level, reverb time, delay level, delay feedback, delay division
//   1 a block: frames 1 + u16 % 1024, then for each of the six inputs a shape
//     byte (% 5: silence, constant, impulse, square with a period byte, noise)
//     and a value (u32 as int32; noise uses it as its seed and takes a shift byte)
//   2 silence: frames (u16) modulo 8192
//   3 cz_effects_clear
#include <vector>

#include "core/cz_effects.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/script.h"

using namespace zandrimo::fuzz;

namespace {

// The most the two returns add to an output: the reverb returns 8 x 4 x 7
// taps of at most 32 768 x level / 127, the delay 8 x 16 x 32 768 x level /
// 127, with both levels at most 255: below 2^25 together.
constexpr int64_t returnLimit = int64_t{1} << 25;

int32_t sat32(int64_t x) { return x > INT32_MAX ? INT32_MAX : x < INT32_MIN ? INT32_MIN : static_cast<int32_t>(x); }

void settings(CzState& state, Script& in)
{
    state.tempo = in.u16();
    state.reverb_level = in.byte();
    state.reverb_time = in.byte();
    state.delay_level = in.byte();
    state.delay_feedback = in.byte();
    state.delay_division = in.byte();
}

// One of the six inputs of a block, frame-major like the renderer's output.
void shape(std::vector<int32_t>& in, unsigned channel, unsigned frames, Script& script)
{
    const unsigned kind = script.byte() % 5;
    const int32_t value = static_cast<int32_t>(script.u32());
    uint32_t noise = static_cast<uint32_t>(value) | 1;
    const unsigned period = kind == 3 ? 1 + script.byte() : 1;
    const unsigned shift = kind == 4 ? script.byte() % 32 : 0;
    for (unsigned n = 0; n < frames; ++n) {
        int32_t v = 0;
        switch (kind) {
        case 1: v = value; break;
        case 2: v = n == 0 ? value : 0; break;
        case 3: v = (n / period) % 2 ? value : -(value / 2); break;
        case 4:
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            v = static_cast<int32_t>(noise) >> shift;
            break;
        default: break;
        }
        in[CZ_OUTPUTS * n + channel] = v;
    }
}

void checkPositions(const CzEffects& fx)
{
    FUZZ_CHECK(fx.history_pos < CZ_FX_HISTORY && fx.phase < 4 && fx.delay_write < CZ_FX_DELAY_LINE);
    FUZZ_CHECK(fx.tank_a1_pos < CZ_FX_TANK_A1 && fx.tank_a2_pos < CZ_FX_TANK_A2);
    FUZZ_CHECK(fx.tank_b1_pos < CZ_FX_TANK_B1 && fx.tank_b2_pos < CZ_FX_TANK_B2);
    FUZZ_CHECK(fx.diffuser1_pos < CZ_FX_DIFFUSER1 && fx.diffuser2_pos < CZ_FX_DIFFUSER2);
    FUZZ_CHECK(fx.diffuser3_pos < CZ_FX_DIFFUSER3 && fx.diffuser4_pos < CZ_FX_DIFFUSER4);
    FUZZ_CHECK(fx.tank_mod_a_pos < CZ_FX_TANK_MOD && fx.tank_mod_b_pos < CZ_FX_TANK_MOD);
    FUZZ_CHECK(fx.tank_ap_a_pos < CZ_FX_TANK_AP_A && fx.tank_ap_b_pos < CZ_FX_TANK_AP_B);
    FUZZ_CHECK(fx.predelay_pos < CZ_FX_PREDELAY);
}

void render(CzEffects& fx, const CzState& state, const std::vector<int32_t>& in, unsigned frames)
{
    bool sends = false;
    for (unsigned n = 0; n < frames; ++n)
        for (int k = 2; k < CZ_OUTPUTS; ++k) sends |= in[CZ_OUTPUTS * n + k] != 0;
    const bool dryOnly = (!fx.active && !sends) || (state.reverb_level == 0 && state.delay_level == 0);

    std::vector<int32_t> out(2 * frames);
    cz_effects_render(&fx, &state, in.data(), out.data(), frames);
    for (unsigned n = 0; n < frames; ++n)
        for (int k = 0; k < 2; ++k) {
            const int64_t dry = sat32(int64_t{128} * in[CZ_OUTPUTS * n + k]);
            const int64_t wet = out[2 * n + k] - dry;
            FUZZ_CHECK(dryOnly ? wet == 0 : std::llabs(wet) <= returnLimit);
        }
    // A send wakes the stage; an active stage goes back to rest on its own
    // once its tail has died away exactly.
    FUZZ_CHECK(!sends || fx.active);
    checkPositions(fx);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Script in(data, size);
    static CzState state;
    static CzEffects fx;
    cz_init(&state);
    cz_effects_clear(&fx);

    std::vector<int32_t> frames;
    unsigned rendered = 0;
    while (!in.done() && rendered < 10 * 44100) {
        switch (in.byte() % 4) {
        case 0: settings(state, in); break;
        case 1: {
            const unsigned n = 1 + in.u16() % 1024;
            frames.assign(CZ_OUTPUTS * n, 0);
            for (unsigned k = 0; k < CZ_OUTPUTS; ++k) shape(frames, k, n, in);
            render(fx, state, frames, n);
            rendered += n;
            break;
        }
        case 2: {
            const unsigned n = in.u16() % 8192;
            frames.assign(CZ_OUTPUTS * n, 0);
            render(fx, state, frames, n);
            rendered += n;
            break;
        }
        default: cz_effects_clear(&fx); break;
        }
    }
    return 0;
}
