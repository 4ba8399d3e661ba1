// The offline renderer as a library: what it plays (MIDI files with their
// tempo maps, the built-in phrases), what it renders (sounds by number, name
// and file), and the render loop (timing, latency, tail, blocks, stopping).
#include "render/options.h"
#include "render/render.h"
#include "render/sound.h"
#include "tests/audit/render_fixture.h"

#include <gtest/gtest.h>

#include "core/cz_bank.h"
#include "model/Performances.h"

#include <cmath>
#include <cstring>

namespace {

using namespace zandrimo::test;
using orbek::nesko::Processor;

// Calls the render library directly, following the way of a rendering: a phrase is read or built,
// a sound is loaded into a processor, the loop plays one through the other, and the command line
// chooses them all. A phrase is a sequence of MIDI messages stamped in seconds, made here by small
// helpers or read back from a file that a test has just written. Loop tests mostly go through
// renderSound, which takes a new processor each time and keeps the samples. Many failure cases
// also check that the output argument or the processor was left as it was.
render::Phrase oneNote(double on, double off, int key = 60)
{
    render::Phrase phrase;
    phrase.events.addEvent(juce::MidiMessage::noteOn(1, key, juce::uint8(100)).withTimeStamp(on));
    phrase.events.addEvent(juce::MidiMessage::noteOff(1, key).withTimeStamp(off));
    phrase.events.updateMatchedPairs();
    return phrase;
}

// Compares the whole patch byte for byte, so a single differing parameter is enough to make it
// false.
bool layerAIs(const Processor& p, const CzPatch& tone)
{
    const CzPatch a = p.snapshot().layers[0].patch;
    return std::memcmp(&a, &tone, sizeof tone) == 0;
}

// An unknown name marks the calling test as failed but does not stop it, since a gtest ASSERT
// cannot be used in a function that returns a value.
render::Phrase named(const char* name)
{
    render::Phrase phrase;
    EXPECT_TRUE(render::builtInPhrase(name, phrase)) << name;
    return phrase;
}

// --- What is played ---------------------------------------------------------

// A type 1 file of two tracks at 480 ticks a beat: a tempo track (120 BPM, from
// beat 2 on 60 BPM) and a note track; on the second track a controller.
juce::File writeMidiFile(const juce::File& folder, int type = 1)
{
    juce::MidiMessageSequence tempo, notes;
    // The tempo is given in microseconds a beat: 500000 is 120 BPM, and 1000000, from tick 960 on,
    // is 60 BPM. Tick 1200 is therefore two beats of 0.5 s and half a beat of 1 s, 1.5 s in all.
    tempo.addEvent(juce::MidiMessage::tempoMetaEvent(500000).withTimeStamp(0));
    tempo.addEvent(juce::MidiMessage::tempoMetaEvent(1000000).withTimeStamp(960));
    notes.addEvent(juce::MidiMessage::noteOn(1, 60, juce::uint8(90)).withTimeStamp(480));    // beat 1: 0.5 s
    notes.addEvent(juce::MidiMessage::noteOff(1, 60).withTimeStamp(960));                  // beat 2: 1.0 s
    notes.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100).withTimeStamp(1200));     // beat 2.5: 1.5 s
    notes.addEvent(juce::MidiMessage::noteOn(1, 64, juce::uint8(90)).withTimeStamp(1440)); // beat 3: 2.0 s
    notes.addEvent(juce::MidiMessage::noteOff(1, 64).withTimeStamp(1920));                 // beat 4: 3.0 s
    notes.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(480);
    // A type 0 file has a single track, so the notes are merged into the tempo track without a
    // shift, and the note pairs are matched again in the merged sequence.
    if (type == 0) {
        tempo.addSequence(notes, 0);
        tempo.updateMatchedPairs();
        midi.addTrack(tempo);
    } else {
        midi.addTrack(tempo);
        midi.addTrack(notes);
    }
    // FileOutputStream writes after whatever a file already holds, so the type in the name keeps
    // the two files of one folder apart.
    const juce::File file = folder.getChildFile("tune" + juce::String(type) + ".mid");
    juce::FileOutputStream out(file);
    EXPECT_TRUE(out.openedOk() && midi.writeTo(out, type));
    return file;
}

