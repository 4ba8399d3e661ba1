// The zandrimo-render program as a user runs it: its help, the file it writes
// and its summary, and on every kind of bad input a one-line error, a non-zero
// exit status and no file, not even half of one when it is interrupted.
#include "tests/audit/render_fixture.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Runs the renderer as a separate process and judges it by what a shell would see: the exit
// status, the two output streams and the files left in its folder. Program starts it with both
// streams sent to hidden files, and finish waits for the end, reads those files back and deletes
// them; run does both in one step. Tests that expect no output file list the folder before and
// after with filesIn, which skips the captured streams but shows other hidden files. The
// environment declared here is handed on to the child unchanged.
extern char** environ;

namespace {

using namespace zandrimo::test;

// A status of -1 with empty texts means the program could not be started or waited for; a real
// exit status lies between 0 and 255.
struct Finished {
    int status = -1;   // exit status; 128 + n when ended by signal n
    juce::String out, err;
};

// Starts the program in `folder` with its output going to files there.
class Program {
public:
    // Returns as soon as the program is started, without waiting, so that a caller can send it a
    // signal before calling finish.
    Program(const juce::File& folder, const std::vector<juce::String>& args) : folder(folder)
    {
        std::vector<std::string> words = {ZANDRIMO_RENDER_PROGRAM};
        for (const auto& a : args) words.push_back(a.toStdString());
        // argv points into the strings of words, so words must be complete before the first
        // pointer is taken: adding another string could move the earlier ones. posix_spawn needs
        // the null pointer at the end.
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The program resolves relative paths against its working folder.
        const juce::File before = juce::File::getCurrentWorkingDirectory();
        // The child inherits the working folder at the moment it is spawned. The folder belongs to
        // the whole test process, so it is changed just around that one call and put back at once.
        folder.setAsCurrentWorkingDirectory();
        started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        before.setAsCurrentWorkingDirectory();
        posix_spawn_file_actions_destroy(&actions);
    }

    // To be called before finish: once the child has been waited for, its process number may be
    // given to another process.
    void signal(int number) { ::kill(pid, number); }

    // Blocks until the program ends. The captured files are read only after that, when nothing
    // more can be written to them, and are deleted once they are in memory.
    Finished finish()
    {
        Finished r;
        int status = 0;
        if (!started || waitpid(pid, &status, 0) != pid) return r;
        // An exit with 2 gives 2, and an end by signal 9 gives 137, as shells report it.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = outFile().loadFileAsString();
        r.err = errFile().loadFileAsString();
        outFile().deleteFile();
        errFile().deleteFile();
        return r;
    }

private:
    // The leading dot hides the file from the first pass of filesIn, and the .std prefix lets the
    // second pass drop it.
    juce::File outFile() const { return folder.getChildFile(".stdout"); }
    juce::File errFile() const { return folder.getChildFile(".stderr"); }
    juce::File folder;
    pid_t pid = -1;
    bool started = false;
};

Finished run(const juce::File& folder, const std::vector<juce::String>& args) { return Program(folder, args).finish(); }

// Everything in the folder but the program's captured output.
juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray names;
    // Visible files and folders first, then hidden files by their leading dot, so that a hidden
    // temporary file left behind is noticed. Subfolders are not searched.
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add(f.getFileName());
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false, ".*"))
        if (!f.getFileName().startsWith(".std")) names.add(f.getFileName());
    // Directory order is not fixed, and the tests compare these lists element by element.
    names.sort(false);
    return names;
}

TEST(RenderProgram, HelpDescribesEveryOption)
{
    const TempFolder folder;
    const Finished r = run(folder.path, {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--performance", "--factory", "--init", "--demo", "--tone", "--sound", "--midi", "--phrase",
                               "-o", "--rate", "--bits", "--block", "--tail", "--quiet", "--help"})
        EXPECT_TRUE(r.out.contains(option)) << option;
    EXPECT_TRUE(r.err.isEmpty());
}

