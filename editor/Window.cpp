// Window size, zoom and scale, and the settings file that remembers them.
#include "editor/Editor.h"

#include <cmath>

namespace orbek::nesko {

namespace {

constexpr int minWidth = 720, minHeight = 500;
constexpr int scrollBarThickness = 14;

// Keys of the settings file.
const char* const widthKey = "width";
const char* const heightKey = "height";
const char* const zoomKey = "zoom";
const char* const octaveKey = "keyboardOctave";
const char* const presetPathsKey = "extraPresetPaths";

bool fixedZoom(double z) { return std::isfinite(z) && z >= 0.5 && z <= 2.0; }

} // namespace

// --- The window rule --------------------------------------------------------

namespace {

// The largest window a display's user area allows, leaving room for the
// window's frame and the desktop's own bars.
juce::Point<int> largestWindow(juce::Rectangle<int> userArea)
{
    const int W = userArea.getWidth(), H = userArea.getHeight();
    return {W < 784 ? minWidth : std::min(W, 3904) - 64, H < 600 ? minHeight : std::min(H, 2700) - 100};
}

// The design size scaled to fit `room`, plus the top bar.
juce::Point<int> panelWindow(juce::Point<int> room)
{
    const float s = std::min(static_cast<float>(room.y - topBarHeight) / designHeight, static_cast<float>(room.x) / designWidth);
    return {std::max(static_cast<int>(std::floor(designWidth * s)), minWidth),
            std::max(static_cast<int>(std::floor(designHeight * s)), minHeight - topBarHeight) + topBarHeight};
}

} // namespace

juce::Point<int> Editor::windowForDisplay(juce::Rectangle<int> userArea, juce::Point<int> requested)
{
    const auto most = largestWindow(userArea);
    if (requested.x > 0 && requested.y > 0)
        return {requested.x < minWidth ? minWidth : std::min(requested.x, most.x),
                requested.y < minHeight ? minHeight : std::min(requested.y, most.y)};
    // First opening: no larger than 1280 x 950.
    return panelWindow({std::min(most.x, 1280), std::min(most.y, 950)});
}

juce::Point<int> Editor::windowFillingDisplay(juce::Rectangle<int> userArea) { return panelWindow(largestWindow(userArea)); }

void Editor::fitWindowToDisplay()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds())) {
        const auto size = windowFillingDisplay(display->userArea);
        setSize(size.x, size.y);
        // The stand-alone's own window moves back onto the display if it now
        // reaches past it; a host places its windows itself.
        if (auto* window = getTopLevelComponent(); standalone() && window != this) {
            const auto frame = window->getScreenBounds();
            const auto onScreen = frame.constrainedWithin(display->userArea);
            if (onScreen != frame) window->setTopLeftPosition(onScreen.getPosition());
        }
    }
    applyZoom(0.0f);
}

// --- Zoom and scale ---------------------------------------------------------

void Editor::setInterfaceScale(float z) { applyZoom(z); }

void Editor::applyZoom(float z)
{
    if (z > 0.0f && std::isfinite(z)) {
        processor.uiZoom = juce::jlimit(0.5f, 2.0f, z);
        // A scale without an entry (0.6, say) leaves the list without a selection.
        zoom.setSelectedId(static_cast<int>(std::round(100.0f * processor.uiZoom)), juce::dontSendNotification);
    } else {
        processor.uiZoom = 0.0f;
        zoom.setSelectedId(1, juce::dontSendNotification);
    }
    updateScale();
    rememberWindow();
}

void Editor::updateScale()
{
    if (scaling || viewport.getWidth() <= 0) return;
    const juce::ScopedValueSetter<bool> guard(scaling, true);

    const float z = processor.uiZoom;
    const float old = scale;
    const auto view = viewport.getViewPosition();
    const float vw = static_cast<float>(viewport.getMaximumVisibleWidth());
    const float vh = static_cast<float>(viewport.getMaximumVisibleHeight());
    const float cx = vw / 2.0f + static_cast<float>(view.x) - surface.getTransform().getTranslationX();

    const float s = z > 0.0f ? z
                             : std::min(static_cast<float>(viewport.getWidth()) / designWidth,
                                        static_cast<float>(viewport.getHeight()) / designHeight);
    scale = s;

    const int sw = static_cast<int>(std::ceil(designWidth * s - 0.001f));
    const int sh = static_cast<int>(std::ceil(designHeight * s - 0.001f));
    // Room for the vertical scroll bar when the surface is taller than the view.
    const int width = viewport.getWidth() - (viewport.getHeight() < sh ? scrollBarThickness : 0);
    content.setSize(std::max(width, sw), sh);

    const float tx = static_cast<float>(content.getWidth() - sw) / 2.0f;
    surface.setBounds(0, 0, designWidth, designHeight);
    surface.setTransform(juce::AffineTransform::scale(s).translated(tx, 0.0f));

    if (z > 0.0f && ready) {
        // Keep the design point at the centre of the view where it was.
        const float was = std::max(old, 0.001f);
        const float vw2 = static_cast<float>(viewport.getMaximumVisibleWidth());
        const float vh2 = static_cast<float>(viewport.getMaximumVisibleHeight());
        viewport.setViewPosition(static_cast<int>(std::round(cx / was * s + tx - vw2 / 2.0f)),
                                 static_cast<int>(std::round((vh / 2.0f + static_cast<float>(view.y)) / was * s - vh2 / 2.0f)));
    } else {
        viewport.setViewPosition(0, 0);
    }

    status.setText(juce::String(static_cast<int>(std::round(100.0f * s))) + "%  |  Resize window or choose zoom",
                   juce::dontSendNotification);
    repaint();
}

// --- Settings ---------------------------------------------------------------

void Editor::openSettings(const juce::File& settingsFile)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Zandrimo TQ Window";
    options.filenameSuffix = "settings";
    options.folderName = "Tovra Instruments";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 500;
    options.commonToAllUsers = false;
    settings = settingsFile == juce::File() ? std::make_unique<juce::PropertiesFile>(options)
                                            : std::make_unique<juce::PropertiesFile>(settingsFile, options);
}

// A project that restored its own window keeps it; a new instance starts from
// the last window the user had.
void Editor::readSettings()
{
    if (processor.uiWidth <= 0 || processor.uiHeight <= 0) {
        processor.uiWidth = settings->getIntValue(widthKey, 0);
        processor.uiHeight = settings->getIntValue(heightKey, 0);
        processor.uiKeyboardOctave = juce::jlimit(-1, 7, settings->getIntValue(octaveKey, 2));
        const double z = settings->getDoubleValue(zoomKey, 0.0);
        processor.uiZoom = fixedZoom(z) ? static_cast<float>(z) : 0.0f;
    }
    extraPresetPaths = juce::StringArray::fromLines(settings->getValue(presetPathsKey));
    extraPresetPaths.removeEmptyStrings();
}

void Editor::rememberWindow()
{
    if (!ready) return;
    processor.uiWidth = getWidth();
    processor.uiHeight = getHeight();
    if (settings == nullptr) return;
    settings->setValue(widthKey, getWidth());
    settings->setValue(heightKey, getHeight());
    settings->setValue(zoomKey, static_cast<double>(processor.uiZoom));
    settings->setValue(octaveKey, processor.uiKeyboardOctave.load());
}

void Editor::rememberPreset(const juce::File& file)
{
    extraPresetPaths.addIfNotAlreadyThere(file.getFullPathName());
    if (settings != nullptr) settings->setValue(presetPathsKey, extraPresetPaths.joinIntoString("\n"));
}

} // namespace orbek::nesko
