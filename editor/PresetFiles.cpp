#include "editor/PresetFiles.h"

#include <filesystem>
#include <set>
#include <string>

#include "model/Performances.h"
#include "plugin/Processor.h"

namespace orbek::nesko {

namespace {

// A folder is known by its real path, whatever links led to it.
void collect(const juce::File& folder, const juce::String& pattern, juce::Array<juce::File>& found,
             std::set<std::string>& entered)
{
    std::error_code error;
    const auto real = std::filesystem::canonical(std::filesystem::path(folder.getFullPathName().toStdString()), error);
    if (error || !entered.insert(real.string()).second) return;
    const bool ignoreCase = !juce::File::areFileNamesCaseSensitive();
    for (const auto& child : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*",
                                                   juce::File::FollowSymlinks::yes)) {
        if (child.isDirectory())
            collect(child, pattern, found, entered);
        else if (child.getFileName().matchesWildcard(pattern, ignoreCase))
            found.add(child);
    }
}

// The name with the leading zeros of each digit run removed. The framework's
// natural comparison reads a run that starts with 0 as the digits of a
// fraction ("02" before "1"); without the zeros every run compares by value.
juce::String withoutLeadingZeros(const juce::String& name)
{
    juce::String key;
    bool inRun = false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p) {
        const juce::juce_wchar c = *p;
        const bool digit = juce::CharacterFunctions::isDigit(c);
        if (digit && !inRun && c == '0' && juce::CharacterFunctions::isDigit(*(p + 1))) continue;
        inRun = digit;
        key += c;
    }
    return key;
}

struct NaturalOrder {
    static int compareElements(const juce::File& a, const juce::File& b)
    {
        return withoutLeadingZeros(a.getFileNameWithoutExtension())
            .compareNatural(withoutLeadingZeros(b.getFileNameWithoutExtension()), false);
    }
};

// Saved categories 0-5 keep their place; 6 and anything above is "Atmospheres".
constexpr int atmospheres = 7;
constexpr int user = 8;

} // namespace

juce::Array<juce::File> findUserFiles(const juce::File& folder, const juce::String& pattern)
{
    juce::Array<juce::File> found;
    std::set<std::string> entered;
    if (folder.isDirectory()) collect(folder, pattern, found, entered);
    return found;
}

void sortNaturally(juce::Array<juce::File>& files)
{
    NaturalOrder order;
    files.sort(order, true);
}

int presetCategory(const juce::File& file)
{
    if (file.getSize() > Processor::maxDocumentBytes) return 0;
    const auto root = juce::parseXML(file);
    if (root == nullptr || !root->hasTagName("ORBEK_NESKO")) return 0;
    const int p = root->getIntAttribute("performanceCategory", -1);
    return p < 0 ? user : (p <= 5 ? p + 1 : atmospheres);
}

juce::StringArray presetCategoryNames()
{
    juce::StringArray names(performanceCategoryNames, performanceCategoryCount);
    names.add("User");
    return names;
}

} // namespace orbek::nesko
