// The user's preset and sound files as the browser sees them: found in a
// folder tree, sorted by name the way people count, and sorted into the
// performance categories by what each file says about itself.
#pragma once

#include <juce_core/juce_core.h>

namespace orbek::nesko {

// Every file matching `pattern` in `folder` and all folders below it. Symbolic
// links are followed, but no folder is entered twice, so a cycle of links ends.
juce::Array<juce::File> findUserFiles(const juce::File& folder, const juce::String& pattern);

// By name without extension, ignoring case, digit runs compared by value:
// "pad 9" comes before "Pad 10".
void sortNaturally(juce::Array<juce::File>& files);

// The categories a user's preset is filed under, in the order of the "My
// presets" list after "All": the seven of the factory performances (saved
// categories 0-6), then "User" for none.
juce::StringArray presetCategoryNames();

// The "My presets" category (1-8) a performance file belongs to: 1-6 for the
// saved categories 0-5, 7 "Atmospheres" for 6 and above, 8 "User" when it has
// none. 0 when the file is too large to read, does not parse, or is no
// performance, so it matches no category.
int presetCategory(const juce::File& file);

} // namespace orbek::nesko
