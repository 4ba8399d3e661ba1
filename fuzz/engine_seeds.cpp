// Writes the seed corpora of the sound-engine fuzz targets, and the inputs of
// the faults mended before:
//
//   fuzz_engine_seeds CORPUS [REGRESSIONS]
//
// fills CORPUS/<target>/ with small scripts that play the usual paths of each
// target, and REGRESSIONS/<target>/ with one script per fault, each the
// shortest way to it. Every script is written step by step in the grammar its
// target's harness documents (fuzz/<target>.cpp, read by fuzz/script.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/cz_bank.h"
#include "core/cz_state.h"
#include "core/cz_sysex.h"
#include "model/Config.h"

namespace fs = std::filesystem;
using orbek::nesko::Config;
using orbek::nesko::Layer;

namespace {

// A script under construction, in the byte order fuzz/script.h reads.
struct Writer {
    std::vector<uint8_t> bytes;

    Writer& byte(unsigned b)
    {
        bytes.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    Writer& u16(unsigned v) { return byte(v & 0xFF).byte(v >> 8); }
    Writer& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Writer& raw(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
};

void save(const fs::path& dir, const char* target, const char* name, const Writer& w)
{
    fs::create_directories(dir / target);
    std::ofstream(dir / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
}

CzPatch factoryTone(unsigned index)
{
    CzPatch tone{};
    cz_factory(index, &tone);
    return tone;
}

// core_midi steps.
namespace midi {
Writer& noteOn(Writer& w, unsigned c, unsigned n, unsigned v) { return w.byte(1).byte(c).byte(n).byte(v); }
Writer& noteOff(Writer& w, unsigned c, unsigned n) { return w.byte(2).byte(c).byte(n); }
Writer& cc(Writer& w, unsigned c, unsigned number, unsigned value) { return w.byte(3).byte(c).byte(number).byte(value); }
Writer& program(Writer& w, unsigned c, unsigned p, unsigned tone) { return w.byte(4).byte(c).byte(p).u16(tone); }
Writer& render(Writer& w, unsigned frames) { return w.byte(5).u16(frames); }
Writer& direct(Writer& w, unsigned c, unsigned n, unsigned v) { return w.byte(6).byte(c).byte(n).byte(v); }
Writer& limit(Writer& w, unsigned n) { return w.byte(7).byte(n); }
Writer& realtime(Writer& w, unsigned which) { return w.byte(8).byte(which); }   // 0 clock 1 start 2 continue 3 stop 4 reset
Writer& recorder(Writer& w, unsigned on) { return w.byte(8).byte(5).byte(on); }
Writer& bend(Writer& w, unsigned c, unsigned lsb, unsigned msb) { return w.byte(0).byte(2).byte(0xE0 | c).byte(lsb).byte(msb); }
} // namespace midi

void coreMidi(const fs::path& corpus, const fs::path* regressions)
{
    using namespace midi;
    {
        Writer w;
        w.byte(0).byte(8);
        noteOn(w, 0, 60, 100), noteOn(w, 0, 64, 100), noteOn(w, 0, 67, 100), render(w, 2000);
        noteOff(w, 0, 60), noteOff(w, 0, 64), noteOff(w, 0, 67), render(w, 3000);
        save(corpus, "core_midi", "chord", w);
    }
    {
        Writer w;
        w.byte(0).byte(16);
        program(w, 0, 5, 5), cc(w, 0, 64, 127), noteOn(w, 0, 48, 90), render(w, 1000), noteOff(w, 0, 48);
        noteOn(w, 0, 55, 90), render(w, 1000), cc(w, 0, 64, 0), render(w, 2000);
        save(corpus, "core_midi", "pedal-and-program", w);
    }
    {
        Writer w;
        w.byte(0).byte(4);
        noteOn(w, 0, 36, 100);
        for (unsigned v : {120u, 90u, 60u, 30u, 10u, 0u, 127u}) cc(w, 0, 74, v), render(w, 600);
        noteOff(w, 0, 36), render(w, 4000);
        save(corpus, "core_midi", "filter-sweep", w);
    }
    {
        Writer w;
        w.byte(2).byte(3);   // channels shared, three voices: the fourth note steals
        for (unsigned c = 0; c < 5; ++c) noteOn(w, c, 50 + 3 * c, 100), render(w, 300);
        direct(w, 3, 70, 80), cc(w, 1, 7, 40), cc(w, 2, 10, 0), cc(w, 0, 120, 0), render(w, 1000);
        limit(w, 1), noteOn(w, 0, 40, 100), render(w, 500), w.byte(7).byte(255);
        save(corpus, "core_midi", "channels-and-steals", w);
    }
    {
        Writer w;
        w.byte(0).byte(8);
        recorder(w, 1), realtime(w, 1), noteOn(w, 0, 60, 100), render(w, 3000), noteOff(w, 0, 60);
        noteOn(w, 0, 62, 100), render(w, 2000), noteOff(w, 0, 62), recorder(w, 0), render(w, 4000);
        realtime(w, 3), render(w, 500);
        save(corpus, "core_midi", "record-and-play", w);
    }
    {
        Writer w;
        w.byte(4).byte(8);   // sync to MIDI clock
        realtime(w, 1);
        for (int k = 0; k < 24; ++k) realtime(w, 0), render(w, 100);
        bend(w, 0, 127, 127), cc(w, 0, 1, 127), noteOn(w, 0, 72, 64), render(w, 3000), bend(w, 0, 0, 0);
        render(w, 1000);
        save(corpus, "core_midi", "clock-bend-vibrato", w);
    }
    if (regressions) {
        // A released voice under a low voice filter never ended: note on 90 00 60,
        // controller 74 = 20, 259 frames, all notes off; then the harness renders on.
        Writer w;
        w.byte(0).byte(32);
        noteOn(w, 0, 0x00, 0x60), cc(w, 0, 74, 20), render(w, 259), cc(w, 0, 123, 0);
        save(*regressions, "core_midi", "voice-filter-holds-released-voice", w);
    }
}

// tone steps: the tone bytes, the filter byte, then 0 on, 1 off, 2 render, 3 tone, 4 bend, 5 controller.
void tone(const fs::path& corpus, const fs::path* regressions)
{
    struct Seed { const char* name; unsigned index; unsigned filter; };
    for (const Seed& s : {Seed{"tone0", 0, 127}, Seed{"tone77-filtered", 77, 60}, Seed{"tone640", 640, 127},
                          Seed{"tone2041", 2041, 100}}) {
        const CzPatch t = factoryTone(s.index);
        Writer w;
        w.raw(&t, sizeof t).byte(s.filter);
        w.byte(0).byte(60).byte(2).u16(3000).byte(0).byte(67).byte(2).u16(2000);
        w.byte(1).byte(60).byte(1).byte(67).byte(2).u16(6000);
        save(corpus, "tone", s.name, w);
    }
    {
        const CzPatch a = factoryTone(12), b = factoryTone(1500);
        Writer w;
        w.raw(&a, sizeof a).byte(127);
        w.byte(0).byte(48).byte(2).u16(1500).byte(3).raw(&b, sizeof b).byte(2).u16(1500);
        w.byte(4).byte(0).byte(96).byte(5).byte(1).byte(127).byte(2).u16(2000).byte(1).byte(48);
        save(corpus, "tone", "retuned-while-sounding", w);
    }
    if (regressions) {
        const CzPatch t = factoryTone(0);
        Writer w;
        w.raw(&t, sizeof t).byte(20);
        w.byte(0).byte(0).byte(2).u16(259).byte(1).byte(0);
        save(*regressions, "tone", "voice-filter-holds-released-voice", w);
    }
}

// edit calls: 0 envelope step, 2 sustain, 3 waves, 4 key, 5 preview, 6 attack/release,
// 7 contour, 8 attack/release macro round trip, 9 contour macro round trip, 10 cached macros.
void edit(const fs::path& corpus)
{
    {
        Writer w;
        w.byte(0).u16(33);
        w.byte(0).byte(0).byte(0).byte(1).byte(0).byte(12);    // DCA step 1 level +12
        w.byte(0).byte(1).byte(2).byte(3).byte(1).byte(0xF6)   // line 2 DCO step 3 rate -10
            .byte(2).byte(0).byte(1).byte(2)                     // sustain on DCW step 2
            .byte(3).byte(0).byte(1).byte(6)                     // resonance II on cycle 2
            .byte(3).byte(1).byte(0).byte(1)                     // square on line 2
            .byte(4).byte(0).byte(1).byte(7)                     // DCW key follow 7
            .byte(5).byte(0).byte(0).u16(700).u32(64)            // preview, cutoff 64
            .byte(6).byte(1).byte(1).byte(1).byte(40)            // release 40
            .byte(6).byte(0).byte(0).byte(0).byte(5)             // attack +5
            .byte(7).byte(0).byte(1).byte(0).byte(8)             // DCW contour level +8
            .byte(7).byte(1).byte(2).byte(1).byte(0xFD);         // DCO contour rate -3
        save(corpus, "edit", "factory33-calls", w);
    }
    {
        Writer w;
        w.byte(0).u16(900);
        w.byte(8).byte(0).byte(0).byte(0).byte(10)               // attack macro +10 and back
            .byte(8).byte(1).byte(1).byte(1).byte(0xF0)            // release macro, one line
            .byte(9).byte(0).byte(0).byte(0).byte(7)               // contour depth
            .byte(9).byte(1).byte(1).byte(0).byte(0xF9)            // contour speed
            .byte(10).byte(0).byte(0).byte(6).byte(0)              // cached attack macro
            .byte(10).byte(1).byte(1).byte(0xF8).byte(1);          // cached contour macro
        save(corpus, "edit", "factory900-macros", w);
    }
    {
        Writer w;
        w.byte(1);
        for (int k = 0; k < 128; ++k) w.byte((k * 37 + 11) & 0xFF);   // any bytes as a tone
        w.byte(0).byte(0).byte(1).byte(7).byte(0).byte(50).byte(2).byte(1).byte(0).byte(7)
            .byte(3).byte(1).byte(1).byte(8).byte(0x87).byte(0).byte(0).byte(0).byte(0).byte(1);
        save(corpus, "edit", "raw-tone-calls", w);
    }
}

// sequencer steps: 0 put, 1 poke, 2 length, 3 transport, 4 realtime, 5 live, 6 render,
// 7 point in time, 8 clear, 9 arpeggiator, 10 settings, 11 voice limit.
namespace seq {
Writer& put(Writer& w, unsigned c, unsigned time, unsigned duration, unsigned note, unsigned velocity)
{
    return w.byte(0).byte(c).u16(time).u16(duration).byte(note).byte(velocity);
}
Writer& render(Writer& w, unsigned frames) { return w.byte(6).u16(frames); }
Writer& at(Writer& w, uint32_t steps, uint32_t phase) { return w.byte(7).u32(steps).u32(phase).byte(0); }
Writer& live(Writer& w, unsigned c, unsigned kind, unsigned a, unsigned b = 0)
{
    w.byte(5).byte(c).byte(kind).byte(a);
    return kind == 0 ? w.byte(b) : w;
}
Writer& continuing(Writer& w) { return w.byte(4).byte(2); }
} // namespace seq

void sequencer(const fs::path& corpus, const fs::path* regressions)
{
    using namespace seq;
    {
        Writer w;
        w.u16(150).byte(0).byte(16);
        put(w, 0, 0, 200, 60, 100), put(w, 0, 256 + 64, 100, 64, 90), put(w, 0, 4 * 256, 512, 67, 80);
        put(w, 0, 0, 4 * 256, 36, 100);   // lasts the whole loop
        w.byte(2).byte(0).byte(4);        // loop of 4 steps
        w.byte(3).byte(1), render(w, 8000), render(w, 8000), w.byte(3).byte(0);
        save(corpus, "sequencer", "loop-of-four", w);
    }
    {
        Writer w;
        w.u16(200).byte(3 << 1 | 1 << 4).byte(16);   // quantize to steps, one voice per channel
        w.byte(4).byte(5).byte(1).byte(3).byte(1);    // recorder on, transport on
        live(w, 0, 0, 60, 100), render(w, 3000), live(w, 0, 1, 60), live(w, 1, 0, 48, 90), render(w, 2000);
        live(w, 1, 2, 127), live(w, 1, 1, 48), render(w, 2000), live(w, 1, 2, 0), render(w, 5000);
        w.byte(8).byte(1), render(w, 2000);
        save(corpus, "sequencer", "record-quantized", w);
    }
    {
        Writer w;
        w.u16(120).byte(1 | 2 << 6).byte(8);   // MIDI clock, metronome always
        put(w, 0, 128, 64, 72, 100);
        w.byte(4).byte(1);
        for (int k = 0; k < 30; ++k) w.byte(4).byte(0), render(w, 200);
        continuing(w), render(w, 1000);
        save(corpus, "sequencer", "midi-clock", w);
    }
    {
        Writer w;
        w.u16(124).byte(0).byte(32);
        w.byte(9).byte(3).byte(1).byte(2).byte(50).byte(0).byte(0);   // up and down, sixteenths, two octaves
        w.byte(4).byte(5).byte(1).byte(3).byte(1);
        live(w, 0, 0, 60, 100), live(w, 0, 0, 64, 100), live(w, 0, 0, 67, 100), render(w, 8000);
        live(w, 0, 1, 64), render(w, 4000), w.byte(9).byte(0).byte(1).byte(1).byte(60).byte(0).byte(0);
        render(w, 2000);
        save(corpus, "sequencer", "arpeggio-recorded", w);
    }
    {
        Writer w;
        w.u16(300).byte(2 << 4).byte(64);
        for (unsigned c = 0; c < 5; ++c) put(w, c, 32 * c, 300, 40 + 7 * c, 100);
        w.byte(1).u16(static_cast<unsigned>(offsetof(CzState, channels[2].index))).byte(1).byte(7).byte(0);   // a broken chain
        w.byte(1).u16(static_cast<unsigned>(offsetof(CzState, channels[3].event_count))).byte(1).byte(0xFF).byte(0xFF);
        w.byte(2).byte(4).byte(0);   // length 0
        w.byte(3).byte(1), render(w, 6000), at(w, 1000000, 1200000), render(w, 6000);
        save(corpus, "sequencer", "damaged-project", w);
    }
    if (regressions) {
        // Track time overflowed an int after 2^23 steps: the counter one step before, then a step.
        Writer w;
        w.u16(300).byte(0).byte(32);
        put(w, 0, 0, 256, 60, 100), at(w, 8388607, 0), continuing(w), render(w, 4096);
        save(*regressions, "sequencer", "track-time-past-2^23-steps", w);

        Writer wrap;
        wrap.u16(300).byte(0).byte(32);
        put(wrap, 0, 0, 256, 60, 100), at(wrap, 0x7FFFFFFF, 0), continuing(wrap), render(wrap, 4096);
        save(*regressions, "sequencer", "step-counter-past-2^31", wrap);

        // A loop longer than the track's 128 steps read past the step index.
        Writer loop;
        loop.u16(300).byte(0).byte(32);
        put(loop, 0, 127 * 256, 100, 60, 100), loop.byte(2).byte(0).byte(200);
        at(loop, 126, 0), continuing(loop), render(loop, 8000);
        save(*regressions, "sequencer", "loop-longer-than-track", loop);
    }
}

// effects steps: 0 settings, 1 block, 2 silence, 3 clear. Shapes: 0 silence,
// 1 constant, 2 impulse, 3 square (period byte), 4 noise (shift byte).
void effects(const fs::path& corpus)
{
    auto settings = [](Writer& w, unsigned tempo, unsigned rl, unsigned rt, unsigned dl, unsigned fb, unsigned div) {
        w.byte(0).u16(tempo).byte(rl).byte(rt).byte(dl).byte(fb).byte(div);
    };
    auto block = [](Writer& w, unsigned frames, const unsigned (&kinds)[6], int32_t value) {
        w.byte(1).u16(frames - 1);
        for (unsigned k : kinds) {
            w.byte(k).u32(static_cast<uint32_t>(value));
            if (k == 3 || k == 4) w.byte(k == 3 ? 40 : 8);
        }
    };
    {
        Writer w;
        settings(w, 124, 96, 82, 96, 55, 4);
        block(w, 512, {3, 3, 2, 2, 0, 0}, 30000);
        w.byte(2).u16(8000).byte(2).u16(8000);
        save(corpus, "effects", "reverb-impulse", w);
    }
    {
        Writer w;
        settings(w, 300, 0, 120, 127, 110, 0);
        block(w, 1024, {4, 4, 0, 0, 4, 4}, 12345);
        w.byte(2).u16(8000);
        settings(w, 30, 127, 0, 127, 110, 8);
        w.byte(2).u16(8000);
        save(corpus, "effects", "delay-feedback-tempo-glide", w);
    }
    {
        Writer w;
        block(w, 256, {1, 1, 0, 0, 0, 0}, 1 << 20);   // dry only: idle
        settings(w, 0, 255, 255, 255, 255, 255);       // any bytes
        block(w, 300, {1, 3, 1, 4, 3, 2}, -2000000000);
        w.byte(3);
        block(w, 64, {0, 0, 2, 0, 0, 0}, 1);
        w.byte(2).u16(4000);
        save(corpus, "effects", "extremes", w);
    }
}

// rack steps: 0 float field, 1 byte field, 2 midi, 3 engines' midi, 4 render,
// 5 transport, 6 reset, 7 prepare, 8 release, 9 note on. Value kinds: 0 raw,
// 1 NaN, 2 +inf, 3 -inf, 4 int16 / 64, 5 +-1e30, 6 whole number, 7 zero.
namespace rack {
constexpr size_t layer(int i) { return offsetof(Config, layers) + static_cast<size_t>(i) * sizeof(Layer); }
Writer& number(Writer& w, size_t offset, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return w.byte(0).u16(static_cast<unsigned>(offset)).byte(0).u32(bits);
}
Writer& whole(Writer& w, size_t offset, int v) { return w.byte(0).u16(static_cast<unsigned>(offset)).byte(6).u16(static_cast<unsigned>(v)); }
Writer& nan(Writer& w, size_t offset) { return w.byte(0).u16(static_cast<unsigned>(offset)).byte(1); }
Writer& flag(Writer& w, size_t offset, unsigned v) { return w.byte(1).u16(static_cast<unsigned>(offset)).byte(v); }
Writer& note(Writer& w, unsigned c, unsigned n, unsigned v) { return w.byte(9).byte(c).byte(n).byte(v); }
Writer& render(Writer& w, unsigned frames) { return w.byte(4).u16(frames); }
} // namespace rack

void rackTarget(const fs::path& corpus, const fs::path* regressions)
{
    using namespace rack;
    {
        Writer w;
        w.byte(1);   // 48 kHz
        flag(w, layer(0) + offsetof(Layer, filter), 1), number(w, layer(0) + offsetof(Layer, cutoff), 900.0f);
        number(w, layer(0) + offsetof(Layer, resonance), 0.9f), number(w, layer(0) + offsetof(Layer, envAmount), 0.8f);
        flag(w, layer(1) + offsetof(Layer, motion), 1), number(w, offsetof(Config, movement), 1.0f);
        number(w, layer(1) + offsetof(Layer, lanes) + offsetof(orbek::nesko::Lane, values) + 4, 12.0f);
        number(w, layer(2) + offsetof(Layer, delays) + offsetof(orbek::nesko::Delay, level), 0.8f);
        number(w, layer(2) + offsetof(Layer, delays) + offsetof(orbek::nesko::Delay, feedback), 1.08f);
        number(w, layer(3) + offsetof(Layer, reverb), 1.0f), whole(w, offsetof(Config, voices), 64);
        w.byte(5).byte(3);
        note(w, 0, 60, 100), note(w, 1, 64, 100), render(w, 4000), note(w, 0, 60, 0), render(w, 4000);
        save(corpus, "rack", "every-stage", w);
    }
    {
        Writer w;
        w.byte(0);
        w.byte(2).byte(0).byte(0xFE);   // active sensing, then silence releases the notes
        note(w, 3, 50, 90), render(w, 2000), render(w, 20000);
        w.byte(7).byte(3), note(w, 0, 70, 80), render(w, 3000), w.byte(8).byte(0), w.byte(6), render(w, 500);
        save(corpus, "rack", "sensing-and-rates", w);
    }
    {
        // A tone dump straight to the engines, then played.
        const CzPatch t = factoryTone(300);
        uint8_t dump[CZ_SYSEX_SEND_SIZE];
        const size_t n = cz_sysex_encode(&t, 0, 0, dump);
        Writer w;
        w.byte(2).byte(3).u16(static_cast<unsigned>(n - 1)).raw(dump, n);
        note(w, 0, 55, 100), render(w, 3000);
        w.byte(2).byte(2).byte(0xB0).byte(74).byte(30), render(w, 2000);
        save(corpus, "rack", "tone-dump-to-engines", w);
    }
    if (regressions) {
        // A NaN tempo became the core's tempo 0 through an undefined conversion.
        Writer w;
        w.byte(0);
        nan(w, offsetof(Config, tempo)), note(w, 0, 60, 100), render(w, 512);
        save(*regressions, "rack", "nan-tempo", w);

        // One NaN made the output NaN for good, through a correct performance and a reset.
        Writer cut;
        cut.byte(0);
        flag(cut, layer(0) + offsetof(Layer, filter), 1), nan(cut, layer(0) + offsetof(Layer, cutoff));
        note(cut, 0, 60, 100), render(cut, 1024);
        save(*regressions, "rack", "nan-cutoff", cut);

        Writer volume;
        volume.byte(1);
        nan(volume, layer(2) + offsetof(Layer, volume)), note(volume, 0, 48, 100), render(volume, 256);
        number(volume, layer(2) + offsetof(Layer, volume), 0.7f), volume.byte(6), render(volume, 1024);
        save(*regressions, "rack", "nan-volume-then-correct", volume);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: fuzz_engine_seeds CORPUS [REGRESSIONS]\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    const fs::path regressionDir = argc == 3 ? fs::path(argv[2]) : fs::path();
    const fs::path* regressions = argc == 3 ? &regressionDir : nullptr;
    coreMidi(corpus, regressions);
    tone(corpus, regressions);
    edit(corpus);
    sequencer(corpus, regressions);
    effects(corpus);
    rackTarget(corpus, regressions);
    return 0;
}
