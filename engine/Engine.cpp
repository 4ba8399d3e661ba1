#include "engine/Engine.h"

#include <algorithm>
#include <stdexcept>

#include "core/cz_bank.h"
#include "core/cz_sysex.h"

namespace orbek {

namespace {

constexpr int kToneCheckEvery = 128;   // core frames between two tone checks
constexpr int kMotionEvery = 32;       // core frames between two motion pushes
constexpr float kFrameScale = 1.0f / 8388608.0f;   // core output units per full scale (2^23)

// Motion values are stored in the core's signed 16-bit fields; values beyond that
// range (or not numbers at all) must not wrap around into the opposite extreme.
int16_t toCore(float value)
{
    if (value != value) return 0;
    return static_cast<int16_t>(std::lroundf(std::clamp(value, -32768.0f, 32767.0f)));
}

} // namespace

Engine::Engine()
{
    factory.resize(cz_bank_count);
    for (uint32_t i = 0; i < cz_bank_count; ++i)
        if (cz_factory(i, &factory[i]) != 0) throw std::runtime_error("Invalid factory patch");
    cz_init(&core);
    cz_effects_clear(&effects);
    core.metronome = 0;
    prepare(kCoreRate);
}

void Engine::prepare(double hostRate)
{
    rate = clampRate(hostRate);
    buildSincTable(taps, rate);
    reset();
}

void Engine::reset()
{
    cz_panic(&core);
    cz_effects_clear(&effects);
    position = 0.0;
    produced = -1;
    counter = 0;
    historyLeft.fill(0.0f);
    historyRight.fill(0.0f);
}

void Engine::panic()
{
    cz_panic(&core);
}

int Engine::latency() const
{
    return resamplerLatency(rate);
}

void Engine::midi(const uint8_t* msg, unsigned len)
{
    if (msg == nullptr || len == 0) return;
    if (msg[0] == 0xF0) {
        installDump(msg, len);
        return;
    }
    cz_midi_prepared(&core, msg, len, programTone(msg, len));
    // A voice started by this message carries the motion values from its first frame.
    if (motionPitch != 0.0f || motionTimbre != 0.0f || lineBalance != 0.0f) syncMotion();
}

const CzPatch* Engine::programTone(const uint8_t* msg, unsigned len) const
{
    const unsigned channel = msg[0] & 0x0F;
    if ((msg[0] & 0xF0) != 0xC0 || channel >= CZ_CHANNELS || len < 2) return nullptr;
    const size_t index = static_cast<size_t>(core.bank[channel]) * 128 + msg[1];
    return index < factory.size() ? &factory[index] : nullptr;
}

// A tone dump always lands on channel 1, whatever channel the sender used.
void Engine::installDump(const uint8_t* msg, unsigned len)
{
    CzPatch tone{};
    if (cz_sysex_decode(&tone, msg, len) == 0) core.channels[0].patch = tone;
}

void Engine::syncMotion()
{
    const int16_t pitch = toCore(motionPitch * 512.0f);
    const int16_t dcw = toCore(motionTimbre * 1023.0f);
    const int16_t trims[2] = {
        toCore(std::max(lineBalance, 0.0f) * -32767.0f),
        lineBalance < 0.0f ? toCore(lineBalance * 32767.0f) : int16_t(0),
    };
    for (CzVoice& voice : core.voices) {
        if (!voice.active || voice.line_count == 0) continue;
        const int lines = std::min<int>(voice.line_count, 2);
        for (int i = 0; i < lines; ++i) {
            CzLine& line = voice.lines[i];
            if (line.motion_pitch != pitch) {
                line.motion_pitch = pitch;
                cz_pitch_update(&line);
            }
            line.motion_dcw = dcw;
            line.trim = trims[i];
        }
    }
}

void Engine::frame(float& left, float& right)
{
    if (counter == 0) cz_render(&core, nullptr, 0);
    const int count = counter;
    counter = (count + 1) % kToneCheckEvery;
    if (count % kMotionEvery == 0) syncMotion();

    int32_t six[CZ_OUTPUTS];
    int32_t two[2];
    cz_render_samples(&core, six, 1);
    cz_effects_render(&effects, &core, six, two, 1);
    left = static_cast<float>(two[0]) * kFrameScale;
    right = static_cast<float>(two[1]) * kFrameScale;
}

void Engine::render(float* left, float* right, int frames)
{
    if (frames <= 0) return;
    if (rate == kCoreRate) {
        for (int i = 0; i < frames; ++i) frame(left[i], right[i]);
        return;
    }
    resample(left, right, frames, [this](float& l, float& r) { frame(l, r); });
}

} // namespace orbek