TEST(RenderMidiFile, TypesZeroAndOneFollowTheTempoMapAndMergeTheirTracks)
{
    const TempFolder folder;
    for (int type : {0, 1}) {
        render::Phrase phrase;
        ASSERT_TRUE(render::readMidiFile(writeMidiFile(folder.path, type), phrase).wasOk()) << type;
        std::vector<std::pair<double, int>> events;   // time, first byte
        // The first byte holds the kind of message and the channel: 0x90 is a note-on, 0x80 a
        // note-off and 0xB0 a controller, here on channel 1.
        for (const auto* e : phrase.events) events.emplace_back(e->message.getTimeStamp(), *e->message.getRawData());
        const std::vector<std::pair<double, int>> expected = {{0.5, 0x90}, {1.0, 0x80}, {1.5, 0xB0}, {2.0, 0x90}, {3.0, 0x80}};
        ASSERT_EQ(events.size(), expected.size()) << "type " << type << ": meta events are left out";
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_NEAR(events[k].first, expected[k].first, 1e-9) << "type " << type << " event " << k;
            EXPECT_EQ(events[k].second, expected[k].second) << "type " << type << " event " << k;
        }
        EXPECT_NEAR(phrase.end(), 3.0, 1e-9);
    }
}

TEST(RenderMidiFile, UnreadableAndUnsupportedFilesAreRefused)
{
    const TempFolder folder;
    const juce::File garbage = folder.path.getChildFile("garbage.mid");
    garbage.replaceWithText("this is not MIDI");
    const juce::File empty = folder.path.getChildFile("empty.mid");
    empty.create();
    // A type 2 file: the type word of a good file changed.
    juce::MemoryBlock bytes;
    writeMidiFile(folder.path).loadFileAsData(bytes);
    // The header is four letters, a four-byte length and then the type as two bytes, high byte
    // first. Byte 9 is the low byte of the type, so only that word changes and the rest remains a
    // good file.
    static_cast<char*>(bytes.getData())[9] = 2;
    const juce::File type2 = folder.path.getChildFile("type2.mid");
    type2.replaceWithData(bytes.getData(), bytes.getSize());

    const struct {
        juce::File file;
        const char* says;
    } cases[] = {{folder.path.getChildFile("missing.mid"), "no such file"},
                 {garbage, "not a standard MIDI file"},
                 {empty, "not a standard MIDI file"},
                 {type2, "type 2"}};
    for (const auto& c : cases) {
        // Starting from a filled phrase shows whether a refused file cleared it or added to it.
        render::Phrase phrase = named("chord");
        const juce::Result r = render::readMidiFile(c.file, phrase);
        EXPECT_TRUE(r.failed()) << c.file.getFileName();
        EXPECT_TRUE(r.getErrorMessage().contains(c.says)) << r.getErrorMessage();
        EXPECT_EQ(phrase.events.getNumEvents(), named("chord").events.getNumEvents()) << "left unchanged";
    }
}

TEST(RenderPhrases, EveryBuiltInPhraseReleasesWhatItPlays)
{
    for (const juce::String& name : render::builtInPhraseNames()) {
        const render::Phrase phrase = named(name.toRawUTF8());
        // held is the number of notes sounding at this point. It may not drop below zero, which
        // would be a release before its note, and must be back at zero at the end, or a note would
        // hang.
        int held = 0, notes = 0;
        for (const auto* e : phrase.events) {
            if (e->message.isNoteOn()) {
                ++notes;
                EXPECT_NE(e->noteOffObject, nullptr) << name;
            }
            held += e->message.isNoteOn() ? 1 : (e->message.isNoteOff() ? -1 : 0);
            EXPECT_GE(held, 0) << name;
        }
        EXPECT_EQ(held, 0) << name;
        EXPECT_GE(notes, 4) << name;
        EXPECT_EQ(phrase.events.getStartTime(), 0.0) << name;
    }
    render::Phrase none;
    EXPECT_FALSE(render::builtInPhrase("march", none));
}

TEST(RenderPhrases, TheDemoIsAHeldChordThenAMelodyThenTheRelease)
{
    const render::Phrase demo = named("demo");
    std::vector<const juce::MidiMessageSequence::MidiEventHolder*> chord, melody;
    // The start time alone sorts the notes: those at exactly 0 are the chord, all later ones the
    // melody. The pointers belong to demo.events and stay good as long as demo lives.
    for (const auto* e : demo.events)
        if (e->message.isNoteOn()) (e->message.getTimeStamp() == 0.0 ? chord : melody).push_back(e);
    ASSERT_GE(chord.size(), 3u);
    double chordOff = 0;
    // The last release of the chord counts, since its notes need not end together.
    for (const auto* e : chord) chordOff = std::max(chordOff, e->noteOffObject->message.getTimeStamp());
    EXPECT_GE(chordOff, 2.0) << "the chord is held long enough for slow attacks";
    ASSERT_GE(melody.size(), 5u);
    for (size_t k = 0; k < melody.size(); ++k) {
        EXPECT_GE(melody[k]->message.getTimeStamp(), chordOff) << "the melody follows the chord";
        // The last note has no successor to compare with. A note may end at the very moment the
        // next begins.
        if (k + 1 < melody.size())
            EXPECT_LE(melody[k]->noteOffObject->message.getTimeStamp(), melody[k + 1]->message.getTimeStamp())
                << "one melody note at a time";
    }
    EXPECT_EQ(demo.end(), melody.back()->noteOffObject->message.getTimeStamp()) << "it ends on the last release";
}

