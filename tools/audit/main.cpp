// Plays every factory tone through the tone core and reports how each one
// sounds, so the bank can be levelled and reviewed:
//
//   bank_audit [--out DIR] [--from N] [--to M] [--wav] [--png] [--jobs N]
//              [--median DB] [--source FOLDER]
//
// writes DIR/audit.csv (default DIR: bank-audit), with --wav one WAV file per
// tone in DIR/wav, with --png one spectrogram sheet per category in DIR, and
// prints the median levels per category and every tone with a fault. --from and
// --to pick tones by number (both included). The loudness window is centred on
// the median of the tones audited, or on --median (a full run prints it).
// --source reads the tones from the bank's source folder (e.g. tools/bank)
// instead of the packed bank, so new tones can be heard before packing.
// Exit status 1 when a tone has a fault.
#include "audit/bank_checks.h"
#include "audit/report.h"
#include "audit/spectrogram.h"
#include "bank_source.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kAfterRelease = 1.0;   // seconds after note-off a spectrogram tile shows

struct Options {
    std::string out = "bank-audit";
    std::string source;
    uint32_t from = 0, to = UINT32_MAX;
    bool wav = false, png = false;
    unsigned jobs = 0;
    bool has_median = false;
    double median = 0;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        const bool more = k + 1 < argc;
        if (a == "--wav") o.wav = true;
        else if (a == "--png") o.png = true;
        else if (a == "--out" && more) o.out = argv[++k];
        else if (a == "--source" && more) o.source = argv[++k];
        else if (a == "--from" && more) o.from = uint32_t(std::strtoul(argv[++k], nullptr, 10));
        else if (a == "--to" && more) o.to = uint32_t(std::strtoul(argv[++k], nullptr, 10));
        else if (a == "--jobs" && more) o.jobs = unsigned(std::strtoul(argv[++k], nullptr, 10));
        else if (a == "--median" && more) {
            o.has_median = true;
            o.median = std::strtod(argv[++k], nullptr);
        } else return false;
    }
    return o.from <= o.to;
}

std::vector<audit::AuditTone> sourceTones(const Options& o)
{
    const std::vector<banktool::SourceTone> source = banktool::readSource(banktool::loadSourceFolder(o.source));
    std::vector<audit::AuditTone> tones;
    for (size_t i = o.from; i < source.size() && i <= o.to; ++i) {
        audit::AuditTone t;
        t.index = uint32_t(i);
        t.name = source[i].name;
        t.category = source[i].category;
        std::memcpy(&t.patch, source[i].bytes.data(), sizeof t.patch);
        tones.push_back(t);
    }
    return tones;
}

