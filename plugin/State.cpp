// The performance as one XML document: the host's state blob and, without the
// window attributes, the content of a performance file. Reading checks the
// whole document before it changes anything.
#include <cmath>
#include <limits>

#include "core/cz_bank.h"
#include "model/Ranges.h"
#include "plugin/Documents.h"
#include "plugin/Processor.h"

namespace orbek::nesko {

namespace {

const juce::Identifier rootTag{"ORBEK_NESKO"};
// stateText() writes the parameter tree under its own type name and restore() looks it up by this
// tag, so the two must agree.
const juce::Identifier paramsTag{"ORBEK_NESKO_PARAMS"};
// save() strips these from a performance file; a new window attribute in stateText() has to be
// listed here too.
const char* const uiAttributes[] = {"uiWidth", "uiHeight", "uiZoom", "uiKeyboardOctave"};
// Stands for a required number that is absent: within() rejects it, so the document is refused
// without a separate check.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

bool within(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }
bool within(double value, Span span) { return within(value, span.min, span.max); }

// The numbers of a document, read by JUCE where its readers are sound: it sums
// an exponent's digits in an int and negates a whole number in one, which
// overflow on long runs of digits (0.5e4294967296 read as 0.5, 4294967296 as
// 0). No document written here has an exponent of more than three digits or a
// whole number of more than nine; longer ones read as NaN or as missing.
bool longExponent(const juce::String& text)
{
    const int e = text.indexOfAnyOf("eE");
    const auto exponent = text.substring(e + 1).trimCharactersAtStart("+-").initialSectionContainingOnly("0123456789");
    // Without an exponent mark e is -1 and the substring starts at 0, so "12345" would count as a
    // five-digit exponent; the e >= 0 test rules that out. "1e999" has three digits and passes on
    // to spellsNonFinite().
    return e >= 0 && exponent.length() > 4;
}

double numberIn(const juce::String& text) { return longExponent(text) ? notANumber : text.getDoubleValue(); }

// Whether the text is a number that is NaN or infinite ("nan", "inf", 1e999):
// what a host's non-finite value became in documents of older versions. It is
// the one fault a document is forgiven: the field takes its default instead.
bool spellsNonFinite(const juce::String& text) { return !longExponent(text) && !std::isfinite(text.getDoubleValue()); }

// The fields a restore gave their defaults, as the last-error text names them.
using Mended = juce::StringArray;

// Attribute `name` as a number: `missing` when it is absent, `def` (noted in
// `mended` as `field`) when it spells a number that is not finite.
double number(const juce::XmlElement& x, const char* name, double missing, double def, const juce::String& field,
              Mended& mended)
{
    if (!x.hasAttribute(name)) return missing;
    const juce::String text = x.getStringAttribute(name);
    if (!spellsNonFinite(text)) return numberIn(text);
    mended.add(field);
    return def;
}

double number(const juce::XmlElement& x, const char* name, double missing)
{
    return x.hasAttribute(name) ? numberIn(x.getStringAttribute(name)) : missing;
}

// A value written to a document: non-finite numbers are never written.
double finiteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Nine digits always fit an int (999999999 is below 2147483647); ten or more give the fallback, so
// 4294967296 does not wrap to 0. Callers with a required field pass a fallback outside its range,
// which turns a missing value into a refusal.
int wholeNumber(const juce::XmlElement& x, const char* name, int fallback)
{
    if (!x.hasAttribute(name)) return fallback;
    const juce::String text = x.getStringAttribute(name).trimStart();
    const auto digits = text.trimCharactersAtStart("-").initialSectionContainingOnly("0123456789");
    return digits.length() > 9 ? fallback : text.getIntValue();
}

juce::String nameOf(const juce::File& file) { return file.getFileNameWithoutExtension().substring(0, Processor::maxNameLength); }

// A default layer: where a lane field read or written as not finite goes back to.
const Layer& defaultLayer()
{
    static const Layer layer;
    return layer;
}

// Delays, lanes and steps carry no index: their order in the document is their index, and
// readLayer() relies on it. The layer's host parameters are not written here but in the parameter
// element of stateText().
void writeLayer(juce::XmlElement& root, const Layer& layer)
{
    const Layer& defaults = defaultLayer();
    auto* x = root.createNewChildElement("Layer");
    x->setAttribute("program", layer.program);
    x->setAttribute("patch", juce::Base64::toBase64(&layer.patch, sizeof layer.patch));
    x->setAttribute("enabled", layer.enabled);
    x->setAttribute("solo", layer.solo);
    x->setAttribute("filter", layer.filter);
    x->setAttribute("type", layer.type);
    x->setAttribute("slope", layer.slope);
    x->setAttribute("motion", layer.motion);
    for (const Delay& tap : layer.delays) x->createNewChildElement("Delay")->setAttribute("sync", tap.sync);
    for (int j = 0; j < laneCount; ++j) {
        const Lane& lane = layer.lanes[j];
        const Lane& def = defaults.lanes[j];
        auto* l = x->createNewChildElement("Lane");
        l->setAttribute("length", lane.length);
        l->setAttribute("mode", lane.mode);
        // The same table drives readLane(), where each field is required: a new entry makes
        // documents written without it unreadable.
        for (const FieldSpec<Lane>& s : laneSpecs) l->setAttribute(s.name, finiteOr(lane.*s.field, def.*s.field));
        for (int k = 0; k < steps; ++k) {
            auto* s = l->createNewChildElement("Step");
            s->setAttribute("v", finiteOr(lane.values[k], def.values[k]));
            s->setAttribute("d", finiteOr(lane.durations[k], def.durations[k]));
        }
    }
}

// `where` names the lane in the last-error text, e.g. "L1 lane 3".
bool readLane(const juce::XmlElement& x, int index, Lane& lane, const juce::String& where, Mended& mended)
{
    const Lane& def = defaultLayer().lanes[index];
    lane.length = wholeNumber(x, "length", 0);
    lane.mode = wholeNumber(x, "mode", -1);
    if (lane.length < 1 || lane.length > steps || lane.mode < 0 || lane.mode > 3) return false;
    for (const FieldSpec<Lane>& s : laneSpecs) {
        const double value = number(x, s.name, notANumber, def.*s.field, where + " " + s.name, mended);
        if (!within(value, s.min, s.max)) return false;
        lane.*s.field = static_cast<float>(value);
    }

    // The exact count is what keeps k inside the arrays and leaves no step unset.
    if (x.getNumChildElements() != steps) return false;
    int k = 0;
    for (const auto* step : x.getChildIterator()) {
        if (!step->hasTagName("Step")) return false;
        const juce::String at = where + " step " + juce::String(k);
        const double v = number(*step, "v", notANumber, def.values[k], at + " value", mended);
        const double d = number(*step, "d", notANumber, def.durations[k], at + " duration", mended);
        // The value range depends on the lane, while the duration range is common to all lanes. A
        // default that stood in for a non-finite number passes through the same test.
        if (!within(v, stepValues[index]) || !within(d, stepDurations)) return false;
        lane.values[k] = static_cast<float>(v);
        lane.durations[k] = static_cast<float>(d);
        ++k;
    }
    return true;
}

// Fills the layer as it goes and may leave it half read on failure, so restore() hands it a local
// Config that it drops then.
bool readLayer(const juce::XmlElement& x, int index, Layer& layer, Mended& mended)
{
    juce::MemoryOutputStream tone;
    if (!juce::Base64::convertFromBase64(tone, x.getStringAttribute("patch"))) return false;
    // The tone is stored as the raw bytes of the struct; the exact size is required before the
    // copy, and cz_patch_valid() must accept the result.
    if (tone.getDataSize() != sizeof layer.patch) return false;
    std::memcpy(&layer.patch, tone.getData(), sizeof layer.patch);
    if (!cz_patch_valid(&layer.patch)) return false;

    layer.program = wholeNumber(x, "program", -1);
    // A missing flag reads as false, whereas a missing program, type or slope gets -1 and is
    // refused below.
    layer.enabled = x.getBoolAttribute("enabled", false);
    layer.solo = x.getBoolAttribute("solo", false);
    layer.filter = x.getBoolAttribute("filter", false);
    layer.type = wholeNumber(x, "type", -1);
    layer.slope = wholeNumber(x, "slope", -1);
    layer.motion = x.getBoolAttribute("motion", false);
    if (layer.program < 0 || layer.program >= static_cast<int>(cz_bank_count)) return false;
    if (layer.type < 0 || layer.type > 3 || layer.slope < 0 || layer.slope > 1) return false;

    if (x.getNumChildElements() == 0) return false;
    int taps = 0, lanes = 0;
    for (const auto* child : x.getChildIterator()) {
        if (child->hasTagName("Delay")) {
            // Tested before the index is used, so a fourth Delay is refused and not written past
            // the array; lanes do the same.
            if (taps == 3) return false;
            layer.delays[taps++].sync = child->getBoolAttribute("sync", false);
        } else if (child->hasTagName("Lane")) {
            if (lanes == laneCount) return false;
            const juce::String where = "L" + juce::String(index) + " lane " + juce::String(lanes);
            if (!readLane(*child, lanes, layer.lanes[lanes], where, mended)) return false;
            ++lanes;
        }
    }
    return taps == 3 && lanes == laneCount;
}

} // namespace

juce::String Processor::stateText()
{
    Config c;
    {
        const juce::ScopedLock hold(performanceLock);
        c = edited;
    }
    bind(c);

    juce::XmlElement root(rootTag);
    root.setAttribute("format", 1);
    root.setAttribute("performanceName", performanceName());
    root.setAttribute("performanceCategory", performanceCategory());
    root.setAttribute("uiWidth", uiWidth.load());
    root.setAttribute("uiHeight", uiHeight.load());
    root.setAttribute("uiZoom", static_cast<double>(uiZoom.load()));
    root.setAttribute("uiKeyboardOctave", uiKeyboardOctave.load());
    root.setAttribute("sync", c.sync);
    if (auto params = parameters.copyState().createXml()) {
        // The parameters never hold a non-finite value (FiniteParameter); the
        // tree JUCE keeps beside them may, when it was handed one.
        for (auto* entry : params->getChildIterator())
            if (!std::isfinite(entry->getDoubleAttribute("value")))
                entry->setAttribute("value", static_cast<double>(param(entry->getStringAttribute("id"))));
        root.addChildElement(params.release());
    }
    for (const Layer& layer : c.layers) writeLayer(root, layer);
    return root.toString();
}

void Processor::getStateInformation(juce::MemoryBlock& data)
{
    const juce::String text = stateText();
    // The byte count leaves out the terminating zero, so the blob holds just the UTF-8 text.
    data.replaceAll(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void Processor::setStateInformation(const void* data, int size) { restore(data, size, true); }

// Runs the checking overload and turns its outcome into the last-error text; a clean restore
// clears an earlier one. load() calls this with performanceLock held, which works because
// juce::CriticalSection is re-entrant.
bool Processor::restore(const void* data, int size, bool withUi)
{
    Mended mended;
    if (!restore(data, size, withUi, mended)) {
        const juce::ScopedLock hold(performanceLock);
        error = "Could not read this document; nothing was changed.";
        return false;
    }
    const juce::ScopedLock hold(performanceLock);
    error = mended.isEmpty() ? juce::String()
                             : "Values that were not numbers were set to their defaults: " + mended.joinIntoString(", ") + ".";
    return true;
}

juce::String Processor::lastError() const
{
    const juce::ScopedLock hold(performanceLock);
    return error;
}

// Works in two stages: everything is read into locals and checked, with a return at the first
// fault, and only then is the lock taken and the performance replaced. A refused document
// therefore leaves parameters, layers and name as they were.
bool Processor::restore(const void* data, int size, bool withUi, juce::StringArray& mended)
{
    if (data == nullptr || size < 1 || size > maxDocumentBytes) return false;
    const auto root = parseDocument(data, static_cast<std::size_t>(size));
    if (root == nullptr || !root->hasTagName(rootTag) || wholeNumber(*root, "format", 0) != 1) return false;
    const auto* paramsXml = root->getChildByName(paramsTag);
    if (paramsXml == nullptr) return false;

    // A separate tree: values mended in it reach the parameters only through replaceState() below.
    juce::ValueTree params = juce::ValueTree::fromXml(*paramsXml);
    juce::StringArray seen;
    for (auto child : params) {
        const juce::String paramId = child.getProperty("id").toString();
        const auto* p = dynamic_cast<juce::RangedAudioParameter*>(parameters.getParameter(paramId));
        if (p == nullptr || seen.contains(paramId)) return false;
        const juce::var raw = child.getProperty("value");
        double value = raw.isVoid() ? notANumber : raw.isString() ? numberIn(raw.toString()) : static_cast<double>(raw);
        if (raw.isString() && spellsNonFinite(raw.toString())) {
            // getDefaultValue() is on the 0 to 1 scale, while the tree holds values in the
            // parameter's own range.
            value = p->convertFrom0to1(p->getDefaultValue());
            child.setProperty("value", value, nullptr);
            mended.add(paramId);
        }
        const auto& range = p->getNormalisableRange();
        if (!within(value, range.start, range.end)) return false;
        seen.add(paramId);
    }
    // Unknown and repeated ids are already refused, so equal counts mean that each parameter has
    // its value. Adding a parameter makes documents without it unreadable.
    if (seen.size() != getParameters().size()) return false;

    Config c;
    c.sync = wholeNumber(*root, "sync", -1);
    if (c.sync != 0 && c.sync != 1) return false;
    int layers = 0;
    for (const auto* child : root->getChildWithTagNameIterator("Layer")) {
        // The count is tested first, so a fifth Layer does not reach c.layers[4].
        if (layers == 4 || !readLayer(*child, layers, c.layers[layers], mended)) return false;
        ++layers;
    }
    if (layers != 4) return false;

    const juce::ScopedLock hold(performanceLock);
    parameters.replaceState(params);
    edited = c;
    name = root->getStringAttribute("performanceName", "Untitled").substring(0, maxNameLength);
    // Clamped, not refused: 9 becomes 6 and a missing category becomes -1.
    category = juce::jlimit(-1, 6, wholeNumber(*root, "performanceCategory", -1));
    // The record describes a layer of the performance just replaced; undoing into the new one
    // would mix the two.
    randomUndo.available = false;
    markChanged();
    resetRequest = true;
    // load() passes false and keeps the window as it is. Bad window values do not refuse a
    // document: a width of 5000 becomes 3840, and a zoom outside 0.5 to 2.0 becomes 0.
    if (withUi) {
        uiKeyboardOctave = juce::jlimit(-1, 7, wholeNumber(*root, "uiKeyboardOctave", 2));
        uiWidth = juce::jlimit(0, 3840, wholeNumber(*root, "uiWidth", 0));
        uiHeight = juce::jlimit(0, 2600, wholeNumber(*root, "uiHeight", 0));
        const double zoom = number(*root, "uiZoom", 0.0);
        uiZoom = within(zoom, 0.5, 2.0) ? static_cast<float>(zoom) : 0.0f;
    }
    markLoaded(name);
    return true;
}

bool Processor::save(const juce::File& file, std::optional<int> newCategory)
{
    auto document = juce::parseXML(stateText());
    if (document == nullptr) return false;
    for (const char* attribute : uiAttributes) document->removeAttribute(attribute);
    // The document gets the file's name at once, but the processor's own name changes only after
    // the write has succeeded.
    document->setAttribute("performanceName", nameOf(file));
    if (newCategory) document->setAttribute("performanceCategory", juce::jlimit(-1, 6, *newCategory));
    const juce::String text = document->toString();

    // Either failure returns with the target file, the name and the category unchanged.
    juce::TemporaryFile temp(file);
    if (!temp.getFile().replaceWithData(text.toRawUTF8(), text.getNumBytesAsUTF8())) return false;
    if (!temp.overwriteTargetFileWithTemporary()) return false;

    const juce::ScopedLock hold(performanceLock);
    name = nameOf(file);
    if (newCategory) category = juce::jlimit(-1, 6, *newCategory);
    markLoaded(name);
    return true;
}

bool Processor::load(const juce::File& file)
{
    // The limit also keeps the size within the int that restore() takes.
    if (!file.existsAsFile() || file.getSize() > maxDocumentBytes) return false;
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes)) return false;
    // Held across restore() and the renaming, so no other thread that takes the lock sees the name
    // stored in the document before the file's name replaces it.
    const juce::ScopedLock hold(performanceLock);
    if (!restore(bytes.getData(), static_cast<int>(bytes.getSize()), false)) return false;
    // The file name wins over the stored one, so a file renamed on disk shows its new name.
    name = nameOf(file);
    markLoaded(name);
    return true;
}

} // namespace orbek::nesko
