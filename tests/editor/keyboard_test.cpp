// The on-screen keyboard: octave limits, the range it shows, and computer keys
// that play the notes of the chosen octave.
#include "editor_fixture.h"

#include <functional>

#include "x_keys.h"

using namespace zandrimo::test;

namespace {

// In rising semitones from the C of the octave: a is 0, w is 1, j is 11, k is 12 and the semicolon
// is 16. The order matters only to a reader; the tests name their notes explicitly.
const char* const noteKeys = "awsedftgyhujkolp;";

struct OctaveCase {
    int asked;
    int octave;
    int low, high;
    int whiteKeys;
};

// The lowest note is 12 * (octave + 1), so octave 2 starts at 36 and four octaves end at 83, with
// 4 * 7 = 28 white keys. Octave 6 starts at 84 and is cut at 127, the last MIDI note: three full
// octaves and C to G give 21 + 5 = 26.
const OctaveCase octaveCases[] = {
    {2, 2, 36, 83, 28},   {-1, -1, 0, 47, 28},   {-5, -1, 0, 47, 28},
    {6, 6, 84, 127, 26}, {7, 7, 96, 127, 19}, {9, 7, 96, 127, 19},
};

} // namespace

TEST_F(EditorFixture, KeyboardOctaveIsClampedAndShowsFourOctaves)
{
    open();
    auto& keyboard = part<juce::MidiKeyboardComponent>("ui:keyboard");
    EXPECT_EQ(keyboard.getBounds(), juce::Rectangle<int>(20, 960, 1400, 58));
    for (const auto& c : octaveCases) {
        editor->setKeyboardOctave(c.asked);
        EXPECT_EQ(processor->uiKeyboardOctave, c.octave) << c.asked;
        EXPECT_EQ(keyboard.getRangeStart(), c.low) << c.asked;
        EXPECT_EQ(keyboard.getRangeEnd(), c.high) << c.asked;
        EXPECT_EQ(keyboard.getLowestVisibleKey(), c.low) << c.asked;
        // The white keys fill the keyboard's width.
        EXPECT_FLOAT_EQ(keyboard.getKeyWidth(), 1400.0f / c.whiteKeys) << c.asked;
    }
}

TEST_F(EditorFixture, TheSeventeenComputerKeysAreMappedWithoutModifiers)
{
    open();
    auto& keyboard = part<juce::MidiKeyboardComponent>("ui:keyboard");
    for (const char* k = noteKeys; *k != 0; ++k) {
        // The component is called directly, so this needs neither a display nor the focus. The
        // result says whether the key was consumed.
        EXPECT_TRUE(keyboard.keyPressed(juce::KeyPress(*k, juce::ModifierKeys(), 0))) << *k;
        EXPECT_FALSE(keyboard.keyPressed(juce::KeyPress(*k, juce::ModifierKeys::shiftModifier, 0))) << *k;
    }
    for (const char k : {'q', 'z', 'x', '\''}) EXPECT_FALSE(keyboard.keyPressed(juce::KeyPress(k, juce::ModifierKeys(), 0))) << k;
}

#if JUCE_LINUX

TEST_F(EditorFixture, ComputerKeysPlayTheNotesOfTheChosenOctave)
{
    struct Case {
        int octave;
        char key;
        int note;
    };
    // The note is 12 * (clamped octave + 1) plus the key's semitone. Octave 7 with the semicolon
    // gives 96 + 16 = 112, and octave 9 is clamped to 7, so "a" gives 96.
    const Case cases[] = {
        {2, 'a', 36}, {2, 'w', 37}, {2, ';', 52}, {-5, 'a', 0}, {-1, 'k', 12}, {9, 'a', 96}, {7, ';', 112}, {4, 'j', 71},
    };
    XKeys keys;
    ASSERT_TRUE(keys.ready()) << "the editor tests run with a display";

    open();
    // The editor needs a native window of its own, because the keys are sent to the handle of its
    // peer.
    editor->addToDesktop(0);
    editor->setVisible(true);
    auto& keyboard = part<juce::MidiKeyboardComponent>("ui:keyboard");
    // Other tests' windows on the same display may take the focus at any time:
    // the keyboard takes it back before each key, and a key that reached no one
    // is sent again once.
    const auto focus = [&] {
        for (int i = 0; i < 100 && !keyboard.hasKeyboardFocus(false); ++i) {
            keyboard.grabKeyboardFocus();
            pump(20);
        }
        return keyboard.hasKeyboardFocus(false);
    };
    const auto key = [&](char c, bool press, const std::function<bool()>& arrived) {
        // Whether the key arrived is checked before each attempt, so one that did is not sent
        // twice. Without the focus the lambda just returns, and the expectation after the call
        // reports the failure.
        for (int attempt = 0; attempt < 2 && !arrived(); ++attempt) {
            if (!focus()) return;
            keys.send(editor->getPeer()->getNativeHandle(), c, press);
            for (int i = 0; i < 50 && !arrived(); ++i) pump(10);
        }
    };

    for (const auto& c : cases) {
        editor->setKeyboardOctave(c.octave);
        key(c.key, true, [&] { return processor->keyboardState.isNoteOn(1, c.note); });
        EXPECT_TRUE(processor->keyboardState.isNoteOn(1, c.note)) << c.key << " at octave " << c.octave;
        key(c.key, false, [&] { return !processor->keyboardState.isNoteOnForChannels(0xffff, c.note); });
        EXPECT_FALSE(processor->keyboardState.isNoteOnForChannels(0xffff, c.note));
        // The mask 0xffff covers all 16 channels. A note left hanging would spoil the cases that
        // follow, so the test stops at the first one.
        for (int n = 0; n < 128; ++n) ASSERT_FALSE(processor->keyboardState.isNoteOnForChannels(0xffff, n)) << n;
    }
    editor->removeFromDesktop();
}

#endif
