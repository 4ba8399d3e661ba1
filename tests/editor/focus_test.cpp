// The computer keys play whenever the window has the keys: from the start,
// after a click on any kind of control, after a rebuild; only a text field
// being typed in takes them, and Enter or Escape gives them back.
#include "editor_fixture.h"

#include <functional>

#include "x_keys.h"

using namespace zandrimo::test;

#if JUCE_LINUX

namespace {

constexpr unsigned long escapeKey = 0xff1b, returnKey = 0xff0d;

struct FocusFixture : EditorFixture {
    XKeys keys;

    void SetUp() override
    {
        ASSERT_TRUE(keys.ready()) << "the editor tests run with a display";
        open();
        show();
    }
    void TearDown() override
    {
        if (editor != nullptr) editor->removeFromDesktop();
    }
    void* window() { return editor->getPeer()->getNativeHandle(); }
    // The note of "a" at the keyboard's octave now.
    int noteOfA() { return 12 * (processor->uiKeyboardOctave + 1); }
    bool sounding(int note) { return processor->keyboardState.isNoteOnForChannels(0xffff, note); }
    bool sounding() { return sounding(noteOfA()); }
    // A key pressed and released as the user types it; whether its note sounded
    // while it was held. Other tests' windows on the display may take the focus
    // for a moment, so a key that reached no one is tried again.
    bool plays(char c = 'a', int offset = 0)
    {
        const int note = noteOfA() + offset;
        bool sounded = false;
        for (int attempt = 0; attempt < 3 && !sounded; ++attempt) {
            keys.send(window(), c, true);
            sounded = pumpUntil([&] { return sounding(note); }, 500);

            keys.send(window(), c, false);
            pumpUntil([&] { return !sounding(note); }, 500);
        }
        return sounded;
    }
    // Puts the keys into the search box as a click there does.
    void intoSearch()
    {
        auto& search = part<juce::TextEditor>("ui:search");
        pumpUntil([&] {
            clickOn(search);
            return search.hasKeyboardFocus(false);
        });
        ASSERT_TRUE(search.hasKeyboardFocus(false));
    }
};

} // namespace

TEST_F(FocusFixture, KeysPlayFromTheStart)
{
    EXPECT_FALSE(typing());
    EXPECT_TRUE(plays());
    EXPECT_TRUE(plays(';', 16));
}

// After a click on each kind of control, with the keys in the search box
// before it: no text field keeps them, and "a" plays.
TEST_F(FocusFixture, AClickOnAnyControlLeavesTheSearchBoxAndKeysPlay)
{
    const char* const controls[] = {
        "param:L0_cutoff",         // a knob
        "param:master",            // a linear slider
        "edit:Smooth",             // a plain slider
        "pick:Type",               // a list (its pop-up opens and is closed again)
        "button:PANIC",            // a button
        "button:B  INIT",  // a button that rebuilds the panel
        "button:OCT +",            // another that rebuilds
        "button:INIT",             // and another
        "ui:bank",                 // the preset list
        "ui:envelope",             // the envelope
        "ui:steps",                // the step editor
        "ui:keyboard",             // the keyboard itself
    };
    for (const char* id : controls) {
        intoSearch();
        clickOn(part(id));
        pump(50);   // any rebuild the click asked for, and the list's pop-up
        juce::PopupMenu::dismissAllActiveMenus();
        pump(50);
        EXPECT_FALSE(typing()) << id << ": focus is in " << (focused() != nullptr ? focused()->getComponentID() : "nothing");
        EXPECT_TRUE(part<juce::TextEditor>("ui:search").getText().isEmpty()) << id;
        EXPECT_TRUE(plays()) << id;
        EXPECT_TRUE(part<juce::TextEditor>("ui:search").getText().isEmpty()) << id << ": the key went to the search box";
    }
}

TEST_F(FocusFixture, ButtonsAndKnobsDoNotKeepTheFocus)
{
    for (auto* widget : EditorInspector::controls(*editor))
        if (dynamic_cast<juce::Button*>(widget) != nullptr || dynamic_cast<juce::Slider*>(widget) != nullptr
            || dynamic_cast<juce::ComboBox*>(widget) != nullptr)
            EXPECT_FALSE(widget->getWantsKeyboardFocus()) << widget->getComponentID();
}

TEST_F(FocusFixture, TypingInTheSearchBoxPlaysNothingAndEnterOrEscapeLeaveIt)
{
    for (const unsigned long leave : {escapeKey, returnKey}) {
        intoSearch();
        keys.send(window(), 'a', true);
        pumpUntil([&] { return part<juce::TextEditor>("ui:search").getText() == "a"; });
        EXPECT_FALSE(sounding());
        keys.send(window(), 'a', false);
        pump();
        EXPECT_EQ(part<juce::TextEditor>("ui:search").getText(), "a");
        keys.sendSymbol(window(), leave, true);
        keys.sendSymbol(window(), leave, false);
        pumpUntil([&] { return !typing(); });
        EXPECT_FALSE(typing());
        EXPECT_TRUE(plays()) << "after " << (leave == escapeKey ? "Escape" : "Enter");
        part<juce::TextEditor>("ui:search").clear();
    }
}

// A note held while the keys move into a text field ends there.
TEST_F(FocusFixture, ANoteHeldWhenTheSearchBoxTakesTheKeysEnds)
{
    keys.send(window(), 'a', true);
    ASSERT_TRUE(pumpUntil([&] { return sounding(); }, 1000));
    intoSearch();
    EXPECT_TRUE(pumpUntil([&] { return !sounding(); }, 1000));
    keys.send(window(), 'a', false);
    pump();
    EXPECT_FALSE(sounding());
}

#endif
