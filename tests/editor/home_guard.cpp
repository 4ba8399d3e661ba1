// The editor's default settings file lies under the user's home folder. For
// this whole binary, home is a temporary folder, so no test, not even one that
// opens the editor the way a host does, touches the real user settings.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace {

class TemporaryHome : public ::testing::Environment {
public:
    void SetUp() override
    {
        home = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("zandrimo-home", "", false);
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override { home.deleteRecursively(); }

private:
    juce::File home;
};

const auto* const temporaryHome = ::testing::AddGlobalTestEnvironment(new TemporaryHome);

} // namespace