TEST(RenderProgram, WritesTheWavAndSaysWhatItRendered)
{
    const TempFolder folder;
    const Finished r = run(folder.path, {"--tone", "CZ101 ROM 05", "--phrase", "chord", "--rate", "44100", "--bits", "16",
                                    "-o", "chord.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.isEmpty()) << "no progress bar when standard error is not a terminal: " << r.err;
    EXPECT_EQ(filesIn(folder.path), juce::StringArray("chord.wav")) << "no temporary file is left";

    juce::WavAudioFormat format;
    // The reader takes over the released stream; the last argument has the stream deleted even
    // when no reader can be made for it.
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(folder.path.getChildFile("chord.wav").createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->bitsPerSample, 16u);
    const double seconds = double(reader->lengthInSamples) / 44100.0;
    EXPECT_GT(seconds, 4.0 + 1.0) << "the chord, then at least the second of silence";

    juce::AudioBuffer<float> audio(2, int(reader->lengthInSamples));
    ASSERT_TRUE(reader->read(&audio, 0, audio.getNumSamples(), 0, true, true));
    const double peakDb = 20.0 * std::log10(std::max(audio.getMagnitude(0, 0, audio.getNumSamples()),
                                                     audio.getMagnitude(1, 0, audio.getNumSamples())));
    EXPECT_GT(peakDb, -40.0);

    EXPECT_TRUE(r.out.startsWith("chord.wav: ")) << r.out;
    EXPECT_TRUE(r.out.contains(" s, 44100 Hz, 16-bit")) << r.out;
    // getDoubleValue reads the number at the start of the text and ignores what follows, so the
    // length and the peak can be picked out of the sentence. The tolerances leave room for the
    // rounding of printed figures.
    EXPECT_NEAR(r.out.fromFirstOccurrenceOf("chord.wav: ", false, false).getDoubleValue(), seconds, 0.005) << r.out;
    EXPECT_NEAR(r.out.fromFirstOccurrenceOf("peak ", false, false).getDoubleValue(), peakDb, 0.1) << r.out;
    EXPECT_TRUE(r.out.contains("LUFS") && r.out.contains("loudness range")) << r.out;
    EXPECT_TRUE(r.out.contains("x real time")) << r.out;
}

TEST(RenderProgram, TheSameInputsGiveTheSameFile)
{
    const TempFolder folder;
    for (const char* name : {"a.wav", "b.wav"})
        ASSERT_EQ(run(folder.path, {"--factory", "Lattice Runner", "--phrase", "arp", "--tail", "1", "--bits", "32", "-o", name}).status, 0);
    juce::MemoryBlock a, b;
    ASSERT_TRUE(folder.path.getChildFile("a.wav").loadFileAsData(a));
    ASSERT_TRUE(folder.path.getChildFile("b.wav").loadFileAsData(b));
    // Two nearly empty files would also be equal. At 32 bits, stereo and the default 48000 Hz a
    // second takes 384000 bytes, so this asks for about a quarter of a second.
    EXPECT_GT(a.getSize(), 100000u);
    EXPECT_TRUE(a == b);
}

TEST(RenderProgram, BadInputIsOneLineAnErrorStatusAndNoFile)
{
    const TempFolder folder;
    folder.path.getChildFile("garbage.mid").replaceWithText("MThd but not really");
    folder.path.getChildFile("garbage.orbeknesko").replaceWithText("<nothing/>");
    folder.path.getChildFile("garbage.syx").replaceWithData("\xF0\xF7", 2);
    folder.path.getChildFile("folder.wav").createDirectory();
    const struct {
        std::vector<juce::String> args;
        // 1 when a sound, a MIDI file or the output cannot be found, read or written; 2 when the
        // command line itself is wrong.
        int status;
        const char* says;
    } cases[] = {
        {{"--performance", "missing.orbeknesko", "-o", "out.wav"}, 1, "no such file"},
        {{"--performance", "garbage.orbeknesko", "-o", "out.wav"}, 1, "not a valid performance file"},
        {{"--sound", "garbage.syx", "-o", "out.wav"}, 1, "not a valid sound"},
        {{"--midi", "garbage.mid", "-o", "out.wav"}, 1, "not a standard MIDI file"},
        {{"--midi", "missing.mid", "-o", "out.wav"}, 1, "no such file"},
        {{"--factory", "Unknown Thing", "-o", "out.wav"}, 1, "no factory performance is named"},
        {{"--factory", "70", "-o", "out.wav"}, 1, "out of range"},
        {{"--tone", "9999", "-o", "out.wav"}, 1, "out of range"},
        {{"--init", "-o", "no/such/folder/out.wav"}, 1, "cannot write"},
        {{"--init", "-o", "folder.wav"}, 1, "cannot write"},
        {{"--rate", "11025", "-o", "out.wav"}, 2, "--rate"},
        {{"--init"}, 2, "no output file"},
        {{"--frobnicate", "-o", "out.wav"}, 2, "unknown option"},
    };
    const juce::StringArray before = filesIn(folder.path);
    for (const auto& c : cases) {
        const Finished r = run(folder.path, c.args);
        juce::String line;
        for (const auto& a : c.args) line << a << " ";
        EXPECT_EQ(r.status, c.status) << line;
        EXPECT_TRUE(r.err.startsWith("zandrimo-render: ")) << line << ": " << r.err;
        EXPECT_TRUE(r.err.contains(c.says)) << line << ": " << r.err;
        // The final line end is trimmed away first, so a line feed that is still found means a
        // second line.
        EXPECT_EQ(r.err.trimEnd().indexOfChar('\n'), -1) << "one line: " << r.err;
        EXPECT_TRUE(r.out.isEmpty()) << line;
        EXPECT_EQ(filesIn(folder.path), before) << line << ": nothing is written";
    }
}

TEST(RenderProgram, AnInterruptedRunLeavesTheOldFileAndNothingElse)
{
    const TempFolder folder;
    const juce::File target = folder.path.getChildFile("song.wav");
    target.replaceWithText("the previous take");
    // A note held for two minutes takes several seconds to render.
    juce::MidiMessageSequence notes;
    notes.addEvent(juce::MidiMessage::noteOn(1, 48, juce::uint8(100)));
    // 120 seconds at two beats a second and 96 ticks a beat: 23040 ticks. The file sets no tempo,
    // so the MIDI default of 120 BPM holds.
    notes.addEvent(juce::MidiMessage::noteOff(1, 48).withTimeStamp(2 * 60 * 2 * 96));
    notes.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(96);
    midi.addTrack(notes);
    {
        // The inner block closes the stream, so the whole file is on disk before the program opens
        // it.
        juce::FileOutputStream out(folder.path.getChildFile("long.mid"));
        ASSERT_TRUE(midi.writeTo(out, 0));
    }
    const juce::StringArray before = filesIn(folder.path);

    Program program(folder.path, {"--factory", "0", "--midi", "long.mid", "-o", "song.wav"});
    // Wait until it writes, into its hidden temporary file.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // song.wav is there already, so only a new name, the temporary file's, can make the list
    // longer. Without this wait the signal could arrive before there is anything to clean up.
    while (filesIn(folder.path).size() == before.size() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(filesIn(folder.path).size(), before.size()) << "the temporary file never appeared";
    program.signal(SIGINT);
    const Finished r = program.finish();
    // 128 + 2 for SIGINT. finish would give 130 for a program simply killed by the signal too, so
    // it is the message on the next line that shows it ended in its own way.
    EXPECT_EQ(r.status, 130);
    EXPECT_TRUE(r.err.contains("interrupted")) << r.err;
    EXPECT_EQ(target.loadFileAsString(), "the previous take");
    EXPECT_EQ(filesIn(folder.path), before);
}

} // namespace
