#include "engine/Engine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/cz_bank.h"
#include "core/cz_sysex.h"

namespace orbek {

namespace {

constexpr float kFrameScale = 1.0f / 8388608.0f;   // core output units per full scale (2^23)

// Motion values are stored in the core's signed 16-bit fields; values beyond that
// range (or not numbers at all) must not wrap around into the opposite extreme.
int16_t toCore(float value)
{
    if (value != value) return 0;
    return static_cast<int16_t>(std::lroundf(std::clamp(value, -32768.0f, 32767.0f)));
}

// The arpeggiator or the transport may start voices in the middle of a call.
bool sequenced(const CzState& core)
{
    return core.running || (core.arp.mode != 0 && core.arp.count != 0);
}

// A voice that sounds until new MIDI: its key is down and the amplitude
// envelope of a line that decides its end holds at a sustain step, which only a
// release lets go (a voice ends when its first line's, and with two lines also
// its second line's, envelope has ended).
bool noteHeld(const CzState& core)
{
    for (unsigned i = 0; i < core.voice_limit; ++i) {
        const CzVoice& voice = core.voices[i];
        if (!voice.active || voice.gate == 0) continue;
        const int lines = voice.line_count >= 2 ? 2 : 1;
        for (int k = 0; k < lines; ++k)
            if (voice.lines[k].dca.holding && !voice.lines[k].dca.ended) return true;
    }
    return false;
}

// A silent engine's core frames: the core and the effects move their clocks
// (each takes its own shortcut; the core's silence is already known from
// Engine::silent()), the tone check and motion find no voice, and the history
// already holds the zeros they make.
void advanceSilent(Engine& engine, int64_t count)
{
    constexpr int run = 64;
    int32_t six[run * CZ_OUTPUTS];
    engine.counter = static_cast<int>((engine.counter + count) % Engine::toneCheckEvery);
    while (count > 0) {
        const unsigned frames = static_cast<unsigned>(std::min<int64_t>(count, run));
        if (!cz_skip_found_silent(&engine.core, frames)) cz_render_samples(&engine.core, six, frames);
        // The core made only zeros, so the effects see no send and make only
        // the dry zeros: their clocks alone move.
        cz_effects_idle(&engine.effects, &engine.core, frames);
        count -= frames;
    }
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
    taps = sharedSincTable(rate);
    reset();
}

void Engine::reset()
{
    cz_panic(&core);
    cz_effects_clear(&effects);
    position = 0.0;
    produced = -1;
    counter = 0;
    quietFrames = kSincTaps;
    monoFrames = kSincTaps;
    std::fill(std::begin(recentLeft), std::end(recentLeft), 0.0);
    std::fill(std::begin(recentRight), std::end(recentRight), 0.0);
    recentNewest = kRecentLength - kSincTaps;
    stockNext = stockEnd = 0;
}

void Engine::panic()
{
    cz_panic(&core);
    stockNext = stockEnd = 0;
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

namespace {

// The motion values in the core's units, as every sounding line gets them.
struct Motion {
    int16_t pitch, dcw, trims[2];
};

Motion motionOf(float pitch, float timbre, float balance)
{
    return {toCore(pitch * 512.0f),
            toCore(timbre * 1023.0f),
            {toCore(std::max(balance, 0.0f) * -32767.0f), balance < 0.0f ? toCore(balance * 32767.0f) : int16_t(0)}};
}

// The lines a motion push reaches: those of sounding voices, at most two each,
// until `visit` returns false; returns whether it never did. No slot from the
// voice limit up can be sounding.
template <class Core, class Visit>
bool eachMovedLine(Core& core, Visit visit)
{
    for (unsigned slot = 0; slot < core.voice_limit; ++slot) {
        auto& voice = core.voices[slot];
        if (!voice.active || voice.line_count == 0) continue;
        const int lines = std::min<int>(voice.line_count, 2);
        for (int i = 0; i < lines; ++i)
            if (!visit(voice.lines[i], i)) return false;
    }
    return true;
}

} // namespace

void Engine::syncMotion()
{
    const Motion m = motionOf(motionPitch, motionTimbre, lineBalance);
    eachMovedLine(core, [&](CzLine& line, int i) {
        if (line.motion_pitch != m.pitch) {
            line.motion_pitch = m.pitch;
            cz_pitch_update(&line);
        }
        line.motion_dcw = m.dcw;
        line.trim = m.trims[i];
        return true;
    });
}

// Whether the motion pushes and tone checks of the next `due` core frames would
// all leave the core as it is, so the frames may be made in longer runs. Within
// one render call nothing reaches the core from outside, and voices only fall
// silent, unless the arpeggiator or the transport starts one: then never. A
// tone check that finds a voice to reconfigure changes it, so any mismatch rules
// runs out once a check falls within the frames.
bool Engine::boundariesIdle(int64_t due) const
{
    if (due <= 0 || sequenced(core)) return false;
    const Motion m = motionOf(motionPitch, motionTimbre, lineBalance);
    const bool settled = eachMovedLine(core, [&](const CzLine& line, int i) {
        return line.motion_pitch == m.pitch && line.motion_dcw == m.dcw && line.trim == m.trims[i];
    });
    if (!settled) return false;
    if (counter != 0 && counter + due <= toneCheckEvery) return true;
    for (unsigned slot = 0; slot < core.voice_limit; ++slot) {
        const CzVoice& voice = core.voices[slot];
        if (voice.active && std::memcmp(&voice.patch, &core.channels[voice.channel].patch, sizeof voice.patch) != 0)
            return false;
    }
    return true;
}

// Core frames are made in runs that end where the next tone check or motion push
// is due, so those land on the same frames as when the core is run frame by
// frame; while those would change nothing (`idle`), in runs of up to longestRun.
int Engine::coreRun(int64_t limit, bool idle) const
{
    const int run = idle ? longestRun : motionEvery - counter % motionEvery;
    return limit < run ? static_cast<int>(limit) : run;
}

// `count` core frames (at most longestRun): a run from coreRun().
void Engine::coreFrames(float* left, float* right, int count)
{
    if (counter == 0) cz_tone_check(&core);
    if (counter % motionEvery == 0) syncMotion();
    counter = (counter + count) % toneCheckEvery;

    int32_t six[longestRun * CZ_OUTPUTS];
    int32_t two[longestRun * 2];
    const unsigned frames = static_cast<unsigned>(count);
    cz_render_samples(&core, six, frames);
    // The effects wake at their first send; frames before it go in a call of their
    // own, as they would one by one.
    unsigned quiet = 0;
    while (quiet < frames) {
        const int32_t* sends = six + quiet * CZ_OUTPUTS + 2;
        if (sends[0] | sends[1] | sends[2] | sends[3]) break;
        ++quiet;
    }
    if (quiet > 0 && quiet < frames) {
        cz_effects_render(&effects, &core, six, two, quiet);
        cz_effects_render(&effects, &core, six + quiet * CZ_OUTPUTS, two + quiet * 2, frames - quiet);
    } else {
        cz_effects_render(&effects, &core, six, two, frames);
    }
    for (int i = 0; i < count; ++i) {
        left[i] = static_cast<float>(two[2 * i]) * kFrameScale;
        right[i] = static_cast<float>(two[2 * i + 1]) * kFrameScale;
    }
    int zeros = 0;
    while (zeros < count && (two[2 * (count - 1 - zeros)] | two[2 * (count - 1 - zeros) + 1]) == 0) ++zeros;
    quietFrames = std::min(zeros == count ? quietFrames + count : zeros, kSincTaps);
}

// The frames this call draws that the stock does not hold; with `ahead`, while
// a held note keeps the core from falling silent, also those of the frames
// that follow: made now, the core reaches them as it would call by call, since
// nothing reaches it in between, and silent() stays false through them.
int64_t Engine::coreFramesToMake(int64_t due, int frames, int ahead)
{
    const int64_t held = stockEnd - stockNext;
    if (due <= held) return 0;
    if (ahead <= 0 || sequenced(core) || !noteHeld(core)) return due - held;
    ++aheadCalls;
    const int64_t all = rate == kCoreRate ? int64_t{frames} + ahead : coreFramesDue(frames + ahead);
    return all - held;
}

// Whether the stock surely holds every core frame the next `frames` output
// frames draw, without their walk: the last one reads no further than
// `frames` steps past the read position.
bool Engine::stockCovers(int frames) const
{
    const double held = stockEnd - stockNext;
    return held > position - static_cast<double>(produced) + kCoreRate / rate * frames + 1.0;
}

// drawCoreFrame() takes the next core frame from the stock, which a run of up
// to `make` frames fills when it is empty.
void Engine::restock(int64_t& make, bool idle)
{
    const int count = coreRun(make, idle);
    coreFrames(stockLeft, stockRight, count);
    make -= count;
    stockNext = 0;
    stockEnd = count;
}

bool Engine::silent() const
{
    return stockNext == stockEnd && quietFrames >= kSincTaps && !effects.active && cz_silent(&core);
}

void Engine::frame(float& left, float& right)
{
    int64_t make = 1;
    drawCoreFrame(left, right, make, false);
}

// How many core frames the next `frames` output frames of the resampler draw:
// its position walk, without the interpolation.
namespace {

// Whether no rebase can fall within the next `frames` frames: then only the
// last frame's read position decides how far the newest frame moves, as read
// positions only grow.
bool noRebaseWithin(double position, double step, int frames)
{
    return frames > 0 && position + (step + 1.0) * frames + 1.0 < static_cast<double>(kRebaseAfter);
}

// The end of such a walk, from the last frame's read position `last`.
int64_t drawUpTo(double last, double step, double& position, int64_t& produced)
{
    const int64_t needed = floorPosition(last);
    const int64_t due = needed > produced ? needed - produced : 0;
    produced += due;
    position = last + step;
    return due;
}

// The resampler's walk over `frames` output frames, without the interpolation:
// moves the read position and the newest frame index as resample() does and
// returns how many core frames it draws.
int64_t walk(double& position, int64_t& produced, double step, int frames)
{
    if (noRebaseWithin(position, step, frames)) {
        double at = position;
        for (int i = 1; i < frames; ++i) at += step;
        return drawUpTo(at, step, position, produced);
    }
    int64_t due = 0;
    for (int i = 0; i < frames; ++i) {
        const int64_t needed = floorPosition(position);
        if (produced < needed) {
            due += needed - produced;
            produced = needed;
        }
        position += step;
        if (produced > kRebaseAfter) {
            const int64_t shift = produced & ~static_cast<int64_t>(kSincTaps - 1);
            position -= static_cast<double>(shift);
            produced -= shift;
        }
    }
    return due;
}

} // namespace

// How many core frames the next `frames` output frames of the resampler draw.
// The walk sums the step frame by frame, each sum rounded by at most half a
// unit in its last place; where every value within that much of the last read
// position has the same whole part, that part decides without the sums.
int64_t Engine::coreFramesDue(int frames) const
{
    const double step = kCoreRate / rate;
    if (noRebaseWithin(position, step, frames)) {
        const double last = position + step * (frames - 1);
        const double slack = (last + 1.0) * (frames + 2) * 0x1p-52;
        const int64_t low = floorPosition(last - slack);
        if (low == floorPosition(last + slack)) return low > produced ? low - produced : 0;
    }
    double position = this->position;
    int64_t produced = this->produced;
    return walk(position, produced, step, frames);
}

// The read positions of several silent engines walked together: in walk()'s
// first branch each position is a chain of sums that waits on nothing else, and
// up to four of them are summed side by side so that they overlap.
void Engine::skipSilent(Engine* const* engines, int count, int frames)
{
    constexpr int together = 4;
    for (int first = 0; first < count; first += together) {
        const int group = std::min(count - first, together);
        double at[together] = {}, step[together] = {};
        bool summed[together] = {};
        for (int j = 0; j < group; ++j) {
            const Engine& e = *engines[first + j];
            step[j] = kCoreRate / e.rate;
            summed[j] = e.rate != kCoreRate && noRebaseWithin(e.position, step[j], frames);
            at[j] = e.position;
        }
        for (int i = 1; i < frames; ++i)
            for (int j = 0; j < together; ++j) at[j] += step[j];
        for (int j = 0; j < group; ++j) {
            Engine& e = *engines[first + j];
            int64_t due = frames;
            if (summed[j]) {
                due = drawUpTo(at[j], step[j], e.position, e.produced);
            } else if (e.rate != kCoreRate) {
                due = walk(e.position, e.produced, step[j], frames);
            }
            if (frames > 0) advanceSilent(e, due);
        }
    }
}

bool Engine::render(float* left, float* right, int frames, int ahead)
{
    if (frames <= 0) return silent();
    const bool quiet = silent();
    if (rate == kCoreRate) {
        if (quiet) {
            advanceSilent(*this, frames);
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
            return true;
        }
        int64_t make = coreFramesToMake(frames, frames, ahead);
        const bool idle = boundariesIdle(make);
        for (int i = 0; i < frames; ++i) drawCoreFrame(left[i], right[i], make, idle);
        return false;
    }
    if (quiet) {
        // resample() without the kernel and the history, which holds only zeros.
        const int64_t due = walk(position, produced, kCoreRate / rate, frames);
        advanceSilent(*this, due);
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        return true;
    }
    // Made no further ahead than this call reads (or than `ahead` allows), so
    // MIDI between calls reaches the same frames.
    int64_t make = stockCovers(frames) ? 0 : coreFramesToMake(coreFramesDue(frames), frames, ahead);
    const bool idle = boundariesIdle(make);
    resample(left, right, frames, [&](float& l, float& r) { drawCoreFrame(l, r, make, idle); });
    return false;
}

} // namespace orbek
