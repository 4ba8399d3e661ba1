// Pictures of the editor for review: creates a processor and its editor off
// screen, sets a window size, zoom and selections, and writes PNG images.
//
//     editor_snapshot --out DIR                  the standard set
//     editor_snapshot --out DIR [options]        one picture, DIR/editor.png
//
// Options of a single picture:
//     --display WxH   open the window as it first opens on a display of this user area
//     --size WxH      open the window at this stored size instead
//     --zoom Z        0 fits the window, else a fixed scale 0.5-2
//     --layer N       0-3        --tone N      factory tone for that layer
//     --envelope N    0 DCA, 1 DCW, 2 DCO      --line N   0-1
//     --lane N        0-6        --step N      selected step 0-31
//     --playing N     play the lane until step N sounds (motion on, clock running)
//     --performance N factory performance 0-69 (before --tone)
//     --delay N       selected delay tap 0-2
//     --source N      browser source 0-3     --search TEXT   typed into the search box
//     --select N      select row N of the browser list (loads it)
//     --part P        window (default), surface (the design surface at its own size),
//                     browser, name, layers or delay (the browser column, the name row,
//                     the layer buttons or the delay at twice their size), graph, steps
//                     or curve (at twice their size)
//     --name FILE     file name of the picture (default editor.png)
//
// Without a display it runs itself again under xvfb-run. The editor's settings
// file and documents folder are temporary ones, so the user's own window
// settings and files play no part. The documents folder holds a few example
// presets and sounds for the browser, one of them unreadable.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>

#include "core/cz_bank.h"
#include "core/cz_edit.h"
#include "editor/Editor.h"
#include "tools/virtual_display.h"

using orbek::nesko::Config;
using orbek::nesko::Editor;
using orbek::nesko::Processor;

namespace {

struct Shot {
    juce::String name = "editor.png";
    juce::Rectangle<int> display{0, 0, 1920, 1080};
    juce::Point<int> size;          // stored size; 0 opens as on `display`
    std::optional<float> zoom;
    int layer = 0;
    int tone = -1;
    int envelope = 0;
    int line = 0;
    int lane = 0;
    int step = 0;
    int playing = -1;
    int performance = -1;
    int delay = 0;
    int source = -1;
    juce::String search;
    int select = -1;
    juce::String part = "window";
    std::optional<juce::Rectangle<int>> fitDisplay;    // "FIT SCREEN" on a display of this user area
    std::function<void(Processor&)> prepare;           // more to the performance than the options say
    std::function<void(Editor&)> act;                  // what the user does before the picture
    bool onScreen = false;                             // the window on the display, for tooltips
};

// Parts of the design surface, drawn at twice their size.
const std::pair<const char*, juce::Rectangle<int>> surfaceAreas[] = {
    {"browser", {10, 105, 270, 560}},
    {"name", {10, 105, 990, 40}},
    {"layers", {10, 70, 990, 48}},
    {"delay", {1015, 555, 405, 170}},
};

// A factory performance with a bit of everything: beat-synced delay taps,
// motion lanes of different lengths, a step pattern on the pitch lane.
constexpr int showcasePerformance = 20;

int endStep(const CzPatch& p, int envelope)
{
    return reinterpret_cast<const uint8_t*>(&p)[CZ_OFF_DCA_END + (CZ_OFF_DCW_END - CZ_OFF_DCA_END) * envelope] & 7;
}

// The factory tone whose three line-1 envelopes have the most stages together
// (the first of those), so each envelope picture has stages to show.
int showcaseTone()
{
    int best = 0, most = -1;
    for (uint32_t i = 0; i < cz_bank_count; ++i) {
        CzPatch p;
        if (cz_factory(i, &p) != 0) continue;
        const int stages = endStep(p, 0) + endStep(p, 1) + endStep(p, 2);
        if (stages > most) {
            most = stages;
            best = static_cast<int>(i);
        }
    }
    return best;
}

juce::Component* find(juce::Component& root, const juce::String& id);

// A mouse event on `target` at `at`, in its own coordinates.
juce::MouseEvent mouseAt(juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &target, &target, now, at, now, 1, false);
}

void settle(int milliseconds = 100) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

