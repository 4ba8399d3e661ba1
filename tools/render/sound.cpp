/*
 * Turns a Sound into the state of a processor. Factory items are looked up by number or name
 * through find, and files are checked for existence before they are opened. loadSound does these
 * lookups before it touches the processor, so an unknown name or a missing path leaves the current
 * performance in place. Single tones go on layer 0 of a freshly initialised performance.
 */
#include "sound.h"

#include "core/cz_bank.h"
#include "model/Performances.h"

namespace render {

using orbek::nesko::Processor;

namespace {

// The empty test is needed because containsOnly is true for empty text. A sign or a space makes
// the text a name, so "-1" is looked up as one.
bool isNumber(const juce::String& text) { return text.isNotEmpty() && text.containsOnly("0123456789"); }

// A number within 0..count-1, or the first name equal to `text` (any case).
juce::Result find(const juce::String& text, int count, const char* what, const std::function<juce::String(int)>& nameOf,
                  int& index)
{
    if (isNumber(text)) {
        // More than six digits, leading zeros included, count as out of range, which keeps
        // getIntValue from overflowing. With a count of 70, "69" is accepted and "70" refused.
        const int n = text.length() <= 6 ? text.getIntValue() : count;
        if (n >= count)
            return juce::Result::fail(juce::String(what) + " number " + text + " is out of range (0-" +
                                      juce::String(count - 1) + ")");
        index = n;
        return juce::Result::ok();
    }
    // The first match wins, so a later item with the same name can be reached only by its number.
    for (int i = 0; i < count; ++i) {
        if (nameOf(i).equalsIgnoreCase(text.trim())) {
            index = i;
            return juce::Result::ok();
        }
    }
    return juce::Result::fail("no " + juce::String(what) + " is named \"" + text + "\"");
}

juce::Result existing(const juce::String& path, const char* what)
{
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(path));
    if (!file.existsAsFile()) return juce::Result::fail("cannot read " + juce::String(what) + " " + path + ": no such file");
    return juce::Result::ok();
}

} // namespace

juce::Result findPerformance(const juce::String& text, int& index)
{
    return find(text, orbek::nesko::performanceCount, "factory performance",
                [](int i) { return juce::String(orbek::nesko::performanceBank[i].name); }, index);
}

juce::Result findTone(const juce::String& text, int& index)
{
    return find(text, int(cz_bank_count), "factory tone", [](int i) { return juce::String(cz_bank_names[i]); }, index);
}

juce::Result loadSound(Processor& processor, const Sound& sound)
{
    // Relative paths start at the working directory, as in existing(), and an absolute path is
    // taken as it is. Only the two file kinds use the result.
    const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(sound.value));
    int index = 0;
    switch (sound.kind) {
    case Sound::Kind::init:
        processor.initPerformance();
        return juce::Result::ok();
    case Sound::Kind::demo:
        processor.demo();
        return juce::Result::ok();
    case Sound::Kind::factory:
        if (auto found = findPerformance(sound.value, index); found.failed()) return found;
        processor.factoryPerformance(index);
        return juce::Result::ok();
    case Sound::Kind::tone:
        if (auto found = findTone(sound.value, index); found.failed()) return found;
        // The reset comes first so that nothing of the previous performance remains around the
        // tone.
        processor.initPerformance();
        processor.factory(0, index);
        return juce::Result::ok();
    case Sound::Kind::performanceFile:
        if (auto there = existing(sound.value, "performance file"); there.failed()) return there;
        if (!processor.load(file))
            return juce::Result::fail(sound.value + " is not a valid performance file");
        return juce::Result::ok();
    case Sound::Kind::soundFile: {
        if (auto there = existing(sound.value, "sound file"); there.failed()) return there;
        // Read into a scratch processor first, so a bad file changes nothing here.
        Processor scratch;
        if (!scratch.importSound(0, file))
            return juce::Result::fail(sound.value + " is not a valid sound or system-exclusive file");
        processor.initPerformance();
        // Only the patch is carried over from the scratch processor; the rest of the layer keeps
        // its initial settings.
        const CzPatch tone = scratch.snapshot().layers[0].patch;
        processor.edit([&](orbek::nesko::Config& c) { c.layers[0].patch = tone; });
        return juce::Result::ok();
    }
    }
    // Reached only when kind holds a value outside the enumeration, since each case returns.
    return juce::Result::fail("unknown kind of sound");
}

} // namespace render
