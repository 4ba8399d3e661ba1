/*
 * Drives the synth engine through MIDI, rendering and direct field access, then compares its
 * output and inner state with references or worked numbers. At 44100 Hz core frames go straight
 * out; at other rates a resampler reads them 32 core frames late. Tests usually build an engine
 * with a known tone, send a note, render and look into `core`. Motion values reach voices every 32
 * core frames and tone changes every 128, so several tests render exact frame counts to stop on
 * either side of such a boundary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/cz_bank.h"
#include "core/cz_effects.h"
#include "core/cz_state.h"
#include "tests/support/held_tone.h"
#include "engine/Engine.h"

using orbek::Engine;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Core samples are integers with 2^23 as full scale, so 8388608 becomes 1.0 and 4194304 becomes
// 0.5.
constexpr float kFrameScale = 1.0f / 8388608.0f;

// The motion tests read both `lines[0]` and `lines[1]` of a voice, so this tone has to sound with
// two lines.
CzPatch heldTone() { return zandrimo::test::heldTone(2); }

// Byte equality covers the whole patch, so a change to a field that no test names still shows.
bool samePatch(const CzPatch& a, const CzPatch& b)
{
    return std::memcmp(&a, &b, sizeof(CzPatch)) == 0;
}

// Writes the tone straight into channel 0, where a new engine holds factory tone 0. No program
// change is involved, so the channel's program number stays as it was. The default rate selects
// the direct path, where one output frame is one core frame.
std::unique_ptr<Engine> makeEngine(double rate = 44100.0)
{
    auto engine = std::make_unique<Engine>();
    engine->prepare(rate);
    engine->core.channels[0].patch = heldTone();
    return engine;
}

void send(Engine& engine, std::vector<uint8_t> msg)
{
    engine.midi(msg.data(), static_cast<unsigned>(msg.size()));
}

// Throws the audio away; callers want the engine moved on by a number of host frames. At 44100 Hz
// that is the same number of core frames.
void render(Engine& engine, int frames)
{
    std::vector<float> left(frames), right(frames);
    engine.render(left.data(), right.data(), frames);
}

// Returns the first active slot playing the note, or null when there is none. The pointer leads
// into the engine's own voice array, so it follows later changes to that slot and must not outlive
// the engine.
CzVoice* firstVoice(Engine& engine, unsigned note)
{
    for (CzVoice& voice : engine.core.voices)
        if (voice.active && voice.note == note) return &voice;
    return nullptr;
}

// Test signal at the core rate: a sine on the left, its cosine on the right.
struct Sine {
    double freq;
    long n = 0;
    void operator()(float& left, float& right)
    {
        // The phase comes from the frame count instead of a running sum, so rounding errors do not
        // build up over thousands of frames.
        const double phase = 2.0 * kPi * freq * static_cast<double>(n++) / 44100.0;
        left = static_cast<float>(std::sin(phase));
        right = static_cast<float>(std::cos(phase));
    }
};

struct Constant {
    float value;
    void operator()(float& left, float& right) { left = right = value; }
};

} // namespace

// --- construction and rate ---------------------------------------------------

TEST(EngineConstruction, StartsAtTheCoreRateWithItsOwnFactoryCopy)
{
    auto engine = std::make_unique<Engine>();
    EXPECT_EQ(engine->rate, 44100.0);
    EXPECT_EQ(engine->latency(), 0);
    // `produced` is the index of the newest core frame, so -1 means none yet and the first one
    // made is frame 0.
    EXPECT_EQ(engine->produced, -1);
    EXPECT_EQ(engine->core.metronome, 0);

    ASSERT_EQ(engine->factory.size(), cz_bank_count);
    CzPatch expected;
    for (uint32_t i = 0; i < cz_bank_count; ++i) {
        ASSERT_EQ(cz_factory(i, &expected), 0);
        ASSERT_TRUE(samePatch(engine->factory[i], expected)) << "tone " << i;
    }
    if (cz_bank_count > 0) {
        EXPECT_TRUE(samePatch(engine->core.channels[0].patch, engine->factory[0]));
    }
}

TEST(EngineLatency, IsTheKernelCentreInHostFramesAndRatesAreClamped)
{
    struct Case {
        double asked, stored;
        int latency;
    };
    // The latency is 32 core frames converted by rate / 44100 and rounded up: 48000 gives 34.83,
    // so 35, and 44100.5 gives 32.0004, so 33. Exactly 44100 uses no kernel and reports 0.
    // Requests of 4000 and 500000 are stored as the limits 8000 and 384000, and their latencies
    // follow the stored rate.
    const Case cases[] = {
        {44100.0, 44100.0, 0},   {48000.0, 48000.0, 35},   {96000.0, 96000.0, 70},
        {8000.0, 8000.0, 6},     {4000.0, 8000.0, 6},      {500000.0, 384000.0, 279},
        {88200.0, 88200.0, 64},  {44100.5, 44100.5, 33},   {22050.0, 22050.0, 16},
    };
    auto engine = std::make_unique<Engine>();
    for (const Case& c : cases) {
        engine->prepare(c.asked);
        EXPECT_EQ(engine->rate, c.stored) << c.asked;
        EXPECT_EQ(engine->latency(), c.latency) << c.asked;
    }
}

// --- direct path ---------------------------------------------------------------

TEST(EngineDirectPath, OutputIsTheCoreFramesScaledToFloat)
{
    auto engine = makeEngine(44100.0);
    auto reference = std::make_unique<CzState>();
    auto effects = std::make_unique<CzEffects>();
    cz_init(reference.get());
    // The engine starts with the metronome at 0, so the reference core must too, or the two states
    // differ before the first frame.
    reference->metronome = 0;
    reference->channels[0].patch = heldTone();
    cz_effects_clear(effects.get());

    const uint8_t noteOn[] = {0x90, 60, 100};
    engine->midi(noteOn, 3);
    cz_midi(reference.get(), noteOn, 3);

    const int frames = 3000;
    // The core writes six values per frame, and the effects turn them into two, interleaved with
    // left at 2 * i and right at 2 * i + 1.
    std::vector<int32_t> six(6 * frames), two(2 * frames);
    cz_render_samples(reference.get(), six.data(), frames);
    cz_effects_render(effects.get(), reference.get(), six.data(), two.data(), frames);

    std::vector<float> left(frames), right(frames);
    int done = 0;
    // The chunks add up to 3000 while the reference is made in one call, so block boundaries must
    // leave no trace in the sound. The first two end at frame 32, where motion is pushed, and
    // later ones run across the 128-frame tone checks.
    for (int chunk : {1, 31, 128, 129, 700, 2011}) {
        engine->render(left.data() + done, right.data() + done, chunk);
        done += chunk;
    }
    ASSERT_EQ(done, frames);

    int mismatches = 0;
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i) {
        // The comparison is exact: scaling by a power of two adds no rounding. Each differing
        // sample adds one to the count, which gives one failure at the end instead of thousands.
        mismatches += left[i] != static_cast<float>(two[2 * i]) * kFrameScale;
        mismatches += right[i] != static_cast<float>(two[2 * i + 1]) * kFrameScale;
        peak = std::max(peak, std::fabs(left[i]));
    }
    EXPECT_EQ(mismatches, 0);
    // Without this, two silent renders would agree and the test would pass.
    EXPECT_GT(peak, 0.001f) << "the test note should be audible";
}

TEST(EngineDirectPath, NothingHappensForNoFrames)
{
    auto engine = makeEngine(44100.0);
    send(*engine, {0x90, 60, 100});
    const uint32_t phase = engine->core.frame_phase;
    // The 7.0 values are markers that show whether a call with zero or negative frames writes to
    // the buffers.
    float left[2] = {7.0f, 7.0f}, right[2] = {7.0f, 7.0f};
    engine->render(left, right, 0);
    engine->render(left, right, -4);
    EXPECT_EQ(engine->core.frame_phase, phase);
    EXPECT_EQ(engine->counter, 0);
    EXPECT_EQ(left[0], 7.0f);
    EXPECT_EQ(right[1], 7.0f);
}

TEST(EngineDirectPath, FrameMakesCoreFramesWhateverTheHostRate)
{
    auto direct = makeEngine(44100.0);
    auto resampled = makeEngine(48000.0);
    send(*direct, {0x90, 62, 100});
    send(*resampled, {0x90, 62, 100});
    const int frames = 600;
    std::vector<float> left(frames), right(frames);
    direct->render(left.data(), right.data(), frames);
    int mismatches = 0;
    for (int i = 0; i < frames; ++i) {
        float l, r;
        // `frame` hands out the next core frame and bypasses the resampler, so the engine prepared
        // for 48000 Hz must match the direct one sample for sample.
        resampled->frame(l, r);
        mismatches += l != left[i] || r != right[i];
    }
    EXPECT_EQ(mismatches, 0);
}

// --- resampling path -------------------------------------------------------------

// Output frame i reads core time i * 44100 / rate, 32 core frames behind: a sine in
// the passband comes out unchanged but for that delay.
TEST(EngineResampler, SineComesOutDelayedByTheKernelCentre)
{
    struct Case {
        double rate, freq;
    };
    const Case cases[] = {
        {48000.0, 1000.0}, {48000.0, 15000.0}, {96000.0, 15000.0}, {44100.5, 7000.0},
        {22050.0, 5000.0}, {8000.0, 1000.0},   {384000.0, 12000.0},
    };
    auto engine = std::make_unique<Engine>();
    for (const Case& c : cases) {
        // The expected phase counts from output frame 0 in each case, so `prepare` has to bring
        // the reused engine's read position back to the start.
        engine->prepare(c.rate);
        const int frames = 4096;
        std::vector<float> left(frames), right(frames);
        engine->resample(left.data(), right.data(), frames, Sine{c.freq});

        const double step = 44100.0 / c.rate;
        // Until 64 core frames have been read, the kernel still covers the empty history before
        // frame 0. At 48000 Hz the step is 0.91875, so 64 / 0.91875 = 69.7 rounds up to 70, and
        // checking starts at frame 71.
        const int settled = static_cast<int>(std::ceil(64.0 / step)) + 1;
        double worst = 0.0;
        for (int i = settled; i < frames; ++i) {
            const double phase = 2.0 * kPi * c.freq * (i * step - 32.0) / 44100.0;
            worst = std::max(worst, std::fabs(left[i] - std::sin(phase)));
            worst = std::max(worst, std::fabs(right[i] - std::cos(phase)));
        }
        EXPECT_LT(worst, 5e-4) << c.rate << " Hz, sine " << c.freq;
    }
}

TEST(EngineResampler, FadesInFromEmptyHistoryToUnityGain)
{
    auto engine = std::make_unique<Engine>();
    engine->prepare(48000.0);
    const int frames = 200;
    std::vector<float> left(frames), right(frames);
    engine->resample(left.data(), right.data(), frames, Constant{1.0f});

    EXPECT_LT(std::fabs(left[0]), 1e-3f);
    // Half way up at the kernel centre, 32 core frames = 34.8 output frames in.
    EXPECT_LT(left[34], 0.5f);
    // Frame 34 reads core time 34 * 0.91875 = 31.2 and frame 35 reads 32.2, so the step's midpoint
    // at 32 lies between them.
    EXPECT_GT(left[35], 0.5f);
    // By frame 72 the read time is 66.2, past the 64 frames of the kernel, so no empty history is
    // left to lower the gain.
    for (int i = 72; i < frames; ++i) ASSERT_NEAR(left[i], 1.0f, 1e-6f) << i;
}

// Downsampling moves the cutoff below the host's Nyquist frequency.
TEST(EngineResampler, RejectsCoreContentAboveTheHostNyquist)
{
    auto engine = std::make_unique<Engine>();
    for (double rate : {8000.0, 22050.0, 32000.0}) {
        engine->prepare(rate);
        // The tones are 6000, 13025 and 18000 Hz, above the host's Nyquist frequency but below the
        // core's 22050. With no lower cutoff, 6000 Hz at a rate of 8000 would fold back to an
        // audible 2000.
        const double freq = 0.5 * rate + 2000.0;
        const int frames = 2048;
        std::vector<float> left(frames), right(frames);
        engine->resample(left.data(), right.data(), frames, Sine{freq});
        double energy = 0.0;
        // The first 256 frames are left out because the fade-in from empty history is not part of
        // the steady rejection being measured.
        for (int i = 256; i < frames; ++i) energy += double(left[i]) * left[i] + double(right[i]) * right[i];
        const double rms = std::sqrt(energy / (2.0 * (frames - 256)));
        EXPECT_LT(rms, 1e-3) << rate;
    }
}

TEST(EngineResampler, RebasingTheReadPositionKeepsTheOutput)
{
    for (double rate : {48000.0, 8000.0, 30000.0}) {
        auto plain = std::make_unique<Engine>();
        auto rebased = std::make_unique<Engine>();
        plain->prepare(rate);
        rebased->prepare(rate);
        const int64_t offset = int64_t(15625000) * 64;   // 10^9, a multiple of the ring size
        rebased->position = static_cast<double>(offset);
        // Position `offset` with `produced` one below it is the fresh state, 0 and -1, moved along
        // by the offset. Because the offset is a multiple of the ring size, core frames land in
        // the same ring slots in both engines.
        rebased->produced = offset - 1;

        const int frames = 512;
        std::vector<float> a(frames), b(frames), scratch(frames);
        // Scaling the frequency with the rate keeps the sine at 16 output frames per cycle: 3000
        // Hz at 48000, 500 Hz at 8000.
        plain->resample(a.data(), scratch.data(), frames, Sine{3000.0 * rate / 48000.0});
        rebased->resample(b.data(), scratch.data(), frames, Sine{3000.0 * rate / 48000.0});

        EXPECT_EQ(rebased->produced, plain->produced) << rate;
        // Near 10^9 a double resolves steps of about 1.2e-7, so the fraction picks up small
        // rounding errors before the rebase and only near equality can be asked for.
        EXPECT_NEAR(rebased->position, plain->position, 1e-6) << rate;
        for (int i = 0; i < frames; ++i) ASSERT_NEAR(a[i], b[i], 1e-5f) << rate << " frame " << i;
    }
}

TEST(EngineResampler, RenderDrawsCoreFramesAtTheRateRatio)
{
    auto engine = makeEngine(48000.0);
    send(*engine, {0x90, 60, 100});
    const int frames = 4800;
    std::vector<float> left(frames), right(frames);
    // The last output frame, 4799, reads core time 4799 * 0.91875 = 4409.08, so core frame 4409 is
    // the newest one needed.
    engine->render(left.data(), right.data(), frames);
    // 4800 output frames at 48 kHz read up to core frame 4409: 4410 frames, 4000 ticks.
    EXPECT_EQ(engine->produced, 4409);
    EXPECT_EQ(engine->core.tick_count, 4000u);
    float peak = 0.0f;
    for (float v : left) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.001f);
}

// A silent engine only walks the read position; it must land where the kernel's
// walk over zeros does, frame for frame, across a rebase too.
TEST(EngineResampler, SilentRenderMovesTheReadPositionAsResamplingDoes)
{
    // The blocks below add up to 1341 output frames. That moves the read position 616 core frames
    // at 96000 Hz, past the 300 left here, but only 154 at 384000 Hz, which stays short of the
    // limit.
    const int64_t nearRebase = orbek::kRebaseAfter - 300;
    for (double rate : {8000.0, 22050.0, 48000.0, 96000.0, 384000.0}) {
        for (int64_t start : {int64_t(-1), nearRebase}) {
            auto silent = std::make_unique<Engine>();
            auto resampled = std::make_unique<Engine>();
            for (Engine* engine : {silent.get(), resampled.get()}) {
                engine->prepare(rate);
                engine->produced = start;
                // The odd fraction makes rounding matter. The positions are later compared
                // exactly, so the silent shortcut must round just as the frame-by-frame walk does.
                engine->position = static_cast<double>(start + 1) + 0.37;
            }
            std::vector<float> left(1000), right(1000);
            for (int frames : {1, 17, 256, 1000, 3, 64}) {
                // `render` returns true when the block was silent, which shows that the engine
                // took the route under test.
                ASSERT_TRUE(silent->render(left.data(), right.data(), frames));
                resampled->resample(left.data(), right.data(), frames, Constant{0.0f});
                ASSERT_EQ(silent->produced, resampled->produced) << rate << " from " << start << " block " << frames;
                ASSERT_EQ(silent->position, resampled->position) << rate << " from " << start << " block " << frames;
            }
        }
    }
}

// --- MIDI --------------------------------------------------------------------------

namespace {

// A MIDI data byte holds seven bits, so the bank is split over controllers 0 and 32: bank 129 goes
// out as 1 and 1.
void selectBank(Engine& engine, unsigned channel, unsigned bank)
{
    send(engine, {uint8_t(0xB0 | channel), 0, uint8_t(bank >> 7)});
    send(engine, {uint8_t(0xB0 | channel), 32, uint8_t(bank & 127)});
}

// The bank must be sent first, because the program change picks its tone from the bank selected at
// that moment. Index 130 becomes bank 1, program 2.
void programChange(Engine& engine, unsigned channel, unsigned index)
{
    selectBank(engine, channel, index / 128);
    send(engine, {uint8_t(0xC0 | channel), uint8_t(index % 128)});
}

} // namespace

TEST(EngineProgramChange, BeyondTheFactoryBankInstallsNothing)
{
    auto engine = makeEngine();
    const unsigned count = cz_bank_count;
    // Index 2053 is bank 16, program 5, and 16383 is bank 127, program 127. The `max` keeps the
    // fourth index beyond the factory bank even if that bank grows past 2053 tones.
    const unsigned indices[] = {count, count + 1, count + 63, std::max(count, 16u * 128 + 5), 16383};
    for (unsigned index : indices) {
        const uint16_t program = engine->core.channels[0].program;
        programChange(*engine, 0, index);
        EXPECT_TRUE(samePatch(engine->core.channels[0].patch, heldTone())) << index;
        EXPECT_EQ(engine->core.channels[0].program, program) << index;
    }
}

TEST(EngineProgramChange, InstallsTheFactoryToneOfBankAndProgram)
{
    auto engine = makeEngine();
    const unsigned last = cz_bank_count - 1;
    for (unsigned index : {0u, std::min(130u, last), last}) {
        // Putting the held tone back means a program change that does nothing cannot pass on the
        // tone left by the previous index.
        engine->core.channels[0].patch = heldTone();
        programChange(*engine, 0, index);
        CzPatch expected;
        ASSERT_EQ(cz_factory(index, &expected), 0);
        EXPECT_TRUE(samePatch(engine->core.channels[0].patch, expected)) << index;
        EXPECT_EQ(engine->core.channels[0].program, index);
    }

    // Channels 2-5 use their own bank select.
    engine->core.channel_mode = 2;
    // Both channels start from the same tone, so a program change that lands on channel 0 instead
    // of index 3 shows up in either check.
    engine->core.channels[0].patch = heldTone();
    engine->core.channels[3].patch = heldTone();
    programChange(*engine, 3, last);
    EXPECT_TRUE(samePatch(engine->core.channels[3].patch, engine->factory[last]));
    EXPECT_TRUE(samePatch(engine->core.channels[0].patch, heldTone()));
}

namespace {

// A CZ tone dump from MIDI channel `channel`; the longer form carries the
// send-data code before the program number.
std::vector<uint8_t> toneDump(const CzPatch& tone, unsigned channel, bool sendForm)
{
    std::vector<uint8_t> msg = {0xF0, 0x44, 0x00, 0x00, uint8_t(0x70 | channel)};
    if (sendForm) msg.push_back(0x20);
    msg.push_back(0x05);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&tone);
    for (size_t k = 0; k < sizeof(CzPatch); ++k) {
        // The low half goes first: 0x5A is sent as 0x0A, 0x05. This keeps the data bytes below
        // 0x80, as MIDI requires inside a system exclusive message.
        msg.push_back(bytes[k] & 0x0F);
        msg.push_back(bytes[k] >> 4);
    }
    msg.push_back(0xF7);
    return msg;
}

// Differs from the held tone in three fields, so an accepted dump can be told from an ignored one.
// The halves of 0x5A and 0xA2 are unequal, so swapping their order would change the result.
CzPatch dumpedTone()
{
    CzPatch tone = heldTone();
    tone.detune_fine = 0x5A;
    tone.dco1_wave[0] = 0xA2;
    tone.dcw1_end = 3;
    return tone;
}

} // namespace

TEST(EngineSysex, ToneDumpLandsOnChannelOneWhateverTheSender)
{
    struct Case {
        unsigned channel;
        bool sendForm;
    };
    const Case cases[] = {{0, false}, {2, false}, {15, false}, {4, true}, {9, true}};
    for (const Case& c : cases) {
        auto engine = makeEngine();
        // The other channels are copied before the dump, so a write that strays beyond channel 0
        // is caught.
        CzPatch others[CZ_CHANNELS];
        for (unsigned i = 0; i < CZ_CHANNELS; ++i) others[i] = engine->core.channels[i].patch;
        const auto msg = toneDump(dumpedTone(), c.channel, c.sendForm);
        // 128 tone bytes make 256 halves; with five header bytes, the 0x05 and the closing 0xF7
        // that is 263, and the send-data code adds one.
        ASSERT_EQ(msg.size(), c.sendForm ? 264u : 263u);
        send(*engine, msg);
        EXPECT_TRUE(samePatch(engine->core.channels[0].patch, dumpedTone())) << c.channel;
        for (unsigned i = 1; i < CZ_CHANNELS; ++i)
            EXPECT_TRUE(samePatch(engine->core.channels[i].patch, others[i])) << c.channel << " " << i;
    }
}

TEST(EngineSysex, RejectedDumpChangesNothing)
{
    auto engine = makeEngine();
    auto badNibble = toneDump(dumpedTone(), 0, false);
    // Tone data starts at index 6, so this overwrites a half byte with 16, one more than four bits
    // can hold.
    badNibble[100] = 0x10;
    auto shortened = toneDump(dumpedTone(), 0, false);
    // Removing one data byte leaves 262 bytes, still framed by 0xF0 and 0xF7 but with half a byte
    // missing.
    shortened.erase(shortened.begin() + 200);
    CzPatch badEnd = dumpedTone();
    // This dump is well formed as a message and has to be refused for its content: an end step of
    // 8.
    badEnd.dca1_end = 8;
    for (const auto& msg : {badNibble, shortened, toneDump(badEnd, 0, false)}) {
        send(*engine, msg);
        EXPECT_TRUE(samePatch(engine->core.channels[0].patch, heldTone()));
    }
}

TEST(EngineMidi, IgnoresEmptyMessages)
{
    auto engine = makeEngine();
    const uint8_t noteOn[] = {0x90, 60, 100};
    engine->midi(nullptr, 3);
    engine->midi(noteOn, 0);
    EXPECT_EQ(cz_active(&engine->core), 0);
    engine->midi(noteOn, 3);
    EXPECT_EQ(cz_active(&engine->core), 1);
}

// --- motion ------------------------------------------------------------------------

TEST(EngineMotion, ReachesSoundingVoicesWithin32CoreFrames)
{
    auto engine = makeEngine(44100.0);
    send(*engine, {0x90, 60, 100});
    render(*engine, 1);   // the push at frame 0 ran with zero motion
    CzVoice* voice = firstVoice(*engine, 60);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->line_count, 2);
    const uint32_t increment = voice->lines[0].increment;

    engine->motionPitch = 2.0f;
    engine->motionTimbre = 0.5f;
    engine->lineBalance = 0.25f;
    // Together with the single frame above this makes core frames 0 to 31. The next push is due at
    // frame 32, so the voice must still hold its old values.
    render(*engine, 31);
    EXPECT_EQ(voice->lines[0].motion_pitch, 0);
    EXPECT_EQ(voice->lines[0].increment, increment);

    render(*engine, 1);
    for (const CzLine& line : voice->lines) {
        EXPECT_EQ(line.motion_pitch, 1024);
        EXPECT_EQ(line.motion_dcw, 512);   // 511.5 rounds away from zero
    }
    EXPECT_EQ(voice->lines[0].trim, -8192);
    EXPECT_EQ(voice->lines[1].trim, 0);
    // Two semitones up: the increment is recomputed at once (about 12 % higher).
    EXPECT_GT(voice->lines[0].increment, increment + increment / 10);
}

// Any one of the three values being non-zero is enough.
TEST(EngineMotion, MidiPushesNonZeroMotionBeforeTheFirstFrame)
{
    struct Case {
        float pitch, timbre, balance;
        int16_t linePitch, dcw, trim1;
    };
    const Case cases[] = {
        {-1.5f, 0.0f, 0.0f, -768, 0, 0},
        {0.0f, 0.25f, 0.0f, 0, 256, 0},
        {0.0f, 0.0f, -0.5f, 0, 0, -16384},
    };
    for (const Case& c : cases) {
        auto engine = makeEngine();
        engine->motionPitch = c.pitch;
        engine->motionTimbre = c.timbre;
        engine->lineBalance = c.balance;
        send(*engine, {0x90, 60, 100});
        CzVoice* voice = firstVoice(*engine, 60);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->lines[0].motion_pitch, c.linePitch);
        EXPECT_EQ(voice->lines[1].motion_pitch, c.linePitch);
        EXPECT_EQ(voice->lines[1].motion_dcw, c.dcw);
        EXPECT_EQ(voice->lines[1].trim, c.trim1);
    }
}

TEST(EngineMotion, MidiLeavesVoicesAloneWhileMotionIsZero)
{
    auto engine = makeEngine();
    send(*engine, {0x90, 60, 100});
    CzVoice* voice = firstVoice(*engine, 60);
    ASSERT_NE(voice, nullptr);
    // 77 and -5 are markers that a push of zero motion would overwrite. A second note and a pitch
    // bend must both leave them in place.
    voice->lines[0].motion_pitch = 77;
    voice->lines[1].trim = -5;
    send(*engine, {0x90, 64, 100});
    send(*engine, {0xE0, 0, 0x50});
    EXPECT_EQ(voice->lines[0].motion_pitch, 77);
    EXPECT_EQ(voice->lines[1].trim, -5);
}

TEST(EngineMotion, ValuesAreRoundedIntoTheCoreUnits)
{
    struct Case {
        float pitch, timbre, balance;
        int16_t linePitch, dcw, trim0, trim1;
    };
    // One semitone is 512 units, so 1/1024 gives 0.5 and rounds to 1, while 100 semitones would be
    // 51200 and stops at 32767. Full timbre is 1023 and full balance 32767.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 0, 0, -32767, 0},
        {0.0f, 0.0f, -1.0f, 0, 0, 0, -32767},
        {0.0f, 0.0f, 0.5f, 0, 0, -16384, 0},          // -16383.5 rounds away from zero
        {0.0f, 0.0f, -0.25f, 0, 0, 0, -8192},
        {1.0f / 1024.0f, -1.0f, 0.0f, 1, -1023, 0, 0},  // half a unit rounds up
        {-1.0f / 1024.0f, 1.0f, 0.0f, -1, 1023, 0, 0},
        {-48.0f, 0.0f, 0.0f, -24576, 0, 0, 0},
        {100.0f, 0.0f, 0.0f, 32767, 0, 0, 0},          // held at the field's limit
        {-100.0f, 0.0f, 0.0f, -32768, 0, 0, 0},
    };
    auto engine = makeEngine();
    send(*engine, {0x90, 60, 100});
    CzVoice* voice = firstVoice(*engine, 60);
    ASSERT_NE(voice, nullptr);
    // One voice runs through the whole table without a reset, so a push must replace the previous
    // values, zeros included, and not add to them.
    for (const Case& c : cases) {
        engine->motionPitch = c.pitch;
        engine->motionTimbre = c.timbre;
        engine->lineBalance = c.balance;
        engine->syncMotion();
        EXPECT_EQ(voice->lines[0].motion_pitch, c.linePitch) << c.pitch;
        EXPECT_EQ(voice->lines[1].motion_pitch, c.linePitch) << c.pitch;
        EXPECT_EQ(voice->lines[0].motion_dcw, c.dcw) << c.timbre;
        EXPECT_EQ(voice->lines[1].motion_dcw, c.dcw) << c.timbre;
        EXPECT_EQ(voice->lines[0].trim, c.trim0) << c.balance;
        EXPECT_EQ(voice->lines[1].trim, c.trim1) << c.balance;
    }
}

TEST(EngineMotion, ReleasedSlotsAreLeftAlone)
{
    auto engine = makeEngine();
    send(*engine, {0x90, 60, 100});
    CzVoice* voice = firstVoice(*engine, 60);
    ASSERT_NE(voice, nullptr);
    // Clearing the flag by hand frees the slot but leaves its lines in place, so a push that
    // ignored the flag would be visible in them.
    voice->active = 0;
    engine->motionPitch = 3.0f;
    engine->syncMotion();
    EXPECT_EQ(voice->lines[0].motion_pitch, 0);
}

// While the motion pushes and tone checks a render call passes over would change
// nothing, it makes its core frames in longer runs; the frames and the core are
// the same as when it makes them one at a time. The motion holds still for most
// blocks and moves in some, the tone changes under the voices, half the chord
// is released and both effects sends are open.
TEST(EngineMotion, LongerRunsGiveTheFramesOfOneAtATime)
{
    for (double rate : {44100.0, 48000.0}) {
        // Blocks of 17 are shorter than the 32-frame push interval, so many calls contain no push;
        // blocks of 256 span several pushes and tone checks.
        for (int block : {17, 256}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
            auto runs = makeEngine(rate);
            auto single = makeEngine(rate);
            std::vector<float> left(block), right(block), singleLeft(block), singleRight(block);
            for (int b = 0; b < 60; ++b) {
                for (Engine* engine : {runs.get(), single.get()}) {
                    CzChannel& channel = engine->core.channels[0];
                    if (b == 0) {
                        channel.send1 = 90;
                        channel.send2 = 60;
                        for (uint8_t note : {48, 52, 55, 60, 64, 67}) send(*engine, {0x90, note, 100});
                    }
                    // This holds for blocks 4, 13, 22 and so on up to 58; between them the motion
                    // stands still, which is what allows longer runs.
                    if (b % 9 == 4) {
                        engine->motionPitch = 0.25f * static_cast<float>(b % 4);
                        engine->motionTimbre = -0.1f * static_cast<float>(b % 3);
                        engine->lineBalance = b % 2 ? 0.3f : -0.2f;
                    }
                    if (b == 23) channel.patch.dco1_wave[0] = 0x20;
                    if (b == 37)
                        for (uint8_t note : {48, 55, 64}) send(*engine, {0x80, note, 0});
                }
                runs->render(left.data(), right.data(), block);
                // As the source for `resample`, this makes the second engine produce its core
                // frames singly while both use the same resampling kernel.
                const auto oneAtATime = [&](float& l, float& r) { single->frame(l, r); };
                if (rate == 44100.0)
                    for (int i = 0; i < block; ++i) single->frame(singleLeft[i], singleRight[i]);
                else
                    single->resample(singleLeft.data(), singleRight.data(), block, oneAtATime);
                ASSERT_EQ(left, singleLeft) << "block " << b;
                ASSERT_EQ(right, singleRight) << "block " << b;
            }
            // Three keys of the chord are never released, so voices must still sound here;
            // otherwise the state comparison would cover an idle core.
            EXPECT_GT(cz_active(&runs->core), 0);
            EXPECT_EQ(std::memcmp(&runs->core, &single->core, sizeof(CzState)), 0);
            EXPECT_EQ(std::memcmp(&runs->effects, &single->effects, sizeof(CzEffects)), 0);
        }
    }
}

// --- tone check and lifecycle --------------------------------------------------------

TEST(EngineToneCheck, RunsOnceEvery128CoreFrames)
{
    auto engine = makeEngine(44100.0);
    send(*engine, {0x90, 60, 100});
    render(*engine, 1);   // the check of frame 0 found nothing to do
    const uint32_t before = engine->core.reconfigures;
    CzPatch changed = heldTone();
    changed.dco1_wave[0] = 0x20;   // square
    engine->core.channels[0].patch = changed;

    // Frame 0 is already made, so these are frames 1 to 127 and the changed tone must wait. The
    // check at frame 128 reconfigures the voice once and gives it the new patch.
    render(*engine, 127);
    EXPECT_EQ(engine->core.reconfigures, before);
    render(*engine, 1);
    EXPECT_EQ(engine->core.reconfigures, before + 1);
    EXPECT_TRUE(samePatch(firstVoice(*engine, 60)->patch, changed));
}

TEST(EngineLifecycle, PanicSilencesVoicesAndResetAlsoClearsEffectsAndResampler)
{
    // A rate other than 44100 puts the resampler to work, so there is a read position and history
    // for `reset` to clear.
    auto engine = makeEngine(48000.0);
    engine->core.channels[0].send1 = 127;
    send(*engine, {0x90, 60, 100});
    render(*engine, 2000);
    ASSERT_GT(cz_active(&engine->core), 0);
    ASSERT_EQ(engine->effects.active, 1);
    const int64_t produced = engine->produced;

    engine->panic();
    EXPECT_EQ(cz_active(&engine->core), 0);
    // `panic` stops the voices but leaves the effects running and the resampler where it was, so
    // tails already in the effects are not cut.
    EXPECT_EQ(engine->effects.active, 1);
    EXPECT_EQ(engine->produced, produced);

    // The panic left no voices, so a new note is needed for `reset` to have one to silence.
    send(*engine, {0x90, 62, 100});
    render(*engine, 100);
    engine->reset();
    EXPECT_EQ(cz_active(&engine->core), 0);
    EXPECT_EQ(engine->effects.active, 0);
    EXPECT_EQ(engine->position, 0.0);
    EXPECT_EQ(engine->produced, -1);
    EXPECT_EQ(engine->counter, 0);
    EXPECT_TRUE(engine->silent());   // the resampler's history holds only zeros
    // Settings survive a reset: the rate, the channel's tone and its effects send stay as they
    // were, so the engine can play on without a new `prepare`.
    EXPECT_EQ(engine->rate, 48000.0);
    EXPECT_TRUE(samePatch(engine->core.channels[0].patch, heldTone()));
    EXPECT_EQ(engine->core.channels[0].send1, 127);
}