// How the controls look and behave: layer states, note values, menus, tooltips,
// two-way lanes being drawn, and the window after "FIT SCREEN".
void addFeelShots(std::vector<Shot>& shots)
{
    Shot layers;
    layers.name = "layers-b-off-c-solo.png";
    layers.part = "layers";
    layers.prepare = [](Processor& p) {
        p.factoryPerformance(showcasePerformance);
        p.edit([](Config& c) {
            c.layers[1].enabled = 0;
            c.layers[2].solo = 1;
        });
    };
    shots.push_back(layers);

    Shot beats;
    beats.name = "delay-beats.png";
    beats.part = "delay";
    beats.prepare = [](Processor& p) {
        p.edit([](Config& c) { c.layers[0].delays[0].sync = 1; });
        p.setParam(Processor::id(0, "d0time"), 0.75f);
    };
    shots.push_back(beats);

    Shot menu;
    menu.name = "knob-menu.png";
    menu.onScreen = true;
    menu.act = [](Editor& editor) {
        if (auto* knob = find(editor, "param:L0_cutoff")) {
            const auto centre = knob->getLocalBounds().toFloat().getCentre().withY(20.0f);
            knob->mouseDown(mouseAt(*knob, centre, juce::ModifierKeys::rightButtonModifier));
            knob->mouseUp(mouseAt(*knob, centre, {}));
        }
        settle(300);
    };
    shots.push_back(menu);

    Shot tip;
    tip.name = "tooltip.png";
    tip.onScreen = true;
    tip.act = [](Editor& editor) {
        // The tip the window shows when the mouse rests on the knob.
        auto* knob = dynamic_cast<juce::Slider*>(find(editor, "param:L0_resonance"));
        for (auto* child : editor.getChildren())
            if (auto* tips = dynamic_cast<juce::TooltipWindow*>(child); tips != nullptr && knob != nullptr)
                tips->displayTip(knob->getScreenBounds().getCentre(), knob->getTooltip());
        settle();
    };
    shots.push_back(tip);

    Shot drawing;
    drawing.name = "steps-two-way-drawing.png";
    drawing.part = "steps";
    drawing.lane = 3;
    drawing.prepare = [](Processor& p) {
        p.edit([](Config& c) {
            auto& l = c.layers[0].lanes[3];
            l.length = 16;
            for (int i = 0; i < orbek::nesko::steps; ++i) l.values[i] = std::sin(static_cast<float>(i) * 0.5f) * 0.9f;
        });
    };
    drawing.act = [](Editor& editor) {
        // The mouse held down on step 10, three quarters up: the value shows until it lets go.
        if (auto* steps = find(editor, "ui:steps")) {
            const juce::Point<float> at{9.5f * static_cast<float>(steps->getWidth()) / 32.0f, 0.25f * static_cast<float>(steps->getHeight() - 23)};
            steps->mouseDown(mouseAt(*steps, at, juce::ModifierKeys::leftButtonModifier));
        }
    };
    shots.push_back(drawing);

    Shot fitted;
    fitted.name = "fit-screen-1920x1080.png";
    fitted.fitDisplay = juce::Rectangle<int>(0, 0, 1920, 1080);
    shots.push_back(fitted);
}

std::vector<Shot> standardSet()
{
    std::vector<Shot> shots;
    for (const auto& [w, h] : {std::pair{1280, 800}, {1920, 1080}, {800, 600}}) {
        Shot s;
        s.name = "open-" + juce::String(w) + "x" + juce::String(h) + ".png";
        s.display = {0, 0, w, h};
        shots.push_back(s);
    }
    Shot zoomed;
    zoomed.name = "zoom-150.png";
    zoomed.zoom = 1.5f;
    shots.push_back(zoomed);

    const int tone = showcaseTone();
    const char* const envelopes[] = {"dca", "dcw", "dco"};
    for (int e = 0; e < 3; ++e) {
        Shot s;
        s.name = juce::String("envelope-") + envelopes[e] + ".png";
        s.tone = tone;
        s.envelope = e;
        s.part = "graph";
        shots.push_back(s);
    }
    Shot steps;
    steps.name = "steps-playing.png";
    steps.lane = 2;
    steps.step = 9;
    steps.playing = 5;
    steps.part = "steps";
    shots.push_back(steps);

    // The whole panel for each layer, each with other selections shown.
    for (int layer = 0; layer < 4; ++layer) {
        Shot s;
        s.name = juce::String("panel-layer-") + static_cast<char>('a' + layer) + ".png";
        s.performance = showcasePerformance;
        s.layer = layer;
        s.lane = layer * 2;
        s.step = layer * 3;
        s.delay = layer % 3;
        s.envelope = layer % 3;
        s.line = layer / 2;
        s.part = "surface";
        shots.push_back(s);
    }
    const std::pair<const char*, const char*> searches[] = {
        {"cz-sounds", "bass"}, {"4-layers", "glass"}, {"my-presets", "pad"}, {"my-sounds", "pad"}};
    for (int source = 0; source < 4; ++source) {
        Shot s;
        s.name = juce::String("browser-") + searches[source].first + ".png";
        s.source = source;
        s.search = searches[source].second;
        s.part = "browser";
        shots.push_back(s);
    }
    addFeelShots(shots);

    Shot failed;
    failed.name = "name-failed-load.png";
    failed.source = 2;
    failed.search = "broken";
    failed.select = 0;
    failed.part = "browser";   // the name row above the list, and the row that failed
    shots.push_back(failed);
    return shots;
}

