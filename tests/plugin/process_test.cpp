// The audio block: MIDI timing, the host transport, requests and the bus rule.
#include "processor_fixture.h"

using namespace zandrimo::test;
using orbek::nesko::Config;

namespace {

// Motion on layer A with short steps, so the lane positions move every block.
void runLanes(Processor& p, int sync)
{
    p.edit([sync](Config& c) {
        c.sync = sync;
        c.layers[0].motion = 1;
        for (auto& lane : c.layers[0].lanes) {
            lane.beats = 0.03125f;
            lane.length = 32;
        }
    });
    p.setParam("run", 1.0f);
}

int laneStep(const Processor& p) { return ProcessorInspector::rack(p).laneStep[0][0]; }

} // namespace

TEST(AudioBlock, PlaysMidiAtItsSamplePositionAndStaysBounded)
{
    auto p = preparedProcessor();
    Played out;
    playBlock(*p, 256, {noteOn(60, 100)}, &out);
    for (int i = 0; i < 40; ++i) playBlock(*p, 256, {}, &out);
    EXPECT_TRUE(out.finite());
    EXPECT_GT(out.peak(), 0.01f);
    EXPECT_LT(out.peak(), 1.0f);   // default settings never clip
    // Nothing before the note's position (plus the resampler's latency).
    for (int i = 0; i < 100; ++i) EXPECT_EQ(out.left[i], 0.0f);
    EXPECT_GT(p->activeVoices.load(), 0);
    float lastPeak = 0.0f;
    for (size_t i = out.left.size() - 256; i < out.left.size(); ++i)
        lastPeak = std::max({lastPeak, std::abs(out.left[i]), std::abs(out.right[i])});
    EXPECT_EQ(p->outputPeak.load(), lastPeak);
}

TEST(AudioBlock, EventsStampedAfterTheBlockPlayAtItsEnd)
{
    // A note stamped after the block's end sounds from the block's end: the same
    // as a note at the start of the next block.
    auto late = preparedProcessor(44100.0);
    auto next = preparedProcessor(44100.0);
    Played a, b;
    playBlock(*late, 128, {noteOn(64, 500)}, &a);
    playBlock(*next, 128, {}, &b);
    playBlock(*next, 128, {noteOn(64, 0)}, &b);
    playBlock(*late, 128, {}, &a);
    EXPECT_EQ(a.left, b.left);

}

TEST(AudioBlock, ZeroSampleBlockDeliversMidiAndReportsNoPeak)
{
    auto p = preparedProcessor();
    playBlock(*p, 256, {noteOn(60)});
    EXPECT_GT(p->outputPeak.load(), 0.0f);
    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 72, 0.8f), 0);
    p->processBlock(empty, midi);
    EXPECT_TRUE(midi.isEmpty());
    EXPECT_EQ(p->outputPeak.load(), 0.0f);
    EXPECT_EQ(p->activeVoices.load(), 2 * 4);   // two notes on each of the four layers
}

TEST(AudioBlock, KeyboardNotesAreMergedAndHostNotesDoNotReachTheKeyboard)
{
    auto p = preparedProcessor();
    p->keyboardState.noteOn(1, 60, 0.8f);
    Played out;
    playBlock(*p, 256, {noteOn(48, 10)}, &out);
    EXPECT_EQ(p->activeVoices.load(), 2 * 4);   // two notes on each of the four layers
    EXPECT_TRUE(p->keyboardState.isNoteOn(1, 60));
    EXPECT_FALSE(p->keyboardState.isNoteOn(1, 48));
}

TEST(AudioBlock, ResetAndReleaseRequestsAreConsumedByTheNextBlock)
{
    auto p = preparedProcessor();
    playBlock(*p, 256, {noteOn(60)});
    p->resetRequest = true;
    playBlock(*p, 256);
    EXPECT_FALSE(p->resetRequest.load());
    EXPECT_EQ(p->activeVoices.load(), 0);

    playBlock(*p, 256, {noteOn(62)});
    p->releaseRequest = true;
    playFor(*p, 2);
    EXPECT_FALSE(p->releaseRequest.load());
    EXPECT_FALSE(ProcessorInspector::rack(*p).owned(62));
}

