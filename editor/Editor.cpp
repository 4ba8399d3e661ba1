// The editor's construction and destruction, layout, timer and deferred rebuild.
#include "editor/Editor.h"

#include "editor/ComputerKeys.h"
#include "editor/Tooltips.h"

namespace orbek::nesko {

namespace {

const juce::Colour topBarRule{0xffb9d5dc};
constexpr int scrollBarThickness = 14;
constexpr int timerHz = 20;

// The identifiers of the MIDI inputs the system lists now.
juce::StringArray midiInputIdentifiers()
{
    juce::StringArray ids;
    for (const auto& device : juce::MidiInput::getAvailableDevices()) ids.add(device.identifier);
    return ids;
}

// The user area of the display under the mouse pointer; 1280 x 800 when there is none.
juce::Rectangle<int> displayUnderMouse()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (const auto* display = displays.getDisplayForPoint(juce::Desktop::getMousePosition())) return display->userArea;
    return {0, 0, 1280, 800};
}

} // namespace

Editor::Editor(Processor& owner, const juce::File& settingsFile, const juce::File& documentsFolder)
    : AudioProcessorEditor(owner),
      processor(owner),
      edits(owner),
      surface(this),
      keyboard(owner.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard),
      documents(documentsFolder == juce::File() ? juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                                                : documentsFolder)
{
    setLookAndFeel(&theme);
    addAndMakeVisible(viewport);
    content.addAndMakeVisible(surface);
    surface.setOpaque(true);   // nothing behind it needs painting
    viewport.setViewedComponent(&content, false);
    viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    viewport.setScrollBarThickness(scrollBarThickness);

    openSettings(settingsFile);
    readSettings();
    buildTopBar();
    wireBrowser();

    surface.addAndMakeVisible(keyboard);
    styleBrowser();
    keyboard.setOctaveForMiddleC(4);
    keyboard.setScrollButtonsVisible(false);
    setKeyboardOctave(processor.uiKeyboardOctave);

    curve = std::make_unique<Curve>(this);
    stepEditor = std::make_unique<Steps>(this);
    curve->setComponentID("ui:curve");
    stepEditor->setComponentID("ui:steps");
    attachTooltip(*stepEditor);
    surface.addAndMakeVisible(*curve);
    surface.addAndMakeVisible(*stepEditor);
    graph = std::make_unique<EnvelopeGraph>(processor);
    graph->edits = &edits;
    surface.addAndMakeVisible(*graph);
    graph->onChange = [this] { curve->repaint(); };

    setResizable(true, true);
    setResizeLimits(720, 500, 3840, 2600);
    const auto size = windowForDisplay(displayUnderMouse(), {processor.uiWidth, processor.uiHeight});
    setSize(size.x, size.y);

    ready = true;
    rememberWindow();
    filter();
    rebuild();

    wireNoteKeys();
    if (standalone()) midiInputs = midiInputIdentifiers();
    startTimerHz(timerHz);
}

Editor::~Editor()
{
    rememberWindow();
    if (settings != nullptr) settings->saveIfNeeded();
    keyboard.clearKeyMappings();
    computerKeys.reset();
    stopTimer();
    cancelPendingUpdate();
    viewport.setViewedComponent(nullptr, false);
    setLookAndFeel(nullptr);
}

void Editor::buildTopBar()
{
    addAndMakeVisible(zoom);
    addAndMakeVisible(fit);
    addAndMakeVisible(status);
    zoom.setComponentID("ui:zoom");
    fit.setComponentID("ui:fit");
    status.setComponentID("ui:status");
    viewport.setComponentID("ui:viewport");
    surface.setComponentID("ui:surface");
    keyboard.setComponentID("ui:keyboard");
    bank.setComponentID("ui:bank");
    search.setComponentID("ui:search");
    source.setComponentID("ui:source");
    category.setComponentID("ui:category");
    // Only text fields, lists, the keyboard and the envelope keep the keyboard focus.
    for (auto* widget : std::initializer_list<juce::Component*>{&zoom, &fit, &source, &category}) widget->setWantsKeyboardFocus(false);
    for (auto* widget : std::initializer_list<juce::Component*>{&zoom, &fit, &search, &source, &category, &keyboard})
        attachTooltip(*widget);
    bank.setTooltip(tooltipFor("ui:bank"));

    zoom.addItem("Fit window", 1);
    for (const int percent : {50, 65, 75, 85, 100, 125, 150, 175, 200}) zoom.addItem(juce::String(percent) + "%", percent);
    const float z = processor.uiZoom;
    zoom.setSelectedId(z > 0.0f ? static_cast<int>(std::round(100.0f * z)) : 1, juce::dontSendNotification);
    zoom.onChange = [this] {
        const float percent = static_cast<float>(zoom.getSelectedId());
        applyZoom(percent != 1.0f && percent / 100.0f > 0.0f ? percent / 100.0f : 0.0f);
    };
    fit.onClick = [this] { fitWindowToDisplay(); };

    status.setColour(juce::Label::textColourId, ink);
    status.setFont(font(13.0f));
}

