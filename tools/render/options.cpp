/*
 * Turns the command line into Options, or into a one-line message for the caller to print.
 * parseOptions walks the arguments once: each option fills its field, after a range check where it
 * is numeric, and absent options leave the defaults alone. Rules that concern several options wait
 * until the loop is over, and --help skips them. The help text repeats ranges and defaults in
 * words, so it has to change together with the checks.
 */
#include "options.h"

#include "media/wav_file.h"

namespace render {

namespace {

// Accepts digits with at most one point, so signs and exponents are refused and no result is
// negative. The two searches agree when there is no point (-1 and -1) or just one, and differ for
// "1.2.3" (1 and 3). On failure value is untouched.
bool parseNumber(const juce::String& text, double& value)
{
    const juce::String t = text.trim();
    if (t.isEmpty() || !t.containsOnly("0123456789.") || t.indexOfChar('.') != t.lastIndexOfChar('.')) return false;
    value = t.getDoubleValue();
    return true;
}

juce::Result bad(const juce::String& message) { return juce::Result::fail(message); }

} // namespace

// On failure o may already hold the options read so far, so the caller should not use it.
juce::Result parseOptions(const juce::StringArray& args, Options& o)
{
    // Counts, not flags: even the same option twice, as in --init --init, is refused after the
    // loop. For options that are not counted, the last one wins.
    int sounds = 0, plays = 0;
    for (int k = 0; k < args.size(); ++k) {
        const juce::String a = args[k];
        // Steps k onto the value so that the loop does not read it as an option: with --tone at k
        // = 0, k becomes 1 here and the loop goes on at 2. At the end of the list k stays and the
        // result is false.
        auto value = [&](juce::String& into) {
            if (k + 1 >= args.size()) return false;
            into = args[++k];
            return true;
        };
        // Fails only for a missing value, so --init and --demo can ignore the result. The value
        // stays plain text here and is resolved later by loadSound.
        auto setSound = [&](Sound::Kind kind, bool takesValue) {
            ++sounds;
            o.sound.kind = kind;
            return !takesValue || value(o.sound.value);
        };
        juce::String text;
        double number = 0;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a == "--init") {
            setSound(Sound::Kind::init, false);
        } else if (a == "--demo") {
            setSound(Sound::Kind::demo, false);
        } else if (a == "--performance" || a == "--factory" || a == "--tone" || a == "--sound") {
            const Sound::Kind kind = a == "--performance" ? Sound::Kind::performanceFile
                                   : a == "--factory"     ? Sound::Kind::factory
                                   : a == "--tone"        ? Sound::Kind::tone
                                                          : Sound::Kind::soundFile;
            if (!setSound(kind, true)) return bad(a + " needs a value");
        } else if (a == "--midi") {
            ++plays;
            if (!value(o.midiFile)) return bad("--midi needs a file");
        } else if (a == "--phrase") {
            ++plays;
            if (!value(o.phrase)) return bad("--phrase needs a name");
            if (!builtInPhraseNames().contains(o.phrase))
                return bad("unknown phrase \"" + o.phrase + "\" (" + builtInPhraseNames().joinIntoString(", ") + ")");
        } else if (a == "-o" || a == "--output") {
            if (!value(o.output)) return bad(a + " needs a file");
        } else if (a == "--rate") {
            if (!value(text) || !parseNumber(text, number) || !validRate(number))
                return bad("--rate must be 44100, 48000 or 96000");
            o.settings.rate = number;
        } else if (a == "--bits") {
            // The comparison with int(number) refuses 24.5, which the cast alone would cut to a
            // valid 24.
            if (!value(text) || !parseNumber(text, number) || !media::validWavBits(int(number)) || number != int(number))
                return bad("--bits must be 16, 24 or 32 (float)");
            o.bits = int(number);
        } else if (a == "--block") {
            if (!value(text) || !parseNumber(text, number) || number != int(number) || number < 1 || number > maxBlock)
                return bad("--block must be a whole number from 1 to " + juce::String(maxBlock));
            o.settings.block = int(number);
        } else if (a == "--tail") {
            // No lower bound is needed, since parseNumber lets no minus sign through; fractions
            // such as 2.5 are accepted.
            if (!value(text) || !parseNumber(text, number) || number > maxTail)
                return bad("--tail must be a number of seconds from 0 to " + juce::String(int(maxTail)));
            o.settings.tail = number;
        } else {
            return bad("unknown option \"" + a + "\" (see --help)");
        }
    }
    // Ahead of the checks below, so --help works without -o; a bad option met in the loop still
    // fails.
    if (o.help) return juce::Result::ok();
    if (sounds > 1) return bad("give one sound: --performance, --factory, --init, --demo, --tone or --sound");
    if (plays > 1) return bad("give one of --midi and --phrase");
    if (o.output.isEmpty()) return bad("no output file (-o FILE)");
    return juce::Result::ok();
}

juce::String helpText()
{
    // The text starts right after the opening parenthesis to avoid an empty first line. It must
    // not contain a closing parenthesis directly followed by a double quote, which would end the
    // literal.
    return R"(zandrimo-render: renders Zandrimo TQ offline into a WAV file, through the
same processor, parameters and state as in a host.

usage: zandrimo-render [SOUND] [MUSIC] -o FILE [OPTIONS]

Sound (one of; INIT when none is given):
  --performance FILE   a performance file (.orbeknesko)
  --factory N|NAME     a factory performance, 0-69 or its name (any case)
  --init               the INIT performance
  --demo               the four-layer demo performance
  --tone N|NAME        a factory tone (0-2041 or its name) on layer A of INIT
  --sound FILE         a sound file (.orbeksound) or CZ system-exclusive
                       dump (.syx) on layer A of INIT

Music (one of; the demo phrase when none is given):
  --midi FILE          a standard MIDI file, type 0 or 1, with its tempo map;
                       every track plays on the instrument
  --phrase NAME        a built-in phrase at 120 BPM: chord (two bars held),
                       scale (two octaves up and down), arp (four bars of
                       sixteenths), demo (a held chord, a melody, a release)

Output:
  -o, --output FILE    the WAV file to write; it appears only when complete
  --rate HZ            44100, 48000 (default) or 96000
  --bits N             16 or 24 (default) bit integer, or 32 for 32-bit float
  --block N            frames per processor block, 1-16384 (default 512)
  --tail SECONDS       after the last event, render until the output has been
                       silent (below -96 dBFS) for 1 s, but at most this long
                       (0-600, default 10)
  -q, --quiet          no progress bar (there is none either when standard
                       error is not a terminal)
  -h, --help           this text

The output starts at the first event's time zero: the processor's latency is
rendered and dropped. The same inputs give the same file, sample for sample.
At the end a summary goes to standard output: length, peak, integrated
loudness (EBU R128) and loudness range, and the speed as a multiple of real
time. On any error a one-line message goes to standard error, the exit status
is 1 (2 for a wrong command line) and no file is written.
)";
}

} // namespace render