// --- What is rendered -------------------------------------------------------

TEST(RenderSounds, PerformancesAndTonesByNumberOrName)
{
    // Digits are taken as a number and anything else as a name without regard to case, so "-1"
    // fails as an unknown name and not as out of range. The eleven-digit number does not fit an
    // int and must still be refused, not wrap round into the range. Numbers count from 0 while
    // these tone names count from 01, so "cz101 rom 01" is tone 0.
    const struct {
        const char* text;
        bool tone;
        int index;   // -1: an error
        const char* says;
    } cases[] = {
        {"0", false, 0, ""},
        {"69", false, 69, ""},
        {"glass carousel", false, 20, ""},
        {"Glass Carousel", false, 20, ""},
        {"70", false, -1, "out of range (0-69)"},
        {"99999999999", false, -1, "out of range"},
        {"Nowhere", false, -1, "no factory performance is named \"Nowhere\""},
        {"", false, -1, "no factory performance"},
        {"2041", true, 2041, ""},
        {"cz101 rom 01", true, 0, ""},
        {"2042", true, -1, "out of range (0-2041)"},
        {"-1", true, -1, "no factory tone is named \"-1\""},
    };
    for (const auto& c : cases) {
        // No lookup gives -7, so finding it afterwards proves that a failed one did not write to
        // index.
        int index = -7;
        const juce::Result r = c.tone ? render::findTone(c.text, index) : render::findPerformance(c.text, index);
        if (c.index < 0) {
            EXPECT_TRUE(r.failed()) << c.text;
            EXPECT_TRUE(r.getErrorMessage().contains(c.says)) << c.text << ": " << r.getErrorMessage();
            EXPECT_EQ(index, -7) << c.text;
        } else {
            EXPECT_TRUE(r.wasOk()) << c.text << ": " << r.getErrorMessage();
            EXPECT_EQ(index, c.index) << c.text;
        }
    }
    // A name may occur more than once in the bank and the lookup stops at the first, so the number
    // found need not be 137. Only the names are compared.
    int named = -1;
    ASSERT_TRUE(render::findTone(cz_bank_names[137], named).wasOk());
    EXPECT_EQ(juce::String(cz_bank_names[named]), juce::String(cz_bank_names[137])) << "the first tone of that name";
}

TEST(RenderSounds, EachKindOfSoundBecomesThePerformance)
{
    const TempFolder folder;
    // Files made by a processor as a user would: a performance and a sound.
    const juce::File performance = folder.path.getChildFile("Evening.orbeknesko");
    const juce::File sound = folder.path.getChildFile("Tone.orbeksound");
    {
        // The maker is gone at the end of this block, so what is loaded later can come only from
        // the two files. Putting tone 137 on layer 2 makes the saved performance differ from
        // factory performance 33, if that does not use the tone there already.
        auto maker = render::makeProcessor({});
        maker->factoryPerformance(33);
        maker->factory(2, 137);
        ASSERT_TRUE(maker->save(performance));
        ASSERT_TRUE(maker->exportSound(2, sound));
    }
    CzPatch tone137;
    ASSERT_EQ(cz_factory(137, &tone137), 0);

    // One processor takes all the sounds in turn, so each load must fully replace what the one
    // before it left behind.
    auto p = render::makeProcessor({});
    ASSERT_TRUE(render::loadSound(*p, {render::Sound::Kind::factory, "Frosted Rhodes"}).wasOk());
    EXPECT_EQ(p->performanceName(), "Frosted Rhodes");

    // The performance takes its name from the file, Evening, and not from the factory performance
    // it was made from.
    ASSERT_TRUE(render::loadSound(*p, {render::Sound::Kind::performanceFile, performance.getFullPathName()}).wasOk());
    EXPECT_EQ(p->performanceName(), "Evening");
    EXPECT_EQ(p->snapshot().layers[2].program, 137);

    ASSERT_TRUE(render::loadSound(*p, {render::Sound::Kind::tone, "137"}).wasOk());
    EXPECT_EQ(p->performanceName(), "INIT");
    EXPECT_EQ(p->snapshot().layers[0].program, 137);
    EXPECT_TRUE(layerAIs(*p, tone137));

    // Loading the demo here replaces the performance, so the INIT and tone 137 checked next come
    // from the sound file and are not left over from the tone loaded above.
    ASSERT_TRUE(render::loadSound(*p, {render::Sound::Kind::demo, {}}).wasOk());
    EXPECT_EQ(p->performanceName(), orbek::nesko::demoPerformanceName);

    // The sound was exported from layer 2 but is loaded onto layer 0, over INIT.
    ASSERT_TRUE(render::loadSound(*p, {render::Sound::Kind::soundFile, sound.getFullPathName()}).wasOk());
    EXPECT_EQ(p->performanceName(), "INIT");
    EXPECT_TRUE(layerAIs(*p, tone137)) << "the sound is on layer A";
    EXPECT_FALSE(p->snapshot().layers[1].enabled) << "of INIT";
}

