// Renders INIT, the 70 factory performances and the demo with the demo phrase
// through the real processor and reports how each one sounds:
//
//   performance_audit [--out DIR] [--wav] [--jobs N]
//
// writes DIR/performances.csv and DIR/spectrogram-performances.png (default
// DIR: performance-audit), with --wav one WAV file per performance in DIR/wav,
// and prints the median loudness per category and every performance with a
// fault. Exit status 1 when one has a fault.
#include "performance_audit.h"
#include "media/spectrogram.h"
#include "media/wav_file.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace {

constexpr double kSpan = 10.0;   // seconds a spectrogram tile shows

struct Options {
    juce::String out = "performance-audit";
    bool wav = false;
    unsigned jobs = 0;
};

// Returns false at the first argument it cannot use; main then prints the usage and exits with 2.
// An option with a value is matched only when another argument follows, so a trailing --out falls
// through to the last else, and so does --jobs -2, because the minus sign is no digit.
bool parse(int argc, char** argv, Options& o)
{
    for (int k = 1; k < argc; ++k) {
        const juce::String a = argv[k];
        const bool more = k + 1 < argc;
        if (a == "--wav") o.wav = true;
        else if (a == "--out" && more) o.out = argv[++k];
        else if (a == "--jobs" && more && juce::String(argv[k + 1]).containsOnly("0123456789")) o.jobs = unsigned(juce::String(argv[++k]).getIntValue());
        else return false;
    }
    return true;
}

juce::String fileName(const perfaudit::Audited& a)
{
    // Padding the label to two digits keeps a listing in numeric order, and the label keeps names
    // apart that become equal once punctuation turns into "_": label 7 with the name "Soft Pad"
    // gives 07_Soft_Pad.wav.
    juce::String name = juce::String(a.label).paddedLeft('0', 2) + "_";
    for (char c : a.name) name << (juce::CharacterFunctions::isLetterOrDigit(c) ? juce::String::charToString(c) : "_");
    return name + ".wav";
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: performance_audit [--out DIR] [--wav] [--jobs N]\n");
        return 2;
    }
    // Has to exist before the first processor is made and outlive the last one, hence the scope of
    // all of main.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile(o.out);
    // Creating wav also creates the folder above it; without --wav the "." stands for the output
    // folder itself.
    if (!out.getChildFile(o.wav ? "wav" : ".").createDirectory()) {
        std::fprintf(stderr, "cannot create %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }

    const std::vector<perfaudit::Audited> performances = perfaudit::auditedPerformances();
    const render::Settings settings = perfaudit::auditSettings();
    media::SheetLayout layout;
    layout.tile_width = 240;
    layout.columns = 8;
    std::vector<media::SheetTile> tiles(performances.size());
    // A vector of char, not of bool: worker threads write neighbouring elements at the same time,
    // and packed bits would share a byte. It starts at 1, so nothing is reported when --wav is
    // off.
    std::vector<char> written(performances.size(), 1);
    const double noteOff = [] {
        render::Phrase phrase;
        render::builtInPhrase("demo", phrase);
        return phrase.end();
    }();
    // Runs on the worker threads, several at once, so it writes only element k of vectors that
    // already have their full size.
    const auto hook = [&](size_t k, const juce::AudioBuffer<float>& output) {
        if (o.wav) written[k] = media::writeWav(out.getChildFile("wav").getChildFile(fileName(performances[k])), output, settings.rate, 24);
        std::vector<float> mono(size_t(output.getNumSamples()));
        // Halving the sum keeps two equal full-scale channels at 1.0 instead of 2.0.
        for (int i = 0; i < output.getNumSamples(); ++i) mono[size_t(i)] = 0.5f * (output.getSample(0, i) + output.getSample(1, i));
        const bool factory = performances[k].category >= 0;
        tiles[k].label = factory ? performances[k].label + " " + performances[k].name : performances[k].name;
        tiles[k].pixels = media::spectrogramTile(mono.data(), mono.size(), settings.rate, 1.0, kSpan, noteOff, layout);
    };

    // The time covers the hook's WAV and tile work too, as that runs inside auditPerformances.
    const double started = juce::Time::getMillisecondCounterHiRes();
    std::vector<perfaudit::Measured> measured;
    try {
        measured = perfaudit::auditPerformances(performances, settings, o.jobs, hook);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    // Reported after the workers have finished, in the order of the list rather than of
    // completion.
    for (size_t k = 0; k < performances.size(); ++k)
        if (!written[k]) std::fprintf(stderr, "cannot write %s\n", fileName(performances[k]).toRawUTF8());

    const perfaudit::Limits limits;
    const perfaudit::Judged judged = perfaudit::judge(performances, measured, limits);
    std::string csv = perfaudit::csvHeader();
    for (const perfaudit::Report& r : judged.reports) csv += perfaudit::csvRow(r);
    const juce::File csvFile = out.getChildFile("performances.csv");
    // No UTF-16, no byte order mark, and line feeds on every platform.
    if (!csvFile.replaceWithText(csv, false, false, "\n")) {
        std::fprintf(stderr, "cannot write %s\n", csvFile.getFullPathName().toRawUTF8());
        return 1;
    }
    char notes[200];
    std::snprintf(notes, sizeof notes,
                  "demo phrase at %.0f Hz: chord, melody, release at %.1f s (dots). across 0-%.0f s, up %.0f Hz-%.0f kHz, "
                  "black %.0f dB, white 0 dBFS",
                  settings.rate, noteOff, kSpan, layout.low_hz, layout.high_hz / 1000, layout.floor_db);
    const juce::File sheet = out.getChildFile("spectrogram-performances.png");
    if (!media::writePng(media::spectrogramSheet("Performances (" + std::to_string(tiles.size()) + ")", notes, tiles, layout), sheet)) {
        std::fprintf(stderr, "cannot write %s\n", sheet.getFullPathName().toRawUTF8());
        return 1;
    }

    // Adds up the lengths of all renderings although they may run side by side; set against the
    // elapsed time, it shows the speed of the whole run.
    double audio = 0;
    for (const perfaudit::Measured& m : measured) audio += m.length;
    std::fputs(perfaudit::summary(judged, limits).c_str(), stdout);
    std::printf("rendered %.0f s of audio in %.1f s\nreport: %s\n", audio, seconds, csvFile.getFullPathName().toRawUTF8());
    bool faulty = false;
    for (const perfaudit::Report& r : judged.reports) faulty = faulty || r.faults != 0;
    return faulty ? 1 : 0;
}
