/*
 * Colours JUCE's standard widgets in two layers. The base class first receives a nine-colour
 * scheme and derives its own default colours from it; the constructor then replaces individual
 * colour IDs from a table. Both layers are needed, because some LookAndFeel_V4 drawing routines
 * read the scheme directly and never ask for a colour ID. A colour set on a single component still
 * wins over what is set here.
 */
#include "editor/Theme.h"

#include "editor/Look.h"

namespace orbek::nesko {

namespace {

// Lines and frames: the accent, faint, so they sit quietly on the light panel.
const juce::Colour rule = blue.withAlpha(0.45f);
const juce::Colour white = juce::Colours::white;

juce::LookAndFeel_V4::ColourScheme lightScheme()
{
    // The scheme is positional: window, widget and menu background, outline, default text, default
    // fill, highlighted text, highlighted fill, menu text. Every entry is a plain colour, so two
    // swapped by mistake still compile.
    return {paper, lcd, paper, rule, ink, blue, white, blue, ink};
}

} // namespace

Theme::Theme() : LookAndFeel_V4(lightScheme())
{
    // Text and the fill behind it have to be changed as a pair: ink sits on paper and lcd, white
    // or paper on dark and blue. Selected text is the exception, keeping its ink colour, which is
    // why the selection fill is a faint blue. The slider's text box has a transparent background
    // and outline, so the panel shows through it. The file browser entries matter for dialogs
    // drawn by JUCE; native ones take their colours from the system.
    const std::pair<int, juce::Colour> colours[] = {
        {juce::ResizableWindow::backgroundColourId, paper},
        {juce::TextButton::buttonColourId, dark},
        {juce::TextButton::buttonOnColourId, blue},
        {juce::TextButton::textColourOffId, white},
        {juce::TextButton::textColourOnId, white},
        {juce::ComboBox::backgroundColourId, lcd},
        {juce::ComboBox::textColourId, ink},
        {juce::ComboBox::arrowColourId, ink},
        {juce::ComboBox::outlineColourId, rule},
        {juce::ComboBox::focusedOutlineColourId, blue},
        {juce::PopupMenu::backgroundColourId, paper},
        {juce::PopupMenu::textColourId, ink},
        {juce::PopupMenu::headerTextColourId, ink},
        {juce::PopupMenu::highlightedBackgroundColourId, blue},
        {juce::PopupMenu::highlightedTextColourId, white},
        {juce::TextEditor::backgroundColourId, lcd},
        {juce::TextEditor::textColourId, ink},
        {juce::TextEditor::highlightColourId, blue.withAlpha(0.3f)},
        {juce::TextEditor::highlightedTextColourId, ink},
        {juce::TextEditor::outlineColourId, rule},
        {juce::TextEditor::focusedOutlineColourId, blue},
        {juce::CaretComponent::caretColourId, ink},
        {juce::Label::textColourId, ink},
        {juce::Label::textWhenEditingColourId, ink},
        {juce::Slider::thumbColourId, blue},
        {juce::Slider::trackColourId, blue},
        {juce::Slider::backgroundColourId, lcd},
        {juce::Slider::rotarySliderFillColourId, blue},
        {juce::Slider::rotarySliderOutlineColourId, lcd},
        {juce::Slider::textBoxTextColourId, ink},
        {juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack},
        {juce::Slider::textBoxHighlightColourId, blue.withAlpha(0.3f)},
        {juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack},
        {juce::ListBox::backgroundColourId, lcd},
        {juce::ListBox::textColourId, ink},
        {juce::ListBox::outlineColourId, rule},
        {juce::ScrollBar::thumbColourId, blue.withAlpha(0.6f)},
        {juce::ScrollBar::trackColourId, lcd},
        {juce::TooltipWindow::backgroundColourId, dark},
        {juce::TooltipWindow::textColourId, paper},
        {juce::TooltipWindow::outlineColourId, blue},
        {juce::AlertWindow::backgroundColourId, paper},
        {juce::AlertWindow::textColourId, ink},
        {juce::AlertWindow::outlineColourId, rule},
        {juce::DirectoryContentsDisplayComponent::highlightColourId, blue},
        {juce::DirectoryContentsDisplayComponent::highlightedTextColourId, white},
        {juce::DirectoryContentsDisplayComponent::textColourId, ink},
        {juce::FileBrowserComponent::currentPathBoxBackgroundColourId, lcd},
        {juce::FileBrowserComponent::currentPathBoxTextColourId, ink},
        {juce::FileBrowserComponent::currentPathBoxArrowColourId, ink},
        {juce::FileBrowserComponent::filenameBoxBackgroundColourId, lcd},
        {juce::FileBrowserComponent::filenameBoxTextColourId, ink},
        {juce::FileChooserDialogBox::titleTextColourId, ink},
        {juce::MidiKeyboardComponent::whiteNoteColourId, white},
        {juce::MidiKeyboardComponent::blackNoteColourId, dark},
        {juce::MidiKeyboardComponent::keySeparatorLineColourId, ink.withAlpha(0.4f)},
        {juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, lcd.withAlpha(0.7f)},
        {juce::MidiKeyboardComponent::keyDownOverlayColourId, blue},
        {juce::MidiKeyboardComponent::textLabelColourId, ink},
        {juce::MidiKeyboardComponent::shadowColourId, ink.withAlpha(0.25f)},
    };
    // setColour overwrites what the base constructor stored under the same ID, so this has to come
    // after it. Calling setColourScheme later would derive the defaults again and undo the entries
    // here that it also covers. If an ID were listed twice, the later entry would win.
    for (const auto& [id, colour] : colours) setColour(id, colour);
}

} // namespace orbek::nesko