TEST(RenderSounds, BadFilesAndNamesChangeNothing)
{
    const TempFolder folder;
    const juce::File garbage = folder.path.getChildFile("broken.orbeknesko");
    garbage.replaceWithText("<ORBEK_NESKO format=\"1\"/>");
    const juce::File badSysex = folder.path.getChildFile("broken.syx");
    // The length is passed because the data holds a zero byte, which would end a plain C string
    // after two bytes.
    badSysex.replaceWithData("\xF0\x44\x00\xF7", 4);
    const juce::File badSound = folder.path.getChildFile("broken.orbeksound");
    badSound.replaceWithText("<ORBEK_SOUND patch=\"AAAA\"/>");

    const struct {
        render::Sound sound;
        const char* says;
    } cases[] = {
        {{render::Sound::Kind::performanceFile, folder.path.getChildFile("none.orbeknesko").getFullPathName()}, "no such file"},
        {{render::Sound::Kind::performanceFile, garbage.getFullPathName()}, "is not a valid performance file"},
        {{render::Sound::Kind::soundFile, badSysex.getFullPathName()}, "is not a valid sound or system-exclusive file"},
        {{render::Sound::Kind::soundFile, badSound.getFullPathName()}, "is not a valid sound or system-exclusive file"},
        {{render::Sound::Kind::soundFile, folder.path.getChildFile("none.syx").getFullPathName()}, "no such file"},
        {{render::Sound::Kind::factory, "Nowhere"}, "no factory performance"},
        {{render::Sound::Kind::tone, "5000"}, "out of range"},
    };
    // All the cases share this processor, and it starts on a performance other than INIT, so that
    // a failed load that fell back to INIT would show in the name.
    auto p = render::makeProcessor({});
    p->factoryPerformance(12);
    const orbek::nesko::Config before = p->snapshot();
    for (const auto& c : cases) {
        const juce::Result r = render::loadSound(*p, c.sound);
        EXPECT_TRUE(r.failed()) << c.sound.value;
        EXPECT_TRUE(r.getErrorMessage().contains(c.says)) << r.getErrorMessage();
        EXPECT_EQ(p->performanceName(), orbek::nesko::performanceName(12)) << c.sound.value;
        EXPECT_TRUE(layerAIs(*p, before.layers[0].patch));
    }
}

// --- The render loop --------------------------------------------------------

TEST(RenderLoop, TheOutputIsTheSameWhateverTheBlockSize)
{
    render::Settings settings;
    settings.tail = 1.0;
    const render::Sound arps{render::Sound::Kind::factory, "20"};   // running lanes, delays and reverb
    const Rendered reference = renderSound(arps, named("arp"), settings);
    // Two silent renderings would be equal at any block size, so the reference must be heard.
    ASSERT_GT(reference.peak(), 0.01f);
    // A block of 1 puts every frame in a block of its own, 61 makes events and delays fall at
    // uneven places within blocks, and 4096 puts many events into one. The samples must match
    // exactly, with no tolerance.
    for (int block : {1, 61, 4096}) {
        settings.block = block;
        const Rendered other = renderSound(arps, named("arp"), settings);
        ASSERT_EQ(other.left.size(), reference.left.size()) << block;
        EXPECT_TRUE(other.left == reference.left && other.right == reference.right) << "block " << block;
    }
}