// Example user files: presets saved from factory performances, sounds
// exported from factory tones, in the user folder and a sub-folder of it, and
// a preset that cannot be read.
void writeUserFiles(const juce::File& documents)
{
    const juce::File user = documents.getChildFile("Orbek Nesko");
    Processor p;
    const std::pair<const char*, int> presets[] = {{"Presets/Pad 10", 0}, {"Presets/pad 9", 1}, {"Presets/Warm Pad", 3},
                                                   {"Presets/Live/Pad for the gig", 5}, {"Presets/Deep Bass", 40}};
    for (const auto& [name, index] : presets) {
        p.factoryPerformance(index);
        const juce::File file = user.getChildFile(juce::String(name) + ".orbeknesko");
        file.getParentDirectory().createDirectory();
        if (!p.save(file)) std::cerr << "could not write " << file.getFullPathName() << "\n";
    }
    user.getChildFile("Presets/Broken pad.orbeknesko").replaceWithText("<ORBEK_NESKO format=\"1\">");
    const std::pair<const char*, int> sounds[] = {{"Sounds/Pad 2", 20}, {"Sounds/pad 12", 22}, {"Sounds/Glass pad", 61}};
    for (const auto& [name, tone] : sounds) {
        p.factory(0, tone);
        const juce::File file = user.getChildFile(juce::String(name) + ".orbeksound");
        file.getParentDirectory().createDirectory();
        if (!p.exportSound(0, file)) std::cerr << "could not write " << file.getFullPathName() << "\n";
    }
}

// Browses as the user does: a source chosen, a search typed, a row clicked.
void browse(Editor& editor, const Shot& shot)
{
    if (shot.source >= 0)
        if (auto* source = dynamic_cast<juce::ComboBox*>(find(editor, "ui:source")))
            source->setSelectedItemIndex(shot.source, juce::sendNotificationSync);
    if (shot.search.isNotEmpty())
        if (auto* search = dynamic_cast<juce::TextEditor*>(find(editor, "ui:search"))) search->setText(shot.search, true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);   // the search box reports its text later
    if (shot.select >= 0)
        if (auto* bank = dynamic_cast<juce::ListBox*>(find(editor, "ui:bank"))) bank->selectRow(shot.select);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);   // and the panel follows
}

// A lane with a shape worth seeing: a rising and falling line over 12 looping steps.
void shapeLane(Processor& p, int layer, int lane)
{
    p.edit([=](Config& c) {
        auto& l = c.layers[layer].lanes[lane];
        l.length = 12;
        for (int i = 0; i < orbek::nesko::steps; ++i) l.values[i] = std::sin(static_cast<float>(i) * 0.45f) * 0.8f;
        c.layers[layer].motion = 1;
    });
    p.setParam("run", 1.0f);
}

// Plays the processor until the lane is on `target` (at most a minute of audio).
bool playUntil(Processor& p, int layer, int lane, int target)
{
    juce::AudioBuffer<float> buffer(2, 480);
    juce::MidiBuffer midi;
    for (int block = 0; block < 6000; ++block) {
        p.processBlock(buffer, midi);
        if (p.laneSteps[layer][lane] == target) return true;
    }
    return false;
}

juce::Component* find(juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren()) {
        if (child->getComponentID() == id) return child;
        if (auto* found = find(*child, id)) return found;
    }
    return nullptr;
}

