// The rack with any performance bytes, any MIDI and any sample rate: every
// output sample is finite and within what the rack can produce, and after
// all that a correct performance sounds finite again (one NaN or infinity
// must neither reach the sound nor stay in the smoothers; the core's whole-
// number settings must never come from an undefined conversion).
//
// Script (fuzz/script.h): a rate byte (an index into `rates`, NaN and
// infinities included), then steps until the input ends, each a byte whose
// value modulo 10 chooses:
//   0 a 32-bit field of the performance: offset (u16, to a multiple of 4),
//     then a kind byte (% 8: raw bits (u32), NaN, +inf, -inf, a small number
//     (int16 / 64), +-1e30 (bit 0 of a byte), a whole number (int16), 0);
//     then apply
//   1 a byte of the performance: offset (u16), value; then apply
//   2 Rack::midi: length 1 + b % 4, the bytes
//   3 Rack::forwardMidi (to the engines, system exclusive included): length 1 + u16 % 300, the bytes
//   4 render: frames (u16) modulo 4096
//   5 transport: running = bit 0, restart = bit 1
//   6 reset
//   7 prepare: rate byte
//   (resets and prepares past the fourth of an input are skipped)
//   8 b % 3: releaseMidi, releaseUnowned (cut = bit 2), refreshGate
//   9 note on: channel byte (low nibble), note, velocity (both 7 bits)
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/Engine.h"
#include "engine/Rack.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/script.h"
#include "tests/support/busy_performance.h"

using namespace zandrimo::fuzz;
using orbek::nesko::Config;
using orbek::nesko::Rack;

namespace {

// Each layer's engine gives at most 256 (the core's 32-bit output x 2^-23)
// times the resampling kernel's gain (below 1.2); the filter passes a sample
// or limits it to 12, the three taps return at most 1 each, level and pan
// gains are at most 1, and the master at most +6 dB: 2 x 4 x (3 + 308) < 4096.
constexpr float outputLimit = 4096.0f;

constexpr double rates[16] = {44100.0, 48000.0, 96000.0, 8000.0, 22050.0, 192000.0, 384000.0, 88200.0,
                              4000.0, 500000.0, 0.0, -48000.0, 11025.0,
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};

double rate(Script& in) { return rates[in.byte() % 16]; }

// The rack every input starts from, as a new one would be. Building one per
// input would spend the run unpacking the factory bank four times over, and
// preparing one sizes 24 delay lines of 3.1 s, so the rack is prepared again
// only for another rate and otherwise reset.
class Host {
public:
    Rack& fresh(double sampleRate)
    {
        for (auto& engine : rack_->engines) {
            cz_init(&engine->core);
            engine->core.metronome = 0;
            engine->motionPitch = engine->motionTimbre = engine->lineBalance = 0.0f;
        }
        for (Rack::Runtime& r : rack_->runtime) {
            Rack::Runtime start;
            for (int tap = 0; tap < 3; ++tap)   // the lines' memory stays; reset() clears them
                for (int side = 0; side < 2; ++side) start.delays[tap][side].swap(r.delays[tap][side]);
            r = std::move(start);
        }
        rack_->config = Config{};
        rack_->masterGain = Rack::masterStart;
        rack_->running = 0;
        if (sampleRate == prepared_) {
            rack_->reset();
            rack_->apply(rack_->config);
        } else {
            prepare(sampleRate);
        }
        return *rack_;
    }