TEST(RenderLoop, ANoteSoundsAtItsOwnTimeAtEveryRate)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        render::Settings settings;
        settings.rate = rate;
        settings.tail = 0.5;
        // The core's own rate needs no resampling; the others have a latency to drop.
        EXPECT_EQ(render::makeProcessor(settings)->getLatencySamples() > 0, rate != 44100.0) << rate;
        const Rendered r = renderSound({render::Sound::Kind::init, {}}, oneNote(0.25, 0.5), settings);
        const size_t onset = size_t(0.25 * rate);
        // Starts at the end, so a silent rendering fails the upper bound below instead of passing
        // as a note at frame 0.
        size_t first = r.left.size();
        for (size_t i = 0; i < r.left.size(); ++i)
            if (std::fabs(r.left[i]) > 1e-4f) {
                first = i;
                break;
            }
        // The saw is heard within a millisecond; the latency alone is 0.73 ms.
        EXPECT_GE(first, onset - size_t(0.0005 * rate)) << rate;
        EXPECT_LE(first, onset + size_t(0.001 * rate)) << rate;
    }
}

TEST(RenderLoop, AfterTheLastEventItRunsUntilASecondOfSilenceOrTheTail)
{
    const render::Settings settings;
    const render::Phrase phrase = oneNote(0.0, 0.5);
    const Rendered init = renderSound({render::Sound::Kind::init, {}}, phrase, settings);
    ASSERT_GE(init.outcome.silentAfter, 0.0);
    EXPECT_LT(init.outcome.silentAfter, 1.0) << "INIT's short release";
    // silentAfter counts from the last event, the release at 0.5 s. If the sound died 0.1 s after
    // it, the rendering would last 0.5 + 0.1 + the silence that confirms it.
    const double end = 0.5 + init.outcome.silentAfter + render::silenceSeconds;
    EXPECT_NEAR(double(init.left.size()), end * settings.rate, 1.0);
    // The first frame of the closing silence. From here on both channels must stay at or under the
    // silence level, and the frame just before must still hold some sound, or the silence was
    // counted from too late.
    const size_t quietFrom = init.left.size() - size_t(render::silenceSeconds * settings.rate);
    for (size_t i = quietFrom; i < init.left.size(); ++i)
        ASSERT_LE(std::max(std::fabs(init.left[i]), std::fabs(init.right[i])), render::silenceLevel) << i;
    EXPECT_GT(std::fabs(init.left[quietFrom - 1]) + std::fabs(init.right[quietFrom - 1]), 0.0f)
        << "the silence starts where the sound stops";

    // A performance whose echoes last longer than the tail allows.
    for (double tail : {0.0, 0.75}) {
        render::Settings cut = settings;
        cut.tail = tail;
        const Rendered r = renderSound({render::Sound::Kind::factory, "Deep Observatory"}, phrase, cut);
        // -1 says that the tail ran out before the full silence was reached. The length is then
        // fixed by the tail alone: with 0.75 it is 1.25 s, or 60000 frames at 48000 Hz.
        EXPECT_EQ(r.outcome.silentAfter, -1.0) << tail;
        EXPECT_EQ(r.left.size(), size_t(std::llround((0.5 + tail) * settings.rate))) << tail;
        EXPECT_EQ(r.outcome.frames, juce::int64(r.left.size()));
    }
}

TEST(RenderLoop, StopsWhenAskedOrWhenTheOutputIsRefused)
{
    const render::Settings settings;
    auto p = render::makeProcessor(settings);
    render::Outcome outcome;
    std::atomic<bool> stop{false};
    int blocks = 0;
    const auto stopAfterThree = [&](const float* const*, int) {
        // The flag goes up while the third block is being handed over, and the block itself is
        // accepted. The loop must see the flag before it hands over a fourth.
        stop = ++blocks >= 3;
        return true;
    };
    juce::Result r = render::renderPhrase(*p, named("chord"), settings, stopAfterThree, outcome, {}, &stop);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.getErrorMessage(), "interrupted");
    EXPECT_EQ(blocks, 3);

    double lastDone = -1, most = 0;
    // Accepts blocks until the progress callback below has reported a full second, then refuses.
    // Both lambdas share lastDone by reference, and its start value of -1 lets the first blocks
    // through.
    const auto refuse = [&](const float* const*, int) { return lastDone < 1.0; };
    r = render::renderPhrase(*p, named("chord"), settings, refuse, outcome, [&](double done, double m) {
        lastDone = done;
        most = m;
    });
    EXPECT_TRUE(r.failed());
    EXPECT_GE(lastDone, 1.0);
    // The most there can be is the end of the phrase plus the whole tail, though a rendering that
    // falls silent may end sooner.
    EXPECT_NEAR(most, named("chord").end() + settings.tail, 1e-3) << "progress knows the most there can be";
}