TEST(AudioBlock, OnlyNoInputAndStereoOutputLayoutsAreAccepted)
{
    Processor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.checkBusesLayoutSupported(layout));

    auto mono = layout;
    mono.outputBuses.getReference(0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE(p.checkBusesLayoutSupported(mono));

    auto withInput = layout;
    withInput.inputBuses.add(juce::AudioChannelSet::stereo());
    EXPECT_FALSE(p.checkBusesLayoutSupported(withInput));

    EXPECT_EQ(p.getTotalNumInputChannels(), 0);
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ(p.getName(), "Zandrimo TQ");
    EXPECT_EQ(p.getNumPrograms(), 71);   // INIT and the factory performances (programs_test)
    EXPECT_EQ(p.getProgramName(0), "INIT");
    EXPECT_EQ(p.getTailLengthSeconds(), 60.0);
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
}

TEST(AudioBlock, ReportsTheResamplerLatency)
{
    const std::pair<double, int> rates[] = {{44100.0, 0}, {48000.0, 35}, {96000.0, 70}};
    for (auto [rate, latency] : rates) EXPECT_EQ(preparedProcessor(rate)->getLatencySamples(), latency) << rate;
}

TEST(Transport, WithoutAPlayHeadTheRunParameterAloneRunsTheLanes)
{
    auto p = preparedProcessor();
    runLanes(*p, 1);   // following the host, but there is none
    playFor(*p, 8);
    EXPECT_GT(laneStep(*p), 0);

    HostClock silentHost;
    silentHost.present = false;   // a play head that returns no position
    auto q = preparedProcessor();
    q->setPlayHead(&silentHost);
    runLanes(*q, 1);
    playFor(*q, 8);
    EXPECT_GT(laneStep(*q), 0);
}

TEST(Transport, FollowingAStoppedHostHoldsTheLanesAndAStopReleasesNotes)
{
    HostClock host;
    host.bpm = 120.0;
    host.ppq = 0.0;
    auto p = preparedProcessor();
    p->setPlayHead(&host);
    runLanes(*p, 1);
    playFor(*p, 8);
    EXPECT_EQ(laneStep(*p), 0);

    host.playing = true;
    playBlock(*p, 256, {noteOn(60)});
    playFor(*p, 8);
    EXPECT_GT(laneStep(*p), 0);
    EXPECT_TRUE(ProcessorInspector::rack(*p).owned(60));

    host.playing = false;
    playBlock(*p, 256);
    EXPECT_FALSE(ProcessorInspector::rack(*p).owned(60));
}

TEST(Transport, HostTempoIsLimitedAndIgnoredWhenMissingOrInfinite)
{
    HostClock host;
    host.playing = true;
    auto p = preparedProcessor();
    p->setPlayHead(&host);
    p->edit([](Config& c) { c.sync = 1; });
    p->setParam("tempo", 100.0f);

    struct Case { std::optional<double> bpm; float tempo; };
    const Case cases[] = {{20.0, 30.0f}, {400.0, 300.0f}, {140.0, 140.0f},
                          {std::nullopt, 100.0f}, {INFINITY, 100.0f}, {NAN, 100.0f}};
    for (const Case& c : cases) {
        host.bpm = c.bpm;
        playBlock(*p, 64);
        EXPECT_NEAR(ProcessorInspector::audio(*p).tempo, c.tempo, 1e-3f);
    }
    // Not following the host: the parameter's tempo stands.
    p->edit([](Config& c) { c.sync = 0; });
    host.bpm = 200.0;
    playBlock(*p, 64);
    EXPECT_NEAR(ProcessorInspector::audio(*p).tempo, 100.0f, 1e-3f);
}

TEST(Transport, PositionJumpsRestartTheLanes)
{
    HostClock host;
    host.playing = true;
    host.bpm = 120.0;
    host.ppq = 0.0;
    auto p = preparedProcessor(48000.0);
    p->setPlayHead(&host);
    runLanes(*p, 1);

    // 256 frames at 48 kHz and 120 BPM are 0.0107 quarter notes.
    const double perBlock = 256.0 / 48000.0 * 2.0;
    auto advance = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            playBlock(*p, 256);
            *host.ppq += perBlock;
        }
    };
    advance(12);
    const int before = laneStep(*p);
    EXPECT_GT(before, 1);

    // A small step forward is no jump; going back is.
    *host.ppq += 1.0;
    advance(1);
    EXPECT_GE(laneStep(*p), before);
    host.ppq = 0.0;
    playBlock(*p, 256);
    EXPECT_LE(laneStep(*p), 1);

    // More than two quarter notes ahead is a jump too.
    advance(12);
    EXPECT_GT(laneStep(*p), 1);
    *host.ppq += 8.0;
    playBlock(*p, 256);
    EXPECT_LE(laneStep(*p), 1);
}
