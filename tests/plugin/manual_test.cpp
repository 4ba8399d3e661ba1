// The user manual stays true to the instrument: every host parameter has its
// line among the controls, named as hosts see it without the layer prefix.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "plugin/Processor.h"

namespace {

juce::String controlsSection()
{
    const juce::String manual = juce::File(ZANDRIMO_SOURCE_DIR).getChildFile("docs/manual.md").loadFileAsString();
    return manual.fromFirstOccurrenceOf("\n## 5. ", false, false).upToFirstOccurrenceOf("\n## 6. ", false, false);
}

// "L2_d1time" -> "d1time", "tempo" -> "tempo".
juce::String withoutLayer(const juce::String& id)
{
    const bool layered = id.length() > 3 && id[0] == 'L' && juce::CharacterFunctions::isDigit(id[1]) && id[2] == '_';
    return layered ? id.substring(3) : id;
}

} // namespace

TEST(Manual, NamesEveryHostParameterAmongTheControls)
{
    const juce::String controls = controlsSection();
    ASSERT_TRUE(controls.isNotEmpty()) << "docs/manual.md has no section 5";

    orbek::nesko::Processor processor;
    juce::StringArray missing;
    for (juce::AudioProcessorParameter* p : processor.getParameters()) {
        const auto* named = dynamic_cast<juce::AudioProcessorParameterWithID*>(p);
        ASSERT_NE(named, nullptr);
        const juce::String name = withoutLayer(named->paramID);
        if (!controls.contains("`" + name + "`")) missing.addIfNotAlreadyThere(name);
    }
    EXPECT_TRUE(missing.isEmpty()) << "section 5 of docs/manual.md lacks: " << missing.joinIntoString(", ");
}