std::string fileName(const audit::AuditTone& t)
{
    char number[16];
    std::snprintf(number, sizeof number, "%04u_", t.index);
    std::string name = number;
    for (char c : t.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + ".wav";
}

std::string lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A tile shows the category's hold and a second more, or more for a tone held
// longer (a slow attack), which its label then says.
double baseSpan(int category) { return audit::playingFor(category).hold_s + kAfterRelease; }

std::string tileLabel(const audit::AuditTone& t, double span)
{
    std::string label = std::to_string(t.index) + " " + t.name;
    if (span <= baseSpan(t.category) + 0.01) return label;
    char across[32];
    std::snprintf(across, sizeof across, " (0-%.1f s)", span);
    return label + across;
}

bool writeSheets(const Options& o, const std::vector<audit::AuditTone>& tones,
                 const std::vector<std::vector<uint8_t>>& tiles, const std::vector<double>& spans,
                 const media::SheetLayout& layout)
{
    for (int c = 0; c <= 8; ++c) {
        std::vector<media::SheetTile> sheet;
        for (size_t k = 0; k < tones.size(); ++k)
            if (tones[k].category == c) sheet.push_back({tileLabel(tones[k], spans[k]), tiles[k]});
        if (sheet.empty()) continue;
        const audit::Playing p = audit::playingFor(c);
        char notes[160];
        std::snprintf(notes, sizeof notes, "note %u held %.1f s. across: 0-%.1f s unless marked (dots: note-off). up: %.0f Hz-%.0f kHz. "
                      "black %.0f dB, white 0 dB",
                      p.note, p.hold_s, baseSpan(c), layout.low_hz, layout.high_hz / 1000, layout.floor_db);
        const std::string title = std::string(audit::categoryName(c)) + " (" + std::to_string(sheet.size()) + ")";
        const std::string path = o.out + "/spectrogram-" + lower(audit::categoryName(c)) + ".png";
        if (!media::writePng(media::spectrogramSheet(title, notes, sheet, layout), juce::File::getCurrentWorkingDirectory().getChildFile(path))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Sheets are drawn with JUCE's fonts.
    juce::ScopedJuceInitialiser_GUI juce;
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: bank_audit [--out DIR] [--from N] [--to M] [--wav] [--png] [--jobs N] "
                             "[--median DB] [--source FOLDER]\n");
        return 2;
    }
    std::vector<audit::AuditTone> tones;
    std::vector<uint32_t> unreadable;
    try {
        tones = o.source.empty() ? audit::factoryTones(o.from, o.to, &unreadable) : sourceTones(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    for (uint32_t i : unreadable) std::fprintf(stderr, "tone %u does not unpack\n", i);
    if (tones.empty()) {
        std::fprintf(stderr, "no tones to audit\n");
        return unreadable.empty() ? 0 : 1;
    }
    std::error_code error;
    std::filesystem::create_directories(o.out + (o.wav ? "/wav" : ""), error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", o.out.c_str(), error.message().c_str());
        return 1;
    }

    const audit::Settings settings;
    const audit::Limits limits;
    const std::string wavFolder = juce::File::getCurrentWorkingDirectory().getChildFile(o.out).getChildFile("wav").getFullPathName().toStdString() + "/";
    const media::SheetLayout layout;
    std::vector<std::vector<uint8_t>> tiles(o.png ? tones.size() : 0);
    std::vector<double> spans(tiles.size());
    std::vector<char> written(tones.size(), 1);
    const auto hook = [&](size_t k, const audit::Take& take) {
        if (o.wav) written[k] = audit::writeTakeWav(wavFolder + fileName(tones[k]), take, 4.0);
        if (o.png) {
            spans[k] = std::max(baseSpan(tones[k].category), double(take.note_off) / audit::kRate + kAfterRelease);
            tiles[k] = audit::spectrogramTile(take, spans[k], layout);
        }
    };
    const std::vector<audit::Metrics> metrics =
        audit::auditTones(tones, settings, o.jobs, o.wav || o.png ? audit::TakeHook(hook) : audit::TakeHook());
    for (size_t k = 0; k < tones.size(); ++k)
        if (!written[k]) std::fprintf(stderr, "cannot write %s\n", fileName(tones[k]).c_str());

    const double median = o.has_median ? o.median : audit::medianLoudness(metrics);
    const std::vector<audit::ToneReport> reports = audit::makeReports(tones, metrics, limits, median);
    std::string csv = audit::csvHeader();
    for (const audit::ToneReport& r : reports) csv += audit::csvRow(r);
    const std::string csv_path = o.out + "/audit.csv";
    if (!juce::File::getCurrentWorkingDirectory().getChildFile(csv_path).replaceWithText(csv, false, false, "\n")) {
        std::fprintf(stderr, "cannot write %s\n", csv_path.c_str());
        return 1;
    }
    if (o.png && !writeSheets(o, tones, tiles, spans, layout)) return 1;

    std::fputs(audit::summary(reports, median, limits, 40).c_str(), stdout);
    std::printf("report: %s\n", csv_path.c_str());
    bool faulty = !unreadable.empty();
    for (const audit::ToneReport& r : reports) faulty = faulty || r.faults != 0;
    return faulty ? 1 : 0;
}
