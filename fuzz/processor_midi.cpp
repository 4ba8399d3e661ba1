// Any MIDI, keyboard notes, parameter moves and block sizes through the audio
// block: the output stays finite and bounded, and nothing is left sounding
// after a panic and a few seconds.
#include "fuzz/processor_host.h"

using namespace zandrimo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& p = processor();
    FuzzedDataProvider in(data, size);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    const auto& params = p.getParameters();
    // The processor is shared by every input of a run, so parameters moved by an earlier input go
    // back to their defaults before this one starts.
    for (auto* param : params) param->setValueNotifyingHost(param->getDefaultValue());

    while (in.remaining_bytes() > 0) {
        const int frames = in.ConsumeIntegralInRange<int>(0, 512);
        midi.clear();
        for (int events = in.ConsumeIntegralInRange<int>(0, 6); events > 0 && in.remaining_bytes() > 0; --events) {
            const auto bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<int>(1, 4));
            // With one byte left, the length draw takes it and ConsumeBytes returns nothing, hence
            // the empty check. Positions from -8 to 600 can put an event before the block or past
            // its end, which is at 512 frames or fewer.
            if (!bytes.empty()) midi.addEvent(bytes.data(), static_cast<int>(bytes.size()), in.ConsumeIntegralInRange<int>(-8, 600));
        }
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: p.keyboardState.noteOn(1, in.ConsumeIntegralInRange<int>(0, 127), 0.8f); break;
        case 1: p.keyboardState.allNotesOff(1); break;
        case 2: params[in.ConsumeIntegralInRange<int>(0, params.size() - 1)]->setValueNotifyingHost(in.ConsumeProbability<float>()); break;
        default: break;
        }
        // Reuses the memory allocated for 512 frames and clears nothing, so old samples may still
        // be there when processBlock starts.
        buffer.setSize(2, frames, false, false, true);
        p.processBlock(buffer, midi);
        FUZZ_CHECK(sane(buffer));
    }

    p.resetRequest = true;
    buffer.setSize(2, 512, false, false, true);
    midi.clear();
    // Eight blocks of 512 are 4096 frames, about 85 ms at 48 kHz: the voices must have ended by
    // then.
    for (int b = 0; b < 8; ++b) {
        p.processBlock(buffer, midi);
        FUZZ_CHECK(sane(buffer));
    }
    FUZZ_CHECK(p.activeVoices.load() == 0);
    return 0;
}
