// The on-screen keyboard: four octaves from the chosen one, played with the
// mouse or with the computer keys "awsedftgyhujkolp;" from anywhere in the
// window, except while a text field is being typed in.
#include "editor/Editor.h"

#include "editor/ComputerKeys.h"

namespace orbek::nesko {

namespace {

// Computer keys in note order: "a" is C of the keyboard's lowest octave, "w"
// C sharp, and so on up to ";" on the E an octave and a third above.
const char* const noteKeys = "awsedftgyhujkolp;";
constexpr float keyboardWidth = 1400.0f;

int whiteKeys(int low, int high)
{
    int count = 0;
    for (int note = low; note <= high; ++note) count += juce::MidiMessage::isMidiNoteBlack(note) ? 0 : 1;
    return std::max(count, 1);
}

} // namespace

void Editor::wireNoteKeys()
{
    computerKeys = std::make_unique<ComputerKeys>(keyboard);
    computerKeys->listenTo(getTopLevelComponent());
    // Enter or Escape ends a search and gives the keys back to the keyboard.
    search.onReturnKey = [this] { surface.grabKeyboardFocus(); };
    search.onEscapeKey = [this] { surface.grabKeyboardFocus(); };
}

void Editor::parentHierarchyChanged()
{
    if (computerKeys != nullptr) computerKeys->listenTo(getTopLevelComponent());
}

void Editor::setKeyboardOctave(int octave)
{
    const int o = juce::jlimit(-1, 7, octave);
    processor.uiKeyboardOctave = o;
    keyboard.clearKeyMappings();

    // Four octaves, except at the top, where the keyboard ends on note 127.
    const int low = 12 * (o + 1);
    const int high = std::min(low, 80) + 47;
    keyboard.setAvailableRange(low, high);
    keyboard.setLowestVisibleKey(low);
    keyboard.setKeyWidth(keyboardWidth / static_cast<float>(whiteKeys(low, high)));

    keyboard.setKeyPressBaseOctave(o + 1);
    for (int offset = 0; noteKeys[offset] != 0; ++offset)
        keyboard.setKeyPressForNote(juce::KeyPress(noteKeys[offset], juce::ModifierKeys(), 0), offset);

    if (ready) {
        rememberWindow();
        triggerAsyncUpdate();
    }
}

} // namespace orbek::nesko