// --- The command line -------------------------------------------------------

TEST(RenderOptions, EveryWrongCommandLineSaysWhatIsWrong)
{
    // Several values lie just past a limit, such as 16385 for 16384 and 601 for 600. Others, such
    // as "48k" and "24.5", begin with a good number and must be refused as a whole, not read up to
    // the first odd character.
    const struct {
        std::vector<const char*> args;
        const char* says;
    } cases[] = {
        {{"--init"}, "no output file"},
        {{"-o"}, "-o needs a file"},
        {{"--factory"}, "--factory needs a value"},
        {{"--init", "--demo", "-o", "x.wav"}, "give one sound"},
        {{"--tone", "1", "--sound", "a.syx", "-o", "x.wav"}, "give one sound"},
        {{"--midi", "a.mid", "--phrase", "arp", "-o", "x.wav"}, "give one of --midi and --phrase"},
        {{"--phrase", "polka", "-o", "x.wav"}, "unknown phrase \"polka\""},
        {{"--rate", "22050", "-o", "x.wav"}, "--rate must be 44100, 48000 or 96000"},
        {{"--rate", "48k", "-o", "x.wav"}, "--rate"},
        {{"--bits", "8", "-o", "x.wav"}, "--bits must be 16, 24 or 32"},
        {{"--bits", "24.5", "-o", "x.wav"}, "--bits"},
        {{"--block", "0", "-o", "x.wav"}, "--block must be a whole number from 1 to 16384"},
        {{"--block", "16385", "-o", "x.wav"}, "--block"},
        {{"--block", "2.5", "-o", "x.wav"}, "--block"},
        {{"--tail", "-1", "-o", "x.wav"}, "--tail must be a number of seconds from 0 to 600"},
        {{"--tail", "601", "-o", "x.wav"}, "--tail"},
        {{"--loud", "-o", "x.wav"}, "unknown option \"--loud\""},
    };
    for (const auto& c : cases) {
        juce::StringArray args;
        for (const char* a : c.args) args.add(a);
        // New options for each case, so nothing parsed before a failure reaches the next one.
        render::Options o;
        const juce::Result r = render::parseOptions(args, o);
        EXPECT_TRUE(r.failed()) << args.joinIntoString(" ");
        EXPECT_TRUE(r.getErrorMessage().contains(c.says)) << args.joinIntoString(" ") << ": " << r.getErrorMessage();
    }
}

TEST(RenderOptions, ACompleteCommandLine)
{
    // The rate, the bits and the kind of sound differ from the defaults checked further down, so
    // an option that was read but not stored would show.
    render::Options o;
    ASSERT_TRUE(render::parseOptions({"--tone", "EP Chime", "--midi", "song.mid", "-o", "out.wav", "--rate", "96000",
                                      "--bits", "32", "--block", "64", "--tail", "2.5", "--quiet"},
                                     o)
                    .wasOk());
    EXPECT_EQ(o.sound.kind, render::Sound::Kind::tone);
    EXPECT_EQ(o.sound.value, "EP Chime");
    EXPECT_EQ(o.midiFile, "song.mid");
    EXPECT_EQ(o.output, "out.wav");
    EXPECT_EQ(o.settings.rate, 96000.0);
    EXPECT_EQ(o.bits, 32);
    EXPECT_EQ(o.settings.block, 64);
    EXPECT_EQ(o.settings.tail, 2.5);
    EXPECT_TRUE(o.quiet);

    render::Options defaults;
    // An output file is all that must be given; the sound, phrase, rate and bits then fall back to
    // their defaults.
    ASSERT_TRUE(render::parseOptions({"-o", "out.wav"}, defaults).wasOk());
    EXPECT_EQ(defaults.sound.kind, render::Sound::Kind::init);
    EXPECT_EQ(defaults.phrase, "demo");
    EXPECT_EQ(defaults.settings.rate, 48000.0);
    EXPECT_EQ(defaults.bits, 24);

    render::Options help;
    EXPECT_TRUE(render::parseOptions({"--help"}, help).wasOk()) << "--help needs no output";
    EXPECT_TRUE(help.help);
}

} // namespace
