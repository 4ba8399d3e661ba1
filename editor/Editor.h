// The plug-in's window: the design-size panel surface, scaled inside a
// resizable window under a top bar with the zoom list, "FIT SCREEN" and the
// scale; the on-screen keyboard; the envelope graph, step editor and wave
// curve; and the per-user settings file that remembers the window.
//
// The editor never writes the performance directly: it reads copies from
// Processor::snapshot and changes values with Processor::edit, setParam or
// parameter attachments. Anything that changes what the panel shows calls
// triggerAsyncUpdate(); the rebuild then runs once, later, on the message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <vector>

#include "editor/EditSteps.h"
#include "editor/EnvelopeGraph.h"
#include "editor/Look.h"
#include "editor/PanelSlider.h"
#include "editor/Readout.h"
#include "editor/Theme.h"
#include "plugin/Processor.h"

namespace orbek::nesko {

class ComputerKeys;

class Editor : public juce::AudioProcessorEditor,
               private juce::Timer,
               private juce::ListBoxModel,
               private juce::AsyncUpdater {
public:
    // The design-size panel; parent of every panel widget. It takes the
    // keyboard focus from the widgets that do not keep it, so a click on a
    // button or knob leaves any text field, and the computer keys play again.
    class Surface : public juce::Component {
    public:
        explicit Surface(Editor* owner) : editor(owner) { setWantsKeyboardFocus(true); }
        void paint(juce::Graphics& g) override;

    private:
        Editor* editor;
    };

    // One cycle of the selected line's first wave.
    class Curve : public juce::Component {
    public:
        explicit Curve(Editor* owner) : editor(owner) {}
        void paint(juce::Graphics& g) override;

    private:
        Editor* editor;
        juce::Path trace;   // reused, so a paint allocates nothing per pixel
    };

    // The 32 steps of the selected motion lane, drawn with the mouse.
    class Steps : public juce::Component, public juce::SettableTooltipClient {
    public:
        explicit Steps(Editor* owner) : editor(owner) {}
        void paint(juce::Graphics& g) override;
        void resized() override;
        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseUp(const juce::MouseEvent& e) override;
        // Sets the step under the mouse to the value at its height.
        void edit(const juce::MouseEvent& e);
        // While drawing: the step and the value drawn, as shown over the bars; else empty.
        const juce::String& readout() const { return drawn; }
        // Repaints the whole lane when its values, loop or selection changed
        // since the last look.
        void follow();
        // Repaints the columns of the step that stopped and the step that
        // started playing.
        void followPlaying();

    private:
        juce::Rectangle<int> column(int step) const;
        int stepAt(float x) const;   // the step under a mouse position

        Editor* editor;
        Captions numbers;   // "1" ... "32", laid out for the column width
        juce::String drawn;
        bool menuClick = false;   // a right-click opens the menu and draws nothing
        // What the last look saw.
        Lane seen;
        int seenLayer = -1, seenLane = -1, seenStep = -1, seenPlaying = -1;
    };

    // An empty settingsFile selects the per-user default location, an empty
    // documentsFolder the user's documents folder (which holds "Orbek Nesko").
    Editor(Processor& processor, const juce::File& settingsFile, const juce::File& documentsFolder = {});
    ~Editor() override;

    // The window size for a display's user area and a requested size; a
    // requested size of 0 (nothing stored) gives the first-opening size.
    static juce::Point<int> windowForDisplay(juce::Rectangle<int> userArea, juce::Point<int> requested);
    // The largest window of the panel's proportions that a display's user area holds.
    static juce::Point<int> windowFillingDisplay(juce::Rectangle<int> userArea);
    // Under the stand-alone wrapper: whether a MIDI input seen before is gone.
    static bool inputVanished(const juce::StringArray& before, const juce::StringArray& now);

    // "FIT SCREEN": the window fills the display it is on, larger or smaller.
    void fitWindowToDisplay();
    // 0 or less: fit the window; else a fixed scale, clamped to 0.5-2.
    void setInterfaceScale(float zoom);
    void updateScale();
    void rememberWindow();
    void setKeyboardOctave(int octave);

    // Undo and redo of the user's edits; the panel follows after the rebuild.
    void undo();
    void redo();
    // Loads the previous or next entry of the browser's list.
    void stepPreset(int direction);

    // Recreates the panel's widgets from a fresh snapshot; runs through the
    // async update, never from inside a widget's own callback.
    void rebuild();
    // Asks for one rebuild later; a burst of calls costs one.
    using juce::AsyncUpdater::triggerAsyncUpdate;
    void paintSurface(juce::Graphics& g);
    // The header's level: "Output -6.0 dB", or "OUTPUT > 0 dB" above full scale;
    // as a number, in tenths of a dB.
    static juce::String outputText(float peak);
    // The header's numbers: "TQ " and the version, the active voices and the output level.
    static juce::String headerText(int voices, float peak);
    // A layer's tone as its button names it: "INIT", or the factory name it came from.
    static juce::String layerName(const Layer& layer);
    // The text of layer `index`'s button: its letter, two spaces and its name.
    static juce::String layerLabel(int index, const Layer& layer);
    static int outputTenths(float peak);
    static constexpr int aboveFullScale = 1;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void parentHierarchyChanged() override;

    // The browser list.
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    // Loads the entry of the row just selected.
    void selectedRowsChanged(int row) override;
    juce::String getTooltipForRow(int row) override;
    // A click on the row already selected loads it again once it has changed.
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;

    // The browser's list of the rows shown and its user files.
    void updateBrowserCategories();
    void filter();
    // Adds a file saved outside the user folder to the browser's extra paths.
    void rememberPreset(const juce::File& file);

    // The four file dialogs: 0 save the performance, 1 load one, 2 import a
    // sound into the selected layer, 3 export the selected layer's sound.
    enum FileAction { savePerformance, loadPerformance, importLayerSound, exportLayerSound };
    struct FileDialog {
        juce::String title;
        juce::File start;
        juce::String patterns;
        int flags;   // juce::FileBrowserComponent flags
    };
    // The dialog of an action, with its folder made if missing.
    FileDialog fileDialog(int action);
    // Opens the dialog; its result goes to fileChosen.
    void file(int action);
    // What a dialog does with the file chosen for `layer` (the layer selected
    // when it opened); an empty file means the user cancelled.
    void fileChosen(int action, int layer, const juce::File& chosen);
    // "Orbek Nesko" in the documents folder: the user's presets and sounds.
    juce::File userFolder() const;
    // "SAVE PRESET": asks for a name and a category, then savePreset.
    void askPresetName();
    // Saves the performance into the user's presets under `name` and `category`
    // (0-6, or -1 for "User"); asks before replacing another preset of that name.
    void savePreset(const juce::String& name, int category);

private:
    // The five widget makers of the panel; each widget goes to `surface` and `controls`.
    juce::Label& text(const juce::String& label, int x, int y, int w, int h);
    PanelSlider& control(const juce::String& label, float min, float max, float value, int x, int y, int w,
                          std::function<void(float)> onChange, bool rotary);
    PanelSlider& knob(const juce::String& label, const juce::String& parameterID, int x, int y, int w, bool rotary);
    juce::ComboBox& pick(const juce::String& label, const juce::StringArray& items, int selectedIndex, int x, int y,
                         int w, std::function<void(int)> onChange);
    juce::TextButton& button(const juce::String& text, int x, int y, int w, bool on, std::function<void()> onClick);
    // A layer's button, which also shows the layer off (dimmed) or soloed (marked).
    juce::TextButton& layerButton(int index, const Layer& shown);
    juce::TextButton& style(juce::TextButton& widget, const juce::String& text, int x, int y, int w, bool on,
                            std::function<void()> onClick);
    // Gives a slider its read-out, what typed text means, its default for a
    // double-click and its menu.
    void present(juce::Slider& slider, Readout readout, double defaultValue);
    // The right-click menu of a slider: reset, type a value, and the processor's
    // entries for a parameter control.
    juce::PopupMenu controlMenu(juce::Slider& slider);
    // The step editor's right-click menu.
    juce::PopupMenu stepMenu(int stepIndex);
    void showMenu(juce::PopupMenu menu, juce::Component& target);
    void resetLane();

    // The panel's groups, in the order rebuild() makes them.
    void buildHeader(const Config& cfg);
    void buildBrowserActions();
    void buildLayerStrip(const Layer& shown);
    void buildEnvelopeSelection(const Layer& shown);
    void buildMotion(const Config& cfg);
    void buildGlobals();
    void buildFilter(const Layer& shown);
    void buildDelay(const Layer& shown);
    void buildKeyboardOctave();
    void setLayerOctave(int index);
    void flipBeatSync();
    // Runs `change` on the selected layer of the edited performance.
    void editLayer(std::function<void(Layer&)> change);

    // Browser helpers.
    int sourceIndex() const;
    juce::String rowText(int row) const;   // as the list draws it
    juce::String entryTitle(int entry) const;   // what the name row shows once it is loaded
    void loadEntry(int entry);
    void writePreset(const juce::File& file, int category);
    void showSaved(const juce::File& saved, int inSource);

    // The panel's changing parts, looked at by the timer and repainted only
    // where they changed.
    void paintBackdrop(juce::Graphics& g);

    void followHeader();
    void followState();   // everything below, after a change of the processor's revision
    void followName();
    void followLayerTitles();
    void followUndoButtons();

    void openSettings(const juce::File& settingsFile);
    void readSettings();
    void buildTopBar();
    void wireBrowser();
    void wireNoteKeys();
    void styleBrowser();
    void applyZoom(float z);
    void followLayerOctave();   // host automation of the transposition
    void watchMidiInputs();
    bool standalone() const;

    Processor& processor;
    Theme theme;   // before every widget, so it outlives them all
    EditSteps edits;
    Surface surface;
    juce::Component content;
    juce::Viewport viewport;
    juce::ComboBox zoom;
    juce::TextButton fit{"FIT SCREEN"};
    juce::Label status;
    juce::TextEditor search;
    juce::ComboBox source;
    juce::ComboBox category;
    juce::ListBox bank{{}, this};
    struct Keyboard : juce::MidiKeyboardComponent, juce::SettableTooltipClient {
        using MidiKeyboardComponent::MidiKeyboardComponent;
    };
    Keyboard keyboard;
    std::vector<int> rows;
    juce::Array<juce::File> files;
    juce::StringArray extraPresetPaths;
    juce::OwnedArray<juce::Component> controls;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::ParameterAttachment>> parameterAttachments;
    std::unique_ptr<EnvelopeGraph> graph;
    std::unique_ptr<Curve> curve;
    std::unique_ptr<Steps> stepEditor;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> asking;   // the question of "SAVE PRESET" open now
    std::unique_ptr<juce::PropertiesFile> settings;
    juce::TooltipWindow tooltips{this, 700};
    std::unique_ptr<ComputerKeys> computerKeys;   // plays `keyboard` from the computer keys
    juce::File documents;
    float scale = 1.0f;
    bool scaling = false;
    bool ready = false;
    juce::StringArray midiInputs;
    int ticks = 0;
    // The surface's unchanging picture at the pixel scale it was drawn for.
    juce::Image backdrop;
    // What the header and the name row show now.
    juce::String header;
    int shownVoices = -1, shownTenths = 0;
    uint32_t seenRevision = 0;
    juce::String title;
    bool modified = false;
    // The panel's buttons that the timer keeps current.
    juce::Component::SafePointer<juce::TextButton> layerButtons[4];
    juce::Component::SafePointer<juce::TextButton> undoButton, redoButton;
    juce::Component::SafePointer<juce::ComboBox> layerOctave;
    std::atomic<float>* transpose = nullptr;   // the shown layer's, which the octave list follows

public:
    // The panel's selections; a new editor starts at the first of each.
    int layer = 0;      // 0-3, layers A-D
    int lane = 0;       // 0-6
    int step = 0;       // 0-31, of that lane
    int delay = 0;      // 0-2
    int envelope = 0;   // 0 DCA, 1 DCW, 2 DCO
    int line = 0;       // 0-1

private:
    bool updating = false;   // while set, a browser selection loads nothing

    friend struct EditorInspector;   // tests look at the scale and the panel's widgets
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Editor)
};

} // namespace orbek::nesko