bool write(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

bool take(const Shot& shot, const juce::File& folder, const juce::File& settings, const juce::File& documents)
{
    Processor processor;
    processor.setPlayConfigDetails(0, 2, 48000.0, 480);
    processor.prepareToPlay(48000.0, 480);
    if (shot.prepare) shot.prepare(processor);
    if (shot.performance >= 0) processor.factoryPerformance(shot.performance);
    if (shot.tone >= 0) processor.factory(shot.layer, shot.tone);
    if (shot.playing >= 0) {
        shapeLane(processor, shot.layer, shot.lane);
        if (!playUntil(processor, shot.layer, shot.lane, shot.playing)) std::cerr << "the lane never reached step " << shot.playing << "\n";
    }

    settings.deleteFile();
    Editor editor(processor, settings, documents);
    const auto size = shot.fitDisplay ? Editor::windowFillingDisplay(*shot.fitDisplay) : Editor::windowForDisplay(shot.display, shot.size);
    editor.setSize(size.x, size.y);
    if (shot.onScreen) {
        editor.setTopLeftPosition(0, 0);
        editor.addToDesktop(0);
        editor.setVisible(true);
        editor.toFront(true);   // a menu stays open only while the window has the focus
        settle();
    }
    if (shot.zoom) editor.setInterfaceScale(*shot.zoom);
    editor.layer = shot.layer;
    editor.envelope = shot.envelope;
    editor.line = shot.line;
    editor.lane = shot.lane;
    editor.step = shot.step;
    editor.delay = shot.delay;
    editor.rebuild();
    browse(editor, shot);
    if (shot.act) shot.act(editor);

    juce::Component* target = &editor;
    juce::Rectangle<int> area;
    float scale = 2.0f;
    if (shot.part == "surface") {
        target = find(editor, "ui:surface");
        scale = 1.0f;
    } else if (shot.part != "window") {
        target = find(editor, shot.part == "graph" ? "ui:envelope" : "ui:" + shot.part);
        for (const auto& [name, bounds] : surfaceAreas)
            if (shot.part == name) {
                target = find(editor, "ui:surface");
                area = bounds;
            }
    }
    if (target == nullptr) {
        std::cerr << "no part " << shot.part << "\n";
        return false;
    }
    if (target == &editor) scale = 1.0f;
    if (area.isEmpty()) area = target->getLocalBounds();
    const auto file = folder.getChildFile(shot.name);
    if (!write(target->createComponentSnapshot(area, true, scale), file)) {
        std::cerr << "could not write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << file.getFullPathName() << "  " << size.x << " x " << size.y << "\n";
    return true;
}

std::optional<juce::Point<int>> dimensions(const juce::String& text)
{
    const auto w = text.upToFirstOccurrenceOf("x", false, true), h = text.fromFirstOccurrenceOf("x", false, true);
    if (!w.containsOnly("0123456789") || !h.containsOnly("0123456789") || w.isEmpty() || h.isEmpty()) return {};
    return juce::Point<int>(w.getIntValue(), h.getIntValue());
}

int usage()
{
    std::cerr << "usage: editor_snapshot --out DIR [--display WxH | --size WxH] [--zoom Z] [--performance N] [--layer N]\n"
                 "       [--tone N] [--envelope N] [--line N] [--lane N] [--step N] [--delay N] [--playing N]\n"
                 "       [--source N] [--search TEXT] [--select N]\n"
                 "       [--part window|surface|browser|name|layers|delay|graph|steps|curve] [--name FILE]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    juce::String out;
    Shot single;
    bool selected = false;
    for (int i = 1; i < argc; ++i) {
        const juce::String option(argv[i]);
        if (i + 1 >= argc) return usage();
        const juce::String value(argv[++i]);
        const bool number = value.trim().containsOnly("-0123456789.") && value.isNotEmpty();
        if (option == "--out") {
            out = value;
            continue;
        }
        selected = true;
        if (option == "--display" && dimensions(value)) single.display = {0, 0, dimensions(value)->x, dimensions(value)->y};
        else if (option == "--size" && dimensions(value)) single.size = *dimensions(value);
        else if (option == "--zoom" && number) single.zoom = value.getFloatValue();
        else if (option == "--layer" && number) single.layer = juce::jlimit(0, 3, value.getIntValue());
        else if (option == "--tone" && number) single.tone = value.getIntValue();
        else if (option == "--envelope" && number) single.envelope = juce::jlimit(0, 2, value.getIntValue());
        else if (option == "--line" && number) single.line = juce::jlimit(0, 1, value.getIntValue());
        else if (option == "--lane" && number) single.lane = juce::jlimit(0, 6, value.getIntValue());
        else if (option == "--step" && number) single.step = juce::jlimit(0, 31, value.getIntValue());
        else if (option == "--playing" && number) single.playing = juce::jlimit(0, 31, value.getIntValue());
        else if (option == "--performance" && number) single.performance = juce::jlimit(0, 69, value.getIntValue());
        else if (option == "--delay" && number) single.delay = juce::jlimit(0, 2, value.getIntValue());
        else if (option == "--source" && number) single.source = juce::jlimit(0, 3, value.getIntValue());
        else if (option == "--search") single.search = value;
        else if (option == "--select" && number) single.select = std::max(0, value.getIntValue());
        else if (option == "--part" && juce::StringArray{"window", "surface", "browser", "name", "layers", "delay", "graph", "steps", "curve"}.contains(value))
            single.part = value;
        else if (option == "--name") single.name = value;
        else return usage();
    }
    if (out.isEmpty()) return usage();
    zandrimo::needDisplay(argv);

    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(out);
    if (!folder.createDirectory()) {
        std::cerr << "could not create " << folder.getFullPathName() << "\n";
        return 1;
    }
    const juce::File scratch = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("editor-snapshot", "", false);
    scratch.createDirectory();
    const juce::File settings = scratch.getChildFile("Window.settings");
    const juce::File documents = scratch.getChildFile("Documents");
    writeUserFiles(documents);

    bool ok = true;
    for (const auto& shot : selected ? std::vector<Shot>{single} : standardSet())
        ok = take(shot, folder, settings, documents) && ok;
    scratch.deleteRecursively();
    return ok ? 0 : 1;
}
