#include "plugin/Processor.h"

namespace orbek::nesko {

Processor::Processor()
    : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

const juce::String Processor::getName() const { return "Zandrimo TQ"; }

bool Processor::isBusesLayoutSupported(const BusesLayout& layout) const
{
    return layout.getMainInputChannelSet().isDisabled()
        && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void Processor::prepareToPlay(double, int) {}

void Processor::releaseResources() {}

void Processor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    midi.clear();
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

void Processor::getStateInformation(juce::MemoryBlock& data) { data.reset(); }

void Processor::setStateInformation(const void*, int) {}

} // namespace orbek::nesko

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new orbek::nesko::Processor();
}