juce::String Editor::getTooltipForRow(int) { return tooltipFor("ui:bank"); }

bool Editor::standalone() const { return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone; }

// --- Layout -----------------------------------------------------------------

void Editor::paint(juce::Graphics& g)
{
    g.fillAll(paper);
    g.setColour(topBarRule);
    g.fillRect(0, topBarHeight - 1, getWidth(), 1);
}

void Editor::resized()
{
    rememberWindow();
    const int width = getWidth();
    zoom.setBounds(12, 6, 120, 26);
    fit.setBounds(142, 6, 110, 26);
    status.setBounds(264, 6, std::max(width, 375) - 275, 26);
    viewport.setBounds(0, topBarHeight, width, std::max(getHeight(), topBarHeight + 1) - topBarHeight);
    updateScale();

    search.setBounds(20, 145, 250, 28);
    source.setBounds(20, 180, 124, 28);
    category.setBounds(150, 180, 120, 28);
    bank.setBounds(20, 216, 250, 336);
    keyboard.setBounds(20, 960, 1400, 58);
    if (curve != nullptr) curve->setBounds(300, 224, 690, 56);
    if (stepEditor != nullptr) stepEditor->setBounds(20, 735, 970, 103);
    if (graph != nullptr) graph->setBounds(300, 458, 690, 176);
}

// --- Deferred rebuild and timer ---------------------------------------------

void Editor::handleAsyncUpdate() { rebuild(); }

// Twenty times a second the window looks at what may change without an edit
// of its own and repaints only what did change: the audio thread's readouts
// each time, the rest only once the processor's revision has moved (host
// automation, a load, an undo).
void Editor::timerCallback()
{
    followHeader();
    stepEditor->followPlaying();
    if (const auto now = processor.revision.load(); now != seenRevision) {
        seenRevision = now;
        followState();
    }
    if (standalone()) watchMidiInputs();
}

void Editor::followState()
{
    followLayerOctave();
    graph->follow();
    stepEditor->follow();
    followName();
    followLayerTitles();
    followUndoButtons();
}

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo (Cmd on macOS); a text being
// typed keeps these keys for itself.
bool Editor::keyPressed(const juce::KeyPress& key)
{
    const auto command = juce::ModifierKeys::commandModifier;
    if (key == juce::KeyPress('z', command, 0)) {
        undo();
        return true;
    }
    if (key == juce::KeyPress('z', command | juce::ModifierKeys::shiftModifier, 0) || key == juce::KeyPress('y', command, 0)) {
        redo();
        return true;
    }
    return false;
}

// The layer octave list follows host automation of the layer's transposition.
void Editor::followLayerOctave()
{
    auto* list = layerOctave.getComponent();
    if (list == nullptr || transpose == nullptr || list->isPopupActive()) return;
    const float t = transpose->load();
    list->setSelectedItemIndex(juce::jlimit(0, 4, static_cast<int>(std::round(t / 12.0f)) + 2), juce::dontSendNotification);
}

// Once a second: an unplugged MIDI interface leaves its notes hanging, so the
// next audio block releases everything held.
void Editor::watchMidiInputs()
{
    if (ticks++ != timerHz - 1) return;
    ticks = 0;
    juce::StringArray now = midiInputIdentifiers();
    if (inputVanished(midiInputs, now)) processor.releaseRequest = true;
    midiInputs = std::move(now);
}

bool Editor::inputVanished(const juce::StringArray& before, const juce::StringArray& now)
{
    for (const auto& id : before)
        if (!now.contains(id)) return true;
    return false;
}

} // namespace orbek::nesko