    void prepare(double sampleRate)
    {
        rack_->prepare(sampleRate);
        prepared_ = sampleRate;
    }

private:
    Rack* rack_ = new Rack;      // lives until the process ends
    double prepared_ = 44100.0;  // what a new rack is prepared for
};

float value(Script& in)
{
    switch (in.byte() % 8) {
    case 0: return in.f32();
    case 1: return std::numeric_limits<float>::quiet_NaN();
    case 2: return std::numeric_limits<float>::infinity();
    case 3: return -std::numeric_limits<float>::infinity();
    case 4: return static_cast<int16_t>(in.u16()) / 64.0f;
    case 5: return in.byte() & 1 ? 1e30f : -1e30f;
    case 6: {
        const int32_t whole = static_cast<int16_t>(in.u16());
        float bits;
        std::memcpy(&bits, &whole, sizeof bits);
        return bits;
    }
    default: return 0.0f;
    }
}

void render(Rack& rack, int frames)
{
    static std::vector<float> left, right;
    left.assign(static_cast<size_t>(frames), 0.0f);
    right.assign(static_cast<size_t>(frames), 0.0f);
    rack.render(left.data(), right.data(), frames);
    for (int n = 0; n < frames; ++n) {
        FUZZ_CHECK(std::isfinite(left[n]) && std::abs(left[n]) <= outputLimit);
        FUZZ_CHECK(std::isfinite(right[n]) && std::abs(right[n]) <= outputLimit);
    }
}

// Whatever the performance, the core settings the rack writes are in their
// ranges: the core divides by its tempo, and its voice filter stays off.
void apply(Rack& rack, const Config& config)
{
    rack.apply(config);
    for (const auto& engine : rack.engines) {
        const CzState& core = engine->core;
        const CzChannel& channel = core.channels[0];
        FUZZ_CHECK(core.tempo >= 30 && core.tempo <= 300 && core.reverb_time <= 120);
        FUZZ_CHECK(channel.send1 <= 127 && channel.send2 == 0 && channel.volume == 100 && channel.pan == 64);
        FUZZ_CHECK((channel.filter >> 1) == 0);
        FUZZ_CHECK(core.voice_limit >= 1 && core.voice_limit <= CZ_VOICES);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Host host;
    Script in(data, size);
    Rack& rack = host.fresh(rate(in));
    Config config;
    auto* bytes = reinterpret_cast<unsigned char*>(&config);
    std::vector<uint8_t> message;

    // Resetting or preparing clears 24 delay lines of 3.1 s (at 384 kHz, 115 MB):
    // a few per input show what they do without spending the run on it.
    constexpr int maxResets = 4;
    int resets = 0;
    int rendered = 0;
    while (!in.done() && rendered < 24000) {
        switch (in.byte() % 10) {
        case 0: {
            const size_t offset = (in.u16() % sizeof(Config)) & ~size_t{3};
            const float v = value(in);
            std::memcpy(bytes + offset, &v, sizeof v);
            apply(rack, config);
            break;
        }
        case 1: {
            const size_t offset = in.u16() % sizeof(Config);
            bytes[offset] = in.byte();
            apply(rack, config);
            break;
        }
        case 2:
            message.resize(1 + in.byte() % 4);
            in.bytes(message.data(), message.size());
            rack.midi(message.data(), static_cast<unsigned>(message.size()));
            break;
        case 3:
            message.resize(1 + in.u16() % 300);
            in.bytes(message.data(), message.size());
            rack.forwardMidi(message.data(), static_cast<unsigned>(message.size()));
            break;
        case 4: {
            const int frames = in.u16() % 4096;
            render(rack, frames);
            rendered += frames;
            break;
        }
        case 5: {
            const uint8_t b = in.byte();
            rack.transport(b & 1, b & 2);
            break;
        }
        case 6:
            if (++resets <= maxResets) rack.reset();
            break;
        case 7: {
            const double r = rate(in);
            if (++resets <= maxResets) host.prepare(r);
            break;
        }
        case 8: {
            const uint8_t b = in.byte();
            if (b % 3 == 0) rack.releaseMidi();
            else if (b % 3 == 1) rack.releaseUnowned(b & 4);
            else rack.refreshGate();
            break;
        }
        default: {
            const uint8_t note[3] = {static_cast<uint8_t>(0x90 | (in.byte() & 15)), static_cast<uint8_t>(in.byte() & 127),
                                     static_cast<uint8_t>(in.byte() & 127)};
            rack.midi(note, 3);
            break;
        }
        }
    }

    apply(rack, zandrimo::test::busyPerformance());
    const uint8_t note[3] = {0x90, 60, 100};
    rack.midi(note, 3);
    render(rack, 1024);
    return 0;
}
