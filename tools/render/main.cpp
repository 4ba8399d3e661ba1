// zandrimo-render: Zandrimo TQ rendered offline into a WAV file. See --help.
#include "options.h"
#include "media/loudness.h"
#include "media/wav_file.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The handler only sets this flag, as little else is allowed inside a signal handler. run() passes
// its address to renderPhrase and then leaves by a normal return, so destructors still run and the
// temporary file is removed.
std::atomic<bool> interrupted{false};

extern "C" void onSignal(int) { interrupted = true; }

int fail(const juce::String& message, int status = 1)
{
    std::fprintf(stderr, "zandrimo-render: %s\n", message.toRawUTF8());
    return status;
}

// One line on standard error, redrawn in place.
class ProgressBar {
public:
    explicit ProgressBar(bool shown) : shown(shown) {}
    ~ProgressBar() { finish(); }

    void show(double done, double most)
    {
        if (!shown) return;
        const int width = 40;
        // The clamp holds the bar at full when done passes most, and most = 0 gives a full bar
        // without a division by zero. With 5 of 20 s done, 40 * 5 / 20 = 10 marks and 30 dots are
        // drawn.
        const int filled = most > 0 ? juce::jlimit(0, width, int(width * done / most)) : width;
        // Skips calls that would draw the same bar again; last starts at -1 so that even an empty
        // bar is drawn once.
        if (filled == last) return;
        last = filled;
        std::fprintf(stderr, "\r[%s%s] %6.1f s", std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(width - filled), '.').c_str(), done);
        std::fflush(stderr);
    }
    void finish()
    {
        // Erases the line only if a bar is on it. Resetting last makes a second call, such as the
        // destructor's, do nothing.
        if (shown && last >= 0) std::fputs("\r\033[K", stderr);
        last = -1;
    }

private:
    bool shown;
    int last = -1;
};

juce::String decibelText(double db, const char* unit)
{
    return std::isfinite(db) ? juce::String(db, 1) + " " + unit : juce::String("-inf ") + unit;
}

// Loads the music and the sound before opening the output, so a mistake in either never creates a
// temporary file. Each return before commit() leaves an existing target as it was.
int run(const render::Options& o)
{
    render::Phrase phrase;
    if (o.midiFile.isNotEmpty()) {
        const auto read = render::readMidiFile(juce::File::getCurrentWorkingDirectory().getChildFile(o.midiFile), phrase);
        if (read.failed()) return fail(read.getErrorMessage());
    } else {
        render::builtInPhrase(o.phrase, phrase);
    }

    auto processor = render::makeProcessor(o.settings);
    if (const auto loaded = render::loadSound(*processor, o.sound); loaded.failed()) return fail(loaded.getErrorMessage());

    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile(o.output);
    if (target.isDirectory()) return fail("cannot write " + o.output + ": it is a folder");
    media::WavFile wav(target, o.settings.rate, 2, o.bits);
    if (!wav.isOpen()) return fail("cannot write " + o.output);

    media::OutputMeter meter(2, o.settings.rate);
    ProgressBar bar(!o.quiet && isatty(STDERR_FILENO));
    render::Outcome outcome;
    // The meter sees the samples before integer files round and clip them, so the summary can show
    // a peak above 0 dBFS while the file stops at full scale. The return value hands a failed
    // write to renderPhrase.
    const auto sink = [&](const float* const* channels, int frames) {
        meter.add(channels, frames);
        return wav.write(channels, frames);
    };
    const auto rendered = render::renderPhrase(*processor, phrase, o.settings, sink, outcome,
                                               [&](double done, double most) { bar.show(done, most); }, &interrupted);
    // The bar has to go before any message, which would otherwise land on its line.
    bar.finish();
    if (rendered.failed()) {
        // 130 is the shell convention of 128 + 2 for SIGINT; SIGTERM sets the same flag and gives
        // the same status.
        if (interrupted) return fail("interrupted; nothing written", 130);
        return fail("cannot write " + o.output);
    }
    if (!wav.commit()) return fail("cannot write " + o.output);

    const double seconds = double(outcome.frames) / o.settings.rate;
    std::printf("%s: %.2f s, %d Hz, %s\n", o.output.toRawUTF8(), seconds, int(o.settings.rate),
                o.bits == 32 ? "32-bit float" : (juce::String(o.bits) + "-bit").toRawUTF8());
    std::printf("peak %s, integrated loudness %s, loudness range %.1f LU\n",
                decibelText(media::decibels(meter.peak()), "dBFS").toRawUTF8(),
                decibelText(meter.integratedLufs(), "LUFS").toRawUTF8(), meter.rangeLu());
    if (outcome.silentAfter < 0)
        std::printf("still sounding %.1f s after the last event (--tail)\n", o.settings.tail);
    if (meter.nonFinite() > 0) std::printf("%lld samples were not numbers\n", (long long) meter.nonFinite());
    std::printf("rendered in %.2f s, %.1f x real time\n", outcome.seconds,
                outcome.seconds > 0 ? seconds / outcome.seconds : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    juce::StringArray args;
    // The plain juce::String constructor expects ASCII, so file names with other letters need
    // fromUTF8.
    for (int k = 1; k < argc; ++k) args.add(juce::String::fromUTF8(argv[k]));
    render::Options options;
    if (const auto parsed = render::parseOptions(args, options); parsed.failed())
        return fail(parsed.getErrorMessage(), 2);
    if (options.help) {
        std::fputs(render::helpText().toRawUTF8(), stdout);
        return 0;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The processor's parameter tree runs timers, which need a message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return run(options);
}
