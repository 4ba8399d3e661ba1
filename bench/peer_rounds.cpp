// The peer benchmark's program (bench/peers runs it): Zandrimo TQ's LV2 bundle
// against two unrelated LV2 synthesizers, each loaded through the lilv host of
// the host tests, playing the same held chord at 48 kHz in 256-frame blocks.
// Every case is one plug-in instance holding a chord of 1, 8 or 16 notes; the
// cases take turns, one second of audio each, round after round, and the table
// gives each case's median real-time multiple and its cost per sounding voice.
//
//   bench_peer_rounds [rounds]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/Processor.h"
#include "model/Performances.h"
#include "tools/lv2_host/lv2_host.h"

using zandrimo::test::Lv2Host;
using zandrimo::test::MidiScript;

namespace {

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr long roundFrames = 48000;    // one second per case and round
constexpr long settleFrames = 24000;   // before the first round: attacks over

// A tone that ends on the tick it starts: its amplifier begins at the end step,
// at level 0. A layer holding it has no sounding voice, so it costs what a
// layer with nothing to play costs.
CzPatch endsAtOnce()
{
    CzPatch tone = orbek::nesko::makeInitPerformance().layers[0].patch;
    tone.dca1_end = tone.dca2_end = 0;
    tone.dca1_env[0] = tone.dca2_env[0] = 127;
    tone.dca1_env[1] = tone.dca2_env[1] = 0;
    return tone;
}

// The plug-in state of the INIT performance (a plain saw on layer A) with one
// layer sounding, or with the saw enabled on all four layers.
std::string performanceState(Lv2Host& host, bool fourLayers)
{
    juce::ScopedJuceInitialiser_GUI juce;
    orbek::nesko::Processor processor;
    processor.edit([&](orbek::nesko::Config& c) {
        c = orbek::nesko::makeInitPerformance();
        for (int i = 1; i < 4; ++i) {
            c.layers[i].enabled = fourLayers ? 1 : 0;
            if (!fourLayers) c.layers[i].patch = endsAtOnce();
        }
    });
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    // The host's own state text with the processor's document in place of its
    // own: JUCE keeps it as one string property, StateString.
    std::string turtle = host.saveState();
    const std::string key = ":StateString> \"";
    const size_t from = turtle.find(key);
    const size_t to = from == std::string::npos ? from : turtle.find('"', from + key.size());
    if (to == std::string::npos) throw std::runtime_error("no plug-in state in the host's state text");
    turtle.replace(from + key.size(), to - from - key.size(), state.toBase64Encoding().toStdString());
    return turtle;
}

struct Case {
    std::string name;
    std::unique_ptr<Lv2Host> host;
    int notes = 0;
    int sounding = 0;   // voices that sound: notes, as far as the plug-in's polyphony reaches
    std::vector<double> multiples;
    float peak = 0.0f;   // of the last round: a case that plays nothing would look cheap
};

MidiScript chordOf(int notes)
{
    MidiScript script;
    for (int n = 0; n < notes; ++n) script.push_back(zandrimo::test::noteOn(0, 40 + 3 * n, 100));
    return script;
}

struct Peer {
    std::string name, bundle, uri;
    int polyphony;   // how many notes it sounds at once
    int ourLayers;   // for Zandrimo TQ: layers sounding, else 0
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::vector<Peer> peers = {
        {"Zandrimo TQ, one layer", ZANDRIMO_LV2_BUNDLE, ZANDRIMO_LV2_URI, 16, 1},
        {"Zandrimo TQ, four layers", ZANDRIMO_LV2_BUNDLE, ZANDRIMO_LV2_URI, 16, 4},
        {"mda JX10", "/usr/lib/lv2/mda.lv2", "http://drobilla.net/plugins/mda/JX10", 8, 0},
        {"ZynAddSubFX", "/usr/lib/lv2/ZynAddSubFX.lv2", "http://zynaddsubfx.sourceforge.net", 15, 0},
    };
    std::vector<Case> cases;
    for (const Peer& peer : peers) {
        for (int notes : {1, 8, 16}) {
            Case c;
            c.name = peer.name;
            c.notes = notes;
            const int voices = std::min(notes, peer.polyphony);
            c.sounding = peer.ourLayers > 0 ? voices * peer.ourLayers : voices;
            try {
                c.host = std::make_unique<Lv2Host>(peer.bundle, peer.uri, rate, block);
                if (peer.ourLayers > 0) c.host->restoreState(performanceState(*c.host, peer.ourLayers == 4));
                c.host->play(chordOf(notes), settleFrames, block);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: %s\n", peer.name.c_str(), e.what());
                c.host.reset();
            }
            cases.push_back(std::move(c));
        }
    }

    for (int r = 0; r < rounds; ++r)
        for (Case& c : cases) {
            if (!c.host) continue;
            const auto start = std::chrono::steady_clock::now();
            const zandrimo::test::Stereo out = c.host->play({}, roundFrames, block);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            c.multiples.push_back(static_cast<double>(roundFrames) / rate / seconds);
            c.peak = 0.0f;
            for (const auto* side : {&out.left, &out.right})
                for (float v : *side) c.peak = std::max(c.peak, std::fabs(v));
        }

    double reference = 0.0;   // mda JX10's cost per sounding voice at its fullest
    for (const Case& c : cases)
        if (c.name == "mda JX10" && c.host) reference = 100.0 / median(c.multiples) / c.sounding;
    std::printf("\n48 kHz, 256-frame blocks, held chord, %d interleaved rounds of one second (medians):\n", rounds);
    std::printf("%-26s %6s %9s %12s %18s %14s %8s\n", "plug-in", "notes", "sounding", "x real time", "% core per voice",
                "vs mda JX10", "peak");
    for (const Case& c : cases) {
        if (!c.host) {
            std::printf("%-26s %6d %9s %12s\n", c.name.c_str(), c.notes, "-", "did not load");
            continue;
        }
        const double multiple = median(c.multiples);
        const double perVoice = 100.0 / multiple / c.sounding;
        std::printf("%-26s %6d %9d %12.1f %18.4f %13.2fx %8.3f\n", c.name.c_str(), c.notes, c.sounding, multiple,
                    perVoice, reference > 0.0 ? perVoice / reference : 0.0, c.peak);
    }
    std::printf("\n%% core per voice: the share of one core the case takes, divided by its sounding voices.\n"
                "Sounding voices: the notes held, up to each plug-in's polyphony (mda JX10 8, ZynAddSubFX's key\n"
                "limit 15, Zandrimo TQ 16 per layer) times the layers sounding; \"vs mda JX10\" divides by mda\n"
                "JX10's figure at 16 notes (its 8 voices).\n");
    return 0;
}
