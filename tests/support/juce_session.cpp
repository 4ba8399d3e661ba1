// JUCE's message manager and timers for test binaries that create processors
// or windows: one initialiser for the whole run.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace {

class JuceSession : public ::testing::Environment {
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

const auto* const session = ::testing::AddGlobalTestEnvironment(new JuceSession);

} // namespace
